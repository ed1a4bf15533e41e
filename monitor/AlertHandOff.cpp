/*
 * Takes an alert from SendAlert to a registry entry and, if switched on, to a popup. With a
 * recipient set, the alert passes Admitted, then StartHandOverIfNeeded, then WriteEntry. The entry
 * counter, the time of the last start and the limiter live as long as the process and are cleared
 * together by ResetAlertHandOff. The limiter and the start gap read the same clock, NowMs.
 */
#include "monitor/AlertHandOff.h"

#include "shared/process/ProgramStart.h"
#include "monitor/WindowState.h"
#include "monitor/ZLMonitor_Module.h"
#include "monitor/frmWarningPopup.h"
#include "shared/notices/InputHandOver.h"
#include "shared/registry/mdlZLRegistry.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>

#include <cstdio>

namespace ZLMonitor_Module {

namespace {

constexpr qint32 kLastAlertNumber = 32000;
constexpr qint64 kStartCommandGapMs = 60000;
// A negative value means that no start has been tried yet, which lets the first one through at
// once.
qint64 lastStartCommandMs = -1;

qint64 NowMs()
{
    if (alertClockMs)
        return alertClockMs();
    static QElapsedTimer clock;
    if (!clock.isValid())
        clock.start();
    // Offset so that the first minute is not mistaken for "just started one".
    return clock.elapsed() + kStartCommandGapMs;
}

void Notice(const QString& line)
{
    if (alertNotice)
        alertNotice(line);
    else
        std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
}

bool AnyAlertOn()
{
    return alert_start_stop || alert_stalled || alert_error || alert_failed || alert_not_empty ||
           alert_not_successful;
}

void StartHandOverIfNeeded()
{
    const QString running = QueryValueLM(InputHandOver::TransferKey, QStringLiteral("Running"));
    if (running == QLatin1String("1"))
        return;
    const QString command = QueryValueLM(InputHandOver::TransferKey, QStringLiteral("StartCommand"));
    const qint64 now = NowMs();
    if (!command.trimmed().isEmpty() && (lastStartCommandMs < 0 || now - lastStartCommandMs >= kStartCommandGapMs)) {
        // Noted before the attempt, so a refused start also waits out the gap: after a try at
        // 70000 the next can come at 130000, not at 129999.
        lastStartCommandMs = now;
        // The whole value names one program; nothing of it reaches a shell,
        // and it runs only as the program rule or the system-program rule
        // takes it: a refused one says why once for each start asked.
        const ProgramStart::Result started =
            ProgramStart::StartOrLoad({command, ProgramStart::Way::Detached, ProgramStart::From::Named});
        if (started.Refused())
            Notice(started.refusal);
    }
    // Pending events run before the entry is written, and one of them may raise another alert; the
    // start time is already noted by then, so the gap holds for that one too.
    QCoreApplication::processEvents();
}

qint32 NextAlertNumber()
{
    // The numbers run in a ring: 0 gives 1, 31999 gives 32000, and 32000 gives 1 again.
    alert_number = alert_number >= kLastAlertNumber ? 1 : alert_number + 1;
    return alert_number;
}

// A missing root or any failed open counts as absent, which leaves the verdict to the create-new
// write in WriteEntry.
bool EntryExists(const QString& name)
{
    Registry* reg = Registry::ForRoot(HKEY_LOCAL_MACHINE);
    return reg && reg->OpenKey(InputHandOver::MessagesKey + QLatin1Char('\\') + name) == ERROR_SUCCESS;
}

// An entry the interface has not taken yet keeps its name: the next free one
// is used, so a new run never overwrites what an earlier one left.
void WriteEntry(const QString& text)
{
    const QString from = alert_sender.isEmpty() ? QStringLiteral("ZL_Monitor") : alert_sender;
    // Each turn uses up one number, so the bound tries every name once wherever the counter
    // stands.
    for (int tries = 0; tries < kLastAlertNumber; ++tries) {
        const QString name = QStringLiteral("Alert") + QString::number(NextAlertNumber());
        if (EntryExists(name))
            continue;
        QString reason;
        const qint32 rc = InputHandOver::WriteNewTransferEntry(name, alert_recipient, from, text, &reason);
        // This code moves on to the next number, as for a name already found; any other failure is
        // told once and the alert is not tried again.
        if (rc == 183)
            continue;
        if (rc != ERROR_SUCCESS)
            Notice(QStringLiteral("zlmonitor: alert entry %1 not written: %2").arg(name, reason));
        QCoreApplication::processEvents();
        return;
    }
    Notice(QStringLiteral("zlmonitor: alert entry not written: Alert1 to Alert32000 all wait to be taken"));
}

bool Admitted(const QString& text, AlertSource source)
{
    // The monitor's own alerts skip the limiter and take none of its places.
    if (source == AlertSource::Monitor)
        return true;
    AlertLimiter& limiter = alert_limiter();
    const qint64 now = NowMs();
    if (limiter.Admit(text, now))
        return true;
    if (limiter.NoticeDue(now)) {
        Notice(QStringLiteral("zlmonitor: alerts from datagrams held back (%1 so far), latest: %2")
                   .arg(limiter.Dropped())
                   .arg(text));
    }
    return false;
}

}  // namespace

void AlertLimiter::forget(qint64 nowMs)
{
    // Entries are appended in time order, so the loop can stop at the first one still inside the
    // window; one admitted at 1000 leaves at 61000.
    while (!admitted_.isEmpty() && nowMs - admitted_.first().first >= kWindowMs)
        admitted_.removeFirst();
}

bool AlertLimiter::Admit(const QString& text, qint64 nowMs)
{
    forget(nowMs);
    bool repeated = false;
    for (const auto& a : admitted_)
        repeated = repeated || a.second == text;
    // A refused text is not recorded, so repeats do not prolong the wait: admitted at 0 and
    // refused at 50000, it passes again at 60000. With 30 entries in the window, a new text is
    // refused as well.
    if (repeated || admitted_.size() >= kMostPerWindow) {
        ++dropped_;
        return false;
    }
    admitted_.append({nowMs, text});
    return true;
}

// A true answer uses up the minute, so ask only when the line will really be written.
bool AlertLimiter::NoticeDue(qint64 nowMs)
{
    if (nowMs - lastNoticeMs_ < kWindowMs)
        return false;
    lastNoticeMs_ = nowMs;
    return true;
}

AlertLimiter& alert_limiter()
{
    static AlertLimiter limiter;
    return limiter;
}

void ResetAlertHandOff()
{
    alert_limiter().Reset();
    lastStartCommandMs = -1;
    // NextAlertNumber counts up before it returns, so zero makes Alert1 the next name tried.
    alert_number = 0;
}

void SendAlert(const QString& text, AlertSource source)
{
    if (!AnyAlertOn())
        return;
    // The recipient is tested first, so an alert with nowhere to go takes no place in the limiter.
    if (!alert_recipient.isEmpty() && Admitted(text, source)) {
        StartHandOverIfNeeded();
        WriteEntry(text);
    }
    // The popup needs no recipient. The start and stop texts are compared whole, so a longer text
    // that contains one of them still shows.
    if (popup_warnings != 0 && text != QLatin1String("ZL Monitor Started") &&
        text != QLatin1String("ZL Monitor Stopped"))
        zlmonitor::frmWarningPopup::ShowWarning(text);
}

}  // namespace ZLMonitor_Module
