// The log call: level filter, triggers, cleaning, queued disk lines and the
// monitor datagrams through the main window's UDP socket. Every step is
// skipped on failure; nothing reaches the caller.
#include "shared/log/mdlZLErrorLogging.h"

#include "shared/text/Cp1252.h"
#include "shared/text/ZlText.h"
#include "shared/process/ProcessContext.h"
#include "shared/forms/ZlMainForm.h"
#include "shared/db/mdlDatabase.h"
#include "shared/text/mdlZLCommonDates.h"
#include "shared/net/mdlZLCommonNet.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSet>

#include <mutex>

namespace mdlZLErrorLogging {

namespace {

struct MonitorTargets {
    // Runs from 1 to 60, which leaves 0 free to mean that no refresh has happened yet.
    int MonitorMinuteMark = 0;  // minute of the hour + 1 at the last refresh
    // Targets are numbered 1 to 3; slot 0 stays empty here and in the address array.
    QString MonitorTargetName[4];
    QString MonitorTargetAddress[4];
};

MonitorTargets& targets()
{
    static MonitorTargets t;
    return t;
}

void processEvents()
{
    if (QCoreApplication::instance())
        QCoreApplication::processEvents();
}

// Sends one datagram to the local monitor and to the resolved extra targets.
void sendToTargets(ZlUdpControl& udp, const QString& data)
{
    // The port is set once here, because SendToResolvedTargets changes only the host between its
    // sends.
    SkipFailure([&] { udp.setRemotePort(ctx().ZLM_Port); });
    SendToResolvedTargets(&udp, data);
}

}  // namespace

QString Datagram(const QString& module, const QString& event, const QString& cleanedText)
{
    // CleanText turns "|" and CR into codes, so a cleaned text cannot add a field or end the
    // datagram early; module and event are put in as they come.
    return module + QLatin1Char('|') + DateTimeText() + QLatin1Char('|') + event + QLatin1Char('|') +
           cleanedText + QLatin1Char('\r');
}

void SendToResolvedTargets(ZlUdpControl* udp, const QString& data)
{
    // Events run after each send and may delete the socket; the QPointer then turns null and is
    // tested again before each further target.
    QPointer<ZlUdpControl> socket(udp);
    if (!socket)
        return;
    SkipFailure([&] { socket->setRemoteHost(QStringLiteral("127.0.0.1")); });
    SkipFailure([&] { socket->SendData(data); });
    processEvents();
    for (int i = 1; i <= 3; ++i) {
        if (!socket)
            return;
        // Read afresh for each target, since events handled after the previous send may have
        // changed the pairs. An empty address means nothing is resolved for this target.
        const QString address = targets().MonitorTargetAddress[i];
        if (address.isEmpty() || !ctx().MonitorTargetEnabled[i])
            continue;
        SkipFailure([&] { socket->setRemoteHost(address); });
        SkipFailure([&] { socket->SendData(data); });
        processEvents();
    }
}

QString DateTimeText() { return mdlZLCommon::GeneralDateText(mdlDatabase::NowCorrected()); }

QString CleanText(const QString& text)
{
    QString out;
    out.reserve(text.size() + 8);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        const ushort u = c.unicode();
        // Only printable ASCII other than the field separator passes unchanged: "a|b" comes out as
        // "a<124>b", and a line feed as "<10>".
        if (u >= 32 && u <= 126 && u != '|') {
            out.append(c);
            continue;
        }
        // A character outside the BMP is one character, which the code page
        // cannot hold: one "<63>", not two.
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
        // c is still the high surrogate when a pair was skipped above, so a pair and a lone
        // surrogate both give 63.
        const int code = (c.isSurrogate()) ? 63 : Cp1252::codeOf(c);
        out += QLatin1Char('<') + QString::number(code) + QLatin1Char('>');
    }
    return out;
}

QString MaskMessage(const QString& text)
{
    const int n = ctx().Obfuscate_Msg_Chars;
    if (n < 1)
        return text;
    // Characters as a reader counts them: an emoji at either cut stays whole
    // or goes whole, and each character hidden is one dot.
    const qsizetype len = ZlText::CharCount(text);
    // With n = 2, "12345678" gives "12....78", while "1234" gives "", since head and tail together
    // would show all of it.
    if (len <= 2 * qsizetype(n))
        return QString();
    const QString head = ZlText::CutChars(text, n);
    const QString tail = ZlText::CutCharsFromEnd(text, n);
    // Counts what the two cuts really returned rather than assuming 2 * n, so the dots match the
    // characters left out; the max below keeps the count from going negative.
    const qsizetype hidden = len - ZlText::CharCount(head) - ZlText::CharCount(tail);
    return head + QString(std::max<qsizetype>(0, hidden), QLatin1Char('.')) + tail;
}

QString MonitorTargetName(int target)
{
    return target >= 1 && target <= 3 ? targets().MonitorTargetName[target] : QString();
}

QString MonitorTargetAddress(int target)
{
    return target >= 1 && target <= 3 ? targets().MonitorTargetAddress[target] : QString();
}

