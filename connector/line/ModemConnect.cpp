/*
 * Sets a modem connection up and takes it down on the port fields that the ModemLine shares with
 * the form. SetUp prepares the port, ends there for a direct line, and otherwise resets the modem,
 * sends the init strings and dials, each step running only if the one before let it. The profile
 * chosen at construction changes log texts, pauses, try counts and how a closed port is treated,
 * while the order of steps stays the same. Failures come back as false and a log line, and the
 * loops also end when the line reports that the stop has begun.
 */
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

// Handlers run inside this call, so the form's port fields that line_ refers to may have changed
// when it returns. Without an application object it does nothing.
void processPending()
{
    if (QCoreApplication::instance())
        QCoreApplication::processEvents();
}

}  // namespace

// The base of Serial and Tone as well, so a change here reaches all three profiles.
ModemProfile ModemProfile::Ucp()
{
    ModemProfile p;
    p.IgnoreCdLine = false;
    p.InterCommandDelay = false;
    p.OpenFailureLine = true;
    return p;
}

ModemProfile ModemProfile::Serial()
{
    ModemProfile p = Ucp();
    p.ResetAttempt = QStringLiteral("Attempting to reset connection");
    p.ResetDone = QStringLiteral("Connection reset");
    p.ResetUnable = QStringLiteral("Unable to reset connection");
    return p;
}

// HangupTries of 2 overrides the count in the settings, and a carrier without modem settings gets
// 1200,n,8,1 for both the port and the init string detection.
ModemProfile ModemProfile::Tone()
{
    ModemProfile p = Ucp();
    p.ResetUnable.clear();  // the message's failed attempt says it
    p.HangupPauses = false;
    p.HangupTries = 2;
    p.EmptySettings = QStringLiteral("1200,n,8,1");
    return p;
}

ModemConnection::ModemConnection(ModemLine& line, ModemProfile profile) : line_(line), profile_(std::move(profile)) {}

bool ModemConnection::SetUp(ModemSetUpSettings& s)
{
    PreparePort(s);
    if (OpenFailed())
        return false;
    // A direct line has no modem to reset or dial, so the prepared port is already the connection.
    if (s.Direct)
        return true;
    // One connection phase dials at most once.
    return ResetAndInit(s) && dial(s);
}

bool ModemConnection::OpenFailed()
{
    // False means the set-up may go on, not that the port is open: a profile without the failure
    // line goes on even with a closed port.
    if (!profile_.OpenFailureLine || line_.PortOpen)
        return false;
    logDetail(QStringLiteral("Unable to open COM") + QString::number(line_.OpenPort) +
              QStringLiteral(" - port in use or doesn't exist"));
    return true;
}

bool ModemConnection::DialTextSafe(const QString& text)
{
    return !text.contains(QLatin1Char('\r')) && !text.contains(QLatin1Char('\n'));
}

// PreparePort and ResetAndInit both read the settings through here, so the baud rate that picks
// the init candidates is the one the port was set to.
QString ModemConnection::settingsText(const ModemSetUpSettings& s) const
{
    return s.ModemSettings.isEmpty() && !profile_.EmptySettings.isEmpty() ? profile_.EmptySettings : s.ModemSettings;
}

