#include "connector/line/ModemConnect.h"

#include "connector/line/ModemInit.h"
#include "connector/line/ModemLine.h"
#include "shared/text/Cp1252.h"
#include "shared/log/mdlZLErrorLogging.h"
#include "shared/process/DataWait.h"
#include "shared/serial/modCOMM.h"

#include <QCoreApplication>

namespace {

constexpr qint16 kLineDtr = 2;
constexpr qint16 kLineRts = 3;
constexpr qint16 kCarrierDetectMask = 128;
constexpr qint64 kCarrierDropMs = 3000;
constexpr qint64 kCarrierLookMs = 100;
const QString kAuto = QStringLiteral("(auto)");

void logDetail(const QString& text)
{
    mdlZLErrorLogging::LogEvent(QStringLiteral("detail"), QStringLiteral("monitor/disk"), QStringLiteral("general"),
                                text);
}

void processPending()
{
    if (QCoreApplication::instance())
        QCoreApplication::processEvents();
}

}  // namespace

ModemConnection::ModemConnection(ModemLine& line) : line_(line) {}

bool ModemConnection::SetUp(ModemSetUpSettings& s)
{
    PreparePort(s);
    if (s.Direct)
        return true;
    return resetAndDial(s);
}

void ModemConnection::PreparePort(const ModemSetUpSettings& s)
{
    logDetail(QStringLiteral("Setting communication parameters (") + s.ModemSettings + QStringLiteral(")"));
    if (line_.OpenPort != s.ConnectorPort) {
        if (line_.OpenPort != 0 && line_.PortOpen) {
            modCOMM::CommClose(line_.OpenPort);
            processPending();
            line_.PortOpen = false;
        }
        line_.OpenPort = s.ConnectorPort;
    }
    if (!line_.PortOpen) {
        const QString definition = ModemInit::PortDefinition(s.ModemSettings);
        const qint32 rc = modCOMM::CommOpen(line_.OpenPort, QStringLiteral("\\\\.\\COM") + QString::number(line_.OpenPort),
                                            definition);
        processPending();
        line_.PortOpen = rc == 0;
        if (line_.PortOpen) {
            modCOMM::CommSetLine(line_.OpenPort, kLineRts, true);
            processPending();
            modCOMM::CommSetLine(line_.OpenPort, kLineDtr, true);
            processPending();
            line_.PortSettings = s.ModemSettings;
        }
    }
    if (s.ModemSettings != line_.PortSettings) {
        // The port stays open from run to run; another carrier only changes
        // its settings.
        line_.PortSettings = s.ModemSettings;
        modCOMM::CommSet(line_.OpenPort, ModemInit::PortDefinition(s.ModemSettings));
        processPending();
    }
}

void ModemConnection::SendWakeup(LineLink& line, const QString& wakeup)
{
    // A wake-up of several commands goes out a command at a time, a second
    // apart; only the answer to the last one is waited for.
    const QByteArray command = Cp1252::fromUnicode(wakeup);
    QByteArray piece;
    for (qsizetype i = 0; i < command.size(); ++i) {
        piece += command.at(i);
        if (command.at(i) == '\r' && i + 1 < command.size()) {
            line.SendToModem(piece, true, false);
            line.Clock.pause(1);
            piece.clear();
        }
    }
    if (!piece.isEmpty())
        line.SendToModem(piece, true, false);
}

