#include "inputs/tap/TapLine.h"

#include "shared/log/mdlZLErrorLogging.h"
#include "shared/process/ProcessContext.h"
#include "shared/process/mdlZLCommonProcess.h"
#include "shared/serial/modCOMM.h"
#include "shared/text/Cp1252.h"
#include "shared/text/ZlText.h"

#include <QCoreApplication>

namespace {

void logLine(const char* level, const QString& text)
{
    mdlZLErrorLogging::LogEvent(QLatin1String(level), QStringLiteral("monitor/disk"), QStringLiteral("general"), text);
}

constexpr char EOT = 4;

}  // namespace

TapLine::TapLine(TapState& state) : state_(state) {}

QString TapLine::PortDefinition(const QString& modemSettings) { return modCOMM::PortDefinition(modemSettings); }

bool TapLine::stopping() const
{
    if (ctx().ProgramHalting)
        return true;
    if (!state_.StopRequested)
        return false;
    // Without a caller nothing is in work: the wait ends now. A caller in
    // the middle of a page is heard out to its answer and the goodbye; a
    // cut wait would leave it without either.
    if (!InCall)
        return true;
    if (stopSeenMs_ < 0)
        stopSeenMs_ = Clock.nowMs();
    return Clock.nowMs() - stopSeenMs_ >= CallStopGraceMs;
}

void TapLine::StopAsked()
{
    if (stopSeenMs_ < 0)
        stopSeenMs_ = Clock.nowMs();
    DataWait::Wake();
}

bool TapLine::readOnce(QByteArray& chunk)
{
    if (!PortIsOpen)
        return false;
    QString data;
    if (modCOMM::CommRead(OpenPortNumber, data, 1000) <= 0)
        return false;
    // A 7-bit line: bit 8 is parity, never part of a character.
    QByteArray bytes = Cp1252::fromUnicode(data);
    for (char& b : bytes)
        b = char(static_cast<unsigned char>(b) & 0x7F);
    chunk += bytes;
    ReceiveBuffer += bytes;
    return true;
}

qint32 TapLine::WaitForData(double seconds, bool readOn)
{
    ctx().ErrorCount = 0;
    ctx().ErrorStage = 0;
    QByteArray chunk;
    qint32 found = 0;
    bool full = false;
    DataWait::For(
        Clock, qint64(seconds * 1000),
        [&] {
            readOnce(chunk);
            // A caller that streams without a terminator is cut off as a
            // silent one would be, before the buffer grows without bound.
            full = ReceiveBuffer.size() >= ReceiveBufferLimit;
            if (!full && !ReceiveBuffer.isEmpty())
                found = Triggers.Match(LowerLineText(ReceiveBuffer));
            return full || found > 0;
        },
        [this] { return stopping(); }, 100);
    if (full)
        found = 0;
    if (found > 0 && readOn)
        DataWait::For(Clock, 500, [&] {
            readOnce(chunk);
            return false;
        });
    if (ctx().log_level >= 3 && !chunk.isEmpty())
        mdlZLErrorLogging::LogEvent(QStringLiteral("debug"), QStringLiteral("monitor/disk"), QStringLiteral("general"),
                                    QStringLiteral("Received:") + ZlText::CutForLog(PrintableLineText(chunk), ZlText::TraceCut));
    return found;
}

void TapLine::SendToModem(const QByteArray& text, bool emptyFirst)
{
    if (emptyFirst) {
        // Unread input goes; the port's purge would also drop what the last
        // answer still has on its way out (two answers in a row).
        QString unread;
        while (PortIsOpen && modCOMM::CommRead(OpenPortNumber, unread, 1000) > 0) {
        }
        ReceiveBuffer.clear();
    }
    if (PortIsOpen)
        modCOMM::CommWrite(OpenPortNumber, Cp1252::toUnicode(text));
    if (ctx().log_level >= 3 && !text.isEmpty())
        mdlZLErrorLogging::LogEvent(QStringLiteral("debug"), QStringLiteral("monitor/disk"), QStringLiteral("general"),
                                    QStringLiteral("Sent:") + PrintableLineText(text));
}

bool TapLine::WaitForConnection()
{
    ctx().ErrorCount = 0;
    ctx().ErrorStage = 0;
    InCall = false;
    const QString definition = PortDefinition(state_.vedezo_modem_settings);
    logLine("detail", QStringLiteral("Initializing communications"));
    if (definition != LastPortDefinition || OpenPortNumber != state_.vedezo_port) {
        if (PortIsOpen)
            Close();
        OpenPortNumber = state_.vedezo_port;
    }
    if (!PortIsOpen) {
        if (modCOMM::CommOpen(OpenPortNumber, QStringLiteral("\\\\.\\COM") + QString::number(OpenPortNumber), definition) != 0)
            return false;
        // A pty has neither line: their failures are of no account.
        modCOMM::CommSetLine(OpenPortNumber, 3, true);
        modCOMM::CommSetLine(OpenPortNumber, 2, true);
        PortIsOpen = true;
        LastPortDefinition = definition;
        QCoreApplication::processEvents();
    }
    if (!state_.DirectLine) {
        logLine("detail", QStringLiteral("Sending init string"));
        const QString init = state_.vedezo_init_string.trimmed().isEmpty() ? QStringLiteral("AT") : state_.vedezo_init_string;
        SendToModem(Cp1252::fromUnicode(init) + '\r', true);
        Triggers.ClearWaitTriggers();
        Triggers.SetWaitTrigger("OK");
        Triggers.SetWaitTrigger("ERROR");
        if (WaitForData(3, true) == 0) {
            logLine("detail", QStringLiteral("Unable to send init string"));
            return false;
        }
        logLine("detail", QStringLiteral("Init string sent"));
    }
    logLine("detail", QStringLiteral("Waiting for a new connection"));
    Triggers.ClearWaitTriggers();
    if (!state_.DirectLine) {
        bool cd = false;
        bool failed = false;
        QByteArray chunk;
        DataWait::Until(
            Clock, std::numeric_limits<qint64>::max() / 2,
            [&] {
                readOnce(chunk);
                failed = modCOMM::CommReadCD(OpenPortNumber, 128, cd) != 0;
                return failed || cd;
            },
            [this] { return stopping(); }, 100);
        if (failed || !cd || stopping())
            return false;
        WaitForData(0, true);
    } else {
        QByteArray chunk;
        const bool data = DataWait::Until(
            Clock, std::numeric_limits<qint64>::max() / 2,
            [&] {
                readOnce(chunk);
                // The end of the last call is no new one.
                if (ReceiveBuffer.contains(EOT))
                    ReceiveBuffer.clear();
                return !ReceiveBuffer.isEmpty();
            },
            [this] { return stopping(); }, 100);
        if (!data)
            return false;
    }
    // From here a stop waits for the call's end (the log lines below let
    // the stop event in already).
    InCall = true;
    logLine("general", QString(40, QLatin1Char('=')));
    logLine("general", QStringLiteral("New connection accepted"));
    return true;
}

void TapLine::HangUp()
{
    modCOMM::CommSetLine(OpenPortNumber, 2, false);
    bool cd = true;
    for (int i = 0; i < 30 && cd; ++i) {
        if (modCOMM::CommReadCD(OpenPortNumber, 128, cd) != 0)
            break;
        if (cd)
            mdlZLCommon::Pause(0.1);
    }
    Close();
}

void TapLine::Close()
{
    modCOMM::CommClose(OpenPortNumber);
    QCoreApplication::processEvents();
    PortIsOpen = false;
}