void RefreshMonitorTargets()
{
    MonitorTargets& t = targets();
    bool due = false;
    SkipFailure([&] {
        // At 10:07 the mark is 8, so further calls in that minute find nothing due; at 10:08 it
        // becomes 9 and every enabled target is resolved again. If reading the clock fails, due
        // stays false and only changed names are resolved.
        const int mark = mdlDatabase::NowCorrected().time().minute() + 1;
        if (t.MonitorMinuteMark == 0 || t.MonitorMinuteMark != mark) {
            t.MonitorMinuteMark = mark;
            due = true;
        }
    });
    for (int i = 1; i <= 3; ++i) {
        if (!ctx().MonitorTargetEnabled[i])
            continue;
        if (t.MonitorTargetName[i] != ctx().ZLM_IP[i] || due) {
            SkipFailure([&] {
                // The name is stored before the lookup, so a lookup that throws is not repeated at
                // every log call but waits for the next minute's refresh.
                t.MonitorTargetName[i] = ctx().ZLM_IP[i];
                t.MonitorTargetAddress[i] = mdlZLCommon::GetIPAddress(t.MonitorTargetName[i]);
            });
        }
    }
}

// Leaves MonitorMinuteMark alone, so a call here never uses up the refresh that
// RefreshMonitorTargets owes at a new minute.
void RefreshChangedMonitorTargets()
{
    MonitorTargets& t = targets();
    for (int i = 1; i <= 3; ++i) {
        if (!ctx().MonitorTargetEnabled[i] || t.MonitorTargetName[i] == ctx().ZLM_IP[i])
            continue;
        SkipFailure([&] {
            t.MonitorTargetName[i] = ctx().ZLM_IP[i];
            t.MonitorTargetAddress[i] = mdlZLCommon::GetIPAddress(t.MonitorTargetName[i]);
        });
    }
}

// This also puts the minute mark back to 0, which makes the next RefreshMonitorTargets due
// whatever the minute.
void ClearMonitorTargets() { targets() = MonitorTargets(); }

namespace {

struct SaidOnce {
    std::mutex guard;
    QSet<QString> texts;
};

SaidOnce& saidOnce()
{
    static SaidOnce said;
    return said;
}

}  // namespace

void LogEventOnce(const QString& level, const QString& destinations, const QString& event, const QString& text)
{
    {
        // The lock must end before LogEvent is called: LogEvent runs events, and a handler there
        // may come back into LogEventOnce on this thread, which would deadlock on a mutex that is
        // not recursive.
        const std::lock_guard<std::mutex> hold(saidOnce().guard);
        // The text alone is the key, so the same text under another level, destination or event is
        // dropped too.
        if (saidOnce().texts.contains(text))
            return;
        saidOnce().texts.insert(text);
    }
    LogEvent(level, destinations, event, text);
}

void ResetSaidOnce()
{
    const std::lock_guard<std::mutex> hold(saidOnce().guard);
    saidOnce().texts.clear();
}

void LogEvent(QString level, QString destinations, QString event, QString text)
{
    ProcessContext& c = ctx();
    // With logging off, the call returns before any event runs and leaves the error counters as
    // they are.
    if (!c.LogEnabled)
        return;
    processEvents();
    // Reset ahead of the level filter, so a line that is filtered out still clears both.
    c.ErrorCount = 0;
    c.ErrorStage = 0;

    level = level.toLower();
    // "general" passes at any log_level, "detail" from 2 and "debug" from 3; any other word is
    // dropped.
    const bool passes = level == QLatin1String("general") ||
                        (level == QLatin1String("detail") && c.log_level >= 2) ||
                        (level == QLatin1String("debug") && c.log_level >= 3);
    if (!passes)
        return;

    // Triggers see the text as passed; the heartbeat never runs them.
    if (event != QLatin1String("running")) {
        SkipFailure([] { LoadLogTriggers(); });
        SkipFailure([&] { RunLogTriggers(text); });
    }

    destinations = destinations.toLower();
    // A substring test, so the names may be joined in any way, such as "monitor,disk".
    const bool toMonitor = destinations.contains(QLatin1String("monitor"));
    const bool toDisk = destinations.contains(QLatin1String("disk"));
    const bool toMessage = destinations.contains(QLatin1String("message"));
    event = event.toLower();
    const QString cleaned = CleanText(text);
    processEvents();

    // Lines are only queued here, already stamped with their time; FlushLogQueues writes them
    // later.
    if (c.log_to_disk) {
        if (toDisk)
            SkipFailure([&] { OwnLogQueue().append(DateTimeText() + QLatin1String("  ") + cleaned); });
        if (toMessage)
            SkipFailure([&] {
                // Carries the module name, unlike the own-log line, because Zephlink.log is the
                // common message log.
                MessageLogQueue().append(DateTimeText() + QLatin1String("  ") + c.ModuleName + QLatin1Char(' ') +
                                         cleaned);
            });
    }

    if (c.ZLM_Enabled && toMonitor) {
        RefreshMonitorTargets();
        ZlMainForm* form = MainForm();
        if (form) {
            // The window may go away while events run inside the sends.
            QPointer<ZlMainForm> guard(form);
            sendToTargets(form->udp_control, Datagram(c.ModuleName, event, cleaned));
            // A "message" line goes out a second time under the module name "Zephlink", but only
            // along with "monitor". It needs the guard because the first send ran events.
            if (toMessage && guard)
                sendToTargets(guard->udp_control, Datagram(QStringLiteral("Zephlink"), event, cleaned));
        }
    }
    processEvents();
}

// Lines still queued are discarded, not written: ResetDiskLogState replaces the queues with empty
// ones.
void ResetModuleState()
{
    ResetSaidOnce();
    ClearMonitorTargets();
    ResetLogTriggers();
    ResetDiskLogState();
    ResetWarningWindow();
}

}  // namespace mdlZLErrorLogging