bool ModemConnection::resetAndDial(ModemSetUpSettings& s)
{
    qint32 attempts = 0;
    bool anyAnswered = false;
    bool connected = false;
    while (!connected && attempts < s.ModemResetTries && !line_.stopping()) {
        logDetail(QStringLiteral("Attempting to reset modem"));
        modCOMM::CommSetLine(line_.OpenPort, kLineDtr, false);
        line_.Clock.pause(0.5);
        modCOMM::CommSetLine(line_.OpenPort, kLineDtr, true);
        line_.Clock.pause(0.5);
        bool answered = true;
        if (!s.ModemWakeupCommand.isEmpty()) {
            line_.InterCommandWait(s.InterCommandDelay);
            SendWakeup(line_, s.ModemWakeupCommand);
            line_.ClearWaitTriggers();
            line_.SetWaitTrigger("OK");
            line_.SetWaitTrigger("0");  // the numeric answer of a modem set to V0
            answered = line_.WaitForData(3, true, false) > 0;
        }
        if (!answered) {
            ++attempts;
            continue;
        }
        anyAnswered = true;
        logDetail(QStringLiteral("Modem reset"));

        if (s.ConnectorInitString == kAuto) {
            logDetail(QStringLiteral("Auto detecting connector init string"));
            s.ConnectorInitString = GetValidInitString(line_, s.ModemSettings);
            if (StoreConnectorInitString)
                StoreConnectorInitString(s.ConnectorInitString);
        } else if (!s.ConnectorInitString.trimmed().isEmpty()) {
            SendInitString(line_, s.ConnectorInitString, "Attempting to send connector init string",
                           "connector init string sent", "Unable to send connector init string", s.InterCommandDelay);
        }
        if (s.CarrierInitString == kAuto) {
            logDetail(QStringLiteral("Auto detecting carrier init string"));
            s.CarrierInitString = GetValidInitString(line_, s.ModemSettings);
            if (StoreCarrierInitString)
                StoreCarrierInitString(s.CarrierInitString);
        } else if (!s.CarrierInitString.trimmed().isEmpty()) {
            SendInitString(line_, s.CarrierInitString, "Attempting to send carrier init string", "Carrier init string sent",
                           "Unable to send carrier init string", s.InterCommandDelay);
        }
        connected = dial(s);
        // A failed call is not redialled within one set-up.
        break;
    }
    if (!anyAnswered)
        logDetail(QStringLiteral("Unable to reset modem"));
    return connected;
}

bool ModemConnection::SendInitString(LineLink& line, const QString& text, const char* attempt, const char* sent,
                                     const char* unable, qint64 delay)
{
    logDetail(QString::fromLatin1(attempt));
    line.InterCommandWait(delay);
    line.SendToModem(Cp1252::fromUnicode(text) + '\r', true, false);
    line.ClearWaitTriggers();
    line.SetWaitTrigger("OK");
    line.SetWaitTrigger("ERROR");
    // Rejected or not, the set-up dials anyway.
    const bool accepted = line.WaitForData(5, true, false) == 1;
    logDetail(QString::fromLatin1(accepted ? sent : unable));
    return accepted;
}

bool ModemConnection::dial(const ModemSetUpSettings& s)
{
    const QString command = (s.Pulse ? QStringLiteral("ATDP") : QStringLiteral("ATDT")) + s.DialPrefix.trimmed() +
                            s.PhoneNumber + QLatin1Char('\r');
    logDetail(QStringLiteral("Dialing carrier"));
    line_.InterCommandWait(s.InterCommandDelay);
    line_.SendToModem(Cp1252::fromUnicode(command), true, false);
    line_.Clock.pause(2);
    line_.Clock.pause(s.Pulse ? 16 : 6);
    logDetail(QStringLiteral("Waiting for connection"));
    logDetail(s.IgnoreCD ? QStringLiteral("Ignoring CD") : QStringLiteral("Not Ignoring CD"));
    return line_.WaitForConnect(s.Pulse ? 80 : 60, s.IgnoreCD);
}

void ModemConnection::HangUp(const ModemSetUpSettings& s)
{
    if (s.Direct) {
        processPending();
        return;
    }
    line_.Clock.pause(0.5);
    logDetail(QStringLiteral("Hanging up modem"));
    bool confirmed = false;
    for (qint32 attempt = 0; attempt < s.HangupTries && !confirmed && !line_.stopping(); ++attempt) {
        modCOMM::CommSetLine(line_.OpenPort, kLineDtr, false);
        processPending();
        // Carrier detect has no event: it is looked at every 0.1 s, 3 s at most.
        DataWait::For(line_.Clock, kCarrierDropMs, [this] {
            bool carrier = true;  // a failed read leaves it on
            if (line_.PortOpen)
                modCOMM::CommReadCD(line_.OpenPort, kCarrierDetectMask, carrier);
            return !carrier;
        }, {}, kCarrierLookMs);
        line_.Clock.pause(0.5);
        modCOMM::CommSetLine(line_.OpenPort, kLineDtr, true);
        line_.Clock.pause(0.5);
        line_.InterCommandWait(s.InterCommandDelay);
        line_.SendToModem(Cp1252::fromUnicode(s.ModemHangupCommand) + '\r', true, false);
        line_.ClearWaitTriggers();
        line_.SetWaitTrigger("OK");
        line_.SetWaitTrigger("ERROR");  // back in command mode counts too
        confirmed = line_.WaitForData(3, true, false) > 0;
    }
    if (confirmed) {
        logDetail(QStringLiteral("Modem hung up"));
    } else if (!line_.stopping()) {
        // The next run opens the port afresh.
        modCOMM::CommClose(line_.OpenPort);
        line_.PortOpen = false;
    }
    processPending();
}