void ModemConnection::PreparePort(const ModemSetUpSettings& given)
{
    // Works on a copy, so the profile's fallback text never gets into the caller's settings.
    ModemSetUpSettings s = given;
    s.ModemSettings = settingsText(given);
    line_.OpenFailed = false;
    logDetail(QStringLiteral("Setting communication parameters (") + s.ModemSettings + QStringLiteral(")"));
    if (line_.OpenPort != s.ConnectorPort) {
        // The old port is closed while OpenPort still holds its number; once the new number is
        // stored, nothing here could close it any more.
        if (line_.OpenPort != 0 && line_.PortOpen) {
            modCOMM::CommClose(line_.OpenPort);
            processPending();
            line_.PortOpen = false;
        }
        line_.OpenPort = s.ConnectorPort;
    }
    // A port still open from an earlier run is kept. Only a closed one is opened, and OpenFailed
    // then tells the caller how that went.
    if (!line_.PortOpen) {
        const QString definition = ModemInit::PortDefinition(s.ModemSettings);
        const qint32 rc = modCOMM::CommOpen(line_.OpenPort, QStringLiteral("\\\\.\\COM") + QString::number(line_.OpenPort),
                                            definition);
        processPending();
        line_.PortOpen = rc == 0;
        line_.OpenFailed = !line_.PortOpen;
        if (line_.PortOpen) {
            modCOMM::CommSetLine(line_.OpenPort, kLineRts, true);
            processPending();
            modCOMM::CommSetLine(line_.OpenPort, kLineDtr, true);
            processPending();
            // Recording the text here keeps the comparison below from setting a port a second time
            // right after it was opened with the same settings.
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
    // "ATZ\rAT\r" goes out as "ATZ\r", a one-second pause, then "AT\r". The last CR is left to the
    // send after the loop, so no pause follows the final command. Text without a CR is sent as it
    // stands, with none added.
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

// Only unanswered resets are counted and repeated. The init strings are sent once, after the first
// answered reset, and their outcome does not change the result: true means the modem answered, not
// that it took the strings.
bool ModemConnection::ResetAndInit(ModemSetUpSettings& s)
{
    qint32 attempts = 0;
    bool anyAnswered = false;
    // With the default settings a silent modem costs 0.5 + 0.5 + 3 = 4 s an attempt, so five
    // attempts take about 20 s. A try count of 0 skips the loop and returns false.
    while (!anyAnswered && attempts < s.ModemResetTries && !line_.stopping()) {
        logDetail(profile_.ResetAttempt);
        modCOMM::CommSetLine(line_.OpenPort, kLineDtr, false);
        line_.Clock.pause(0.5);
        modCOMM::CommSetLine(line_.OpenPort, kLineDtr, true);
        line_.Clock.pause(0.5);
        // Without a wake-up command there is nothing to wait for, so the DTR drop alone counts as
        // an answered reset.
        bool answered = true;
        if (!s.ModemWakeupCommand.isEmpty()) {
            line_.InterCommandWait(delay(s));
            SendWakeup(line_, s.ModemWakeupCommand);
            // Triggers may be set after the send because WaitForData looks through ReceiveBuffer
            // at once, so an answer that is already in counts. The list keeps what earlier waits
            // set and a twelfth trigger throws, hence the clearing.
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
        logDetail(profile_.ResetDone);
        const QString detection = settingsText(s);

        if (s.ConnectorInitString == kAuto) {
            logDetail(QStringLiteral("Auto detecting connector init string"));
            // The result replaces "(auto)" in the caller's settings, so a later set-up with the
            // same settings sends it without detecting again. An empty result is then skipped as
            // blank.
            s.ConnectorInitString = GetValidInitString(line_, detection);
            if (StoreConnectorInitString)
                StoreConnectorInitString(s.ConnectorInitString);
        } else if (!s.ConnectorInitString.trimmed().isEmpty()) {
            SendInitString(line_, s.ConnectorInitString, "Attempting to send connector init string",
                           "connector init string sent", "Unable to send connector init string", delay(s));
        }
        // The carrier's string goes out after the connector's, so where both set the same thing
        // the carrier's value stands.
        if (s.CarrierInitString == kAuto) {
            logDetail(QStringLiteral("Auto detecting carrier init string"));
            s.CarrierInitString = GetValidInitString(line_, detection);
            if (StoreCarrierInitString)
                StoreCarrierInitString(s.CarrierInitString);
        } else if (!s.CarrierInitString.trimmed().isEmpty()) {
            SendInitString(line_, s.CarrierInitString, "Attempting to send carrier init string", "Carrier init string sent",
                           "Unable to send carrier init string", delay(s));
        }
    }
    if (!anyAnswered && !profile_.ResetUnable.isEmpty())
        logDetail(profile_.ResetUnable);
    return anyAnswered;
}

bool ModemConnection::SendInitString(LineLink& line, const QString& text, const char* attempt, const char* sent,
                                     const char* unable, qint64 delay)
{
    logDetail(QString::fromLatin1(attempt));
    line.InterCommandWait(delay);
    line.SendToModem(Cp1252::fromUnicode(text) + '\r', true, false);
    line.ClearWaitTriggers();
    line.SetWaitTrigger("OK");
    // "ERROR" is there to end the wait early: it gives 2 and a time-out gives 0, and both count as
    // not accepted.
    line.SetWaitTrigger("ERROR");
    // Rejected or not, the set-up dials anyway.
    const bool accepted = line.WaitForData(5, true, false) == 1;
    logDetail(QString::fromLatin1(accepted ? sent : unable));
    return accepted;
}

bool ModemConnection::dial(const ModemSetUpSettings& s)
{
    // Checked before the prefix is trimmed, so even a line end that trimming would remove refuses
    // the call.
    if (!DialTextSafe(s.DialPrefix) || !DialTextSafe(s.PhoneNumber)) {
        // A line end would end the dial command and run the rest as commands.
        logDetail(QStringLiteral("Invalid dial string"));
        return false;
    }
    // Prefix " 9, " and number 5551234 with tone dialling give "ATDT9,5551234" and a CR. Only the
    // prefix is trimmed.
    const QString command = (s.Pulse ? QStringLiteral("ATDP") : QStringLiteral("ATDT")) + s.DialPrefix.trimmed() +
                            s.PhoneNumber + QLatin1Char('\r');
    logDetail(QStringLiteral("Dialing carrier"));
    line_.InterCommandWait(delay(s));
    line_.SendToModem(Cp1252::fromUnicode(command), true, false);
    // Time for the digits to go out before the wait starts: 8 s in all for tone, 18 s for pulse.
    // The 60 or 80 s of WaitForConnect come on top.
    line_.Clock.pause(2);
    line_.Clock.pause(s.Pulse ? 16 : 6);
    logDetail(QStringLiteral("Waiting for connection"));
    if (profile_.IgnoreCdLine)
        logDetail(s.IgnoreCD ? QStringLiteral("Ignoring CD") : QStringLiteral("Not Ignoring CD"));
    return line_.WaitForConnect(s.Pulse ? 80 : 60, s.IgnoreCD);
}

// Each attempt drops DTR, gives carrier detect time to go off, raises DTR and sends the hang-up
// command. Only an answer to that command confirms; a dropped carrier just shortens the wait.
void ModemConnection::HangUp(const ModemSetUpSettings& s)
{
    if (s.Direct) {
        processPending();
        return;
    }
    if (profile_.HangupPauses)
        line_.Clock.pause(0.5);
    logDetail(QStringLiteral("Hanging up modem"));
    bool confirmed = false;
    // A profile count above 0 wins over the settings, so Tone tries twice even where the settings
    // say three.
    const qint32 tries = profile_.HangupTries > 0 ? profile_.HangupTries : s.HangupTries;
    for (qint32 attempt = 0; attempt < tries && !confirmed && !line_.stopping(); ++attempt) {
        modCOMM::CommSetLine(line_.OpenPort, kLineDtr, false);
        processPending();
        // Carrier detect has no event: it is looked at every 0.1 s, 3 s at most.
        DataWait::For(line_.Clock, kCarrierDropMs, [this] {
            bool carrier = true;  // a failed read leaves it on
            // With the port closed carrier stays true, and the wait runs its full 3 s.
            if (line_.PortOpen)
                modCOMM::CommReadCD(line_.OpenPort, kCarrierDetectMask, carrier);
            return !carrier;
        }, {}, kCarrierLookMs);
        if (profile_.HangupPauses)
            line_.Clock.pause(0.5);
        modCOMM::CommSetLine(line_.OpenPort, kLineDtr, true);
        if (profile_.HangupPauses)
            line_.Clock.pause(0.5);
        else
            processPending();
        line_.InterCommandWait(delay(s));
        line_.SendToModem(Cp1252::fromUnicode(s.ModemHangupCommand) + '\r', true, false);
        line_.ClearWaitTriggers();
        line_.SetWaitTrigger("OK");
        line_.SetWaitTrigger("ERROR");  // back in command mode counts too
        confirmed = line_.WaitForData(3, true, false) > 0;
    }
    // When the stop ended the loop unconfirmed, nothing is logged and the port is not closed here.
    if (confirmed) {
        logDetail(QStringLiteral("Modem hung up"));
    } else if (!line_.stopping()) {
        // The next run opens the port afresh.
        modCOMM::CommClose(line_.OpenPort);
        // This is the form's own field: clearing it makes the next PreparePort open the port and
        // keeps ModemLine from touching it until then.
        line_.PortOpen = false;
    }
    processPending();
}
