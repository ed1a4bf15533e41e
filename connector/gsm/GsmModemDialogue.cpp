/*
 * Talks to the modem in write-then-wait steps: a line goes out, the triggers for its answer are
 * armed, and the position of the trigger that matched, counted from 1, decides the next step. The
 * answer to a submitted text is judged line by line by GsmLineClassifier instead, so that an echo
 * of the text decides nothing. A caller runs Login first where a console asks for credentials,
 * then Prepare, then SubmitPacket for each packet. Prepare leaves behind StatusReports and the
 * modem's text mode, on which later submissions depend, and discovery hands on what it learns
 * through the merged settings.
 */
#include "connector/gsm/GsmModemDialogue.h"

#include "connector/gsm/GsmLineClassifier.h"
#include "connector/gsm/GsmPackets.h"
#include "connector/line/LineLink.h"
#include "connector/line/ModemConnect.h"
#include "shared/log/mdlZLErrorLogging.h"
#include "shared/text/Cp1252.h"
#include "shared/text/mdlZLCommonText.h"

namespace {

void detail(const QString& t)
{
    mdlZLErrorLogging::LogEvent(QStringLiteral("detail"), QStringLiteral("monitor/disk"), QStringLiteral("general"), t);
}

const QString kAuto = QStringLiteral("(auto)");
constexpr char SUB = 26;
constexpr char ESC = 27;
constexpr float kResultWait = 60;
constexpr float kCommandFormWait = 30;
// In seconds, like the two waits above; a modem that never sends its report holds up each
// delivered packet for up to five minutes.
constexpr float kStatusReportWait = 300;

bool on(const TemplateFlag& f) { return f.Value; }
// Set goes on even when the answer was no, so a form the modem refused counts as decided and not
// as left open.
void learn(TemplateFlag& f, bool v)
{
    f.Set = true;
    f.Value = v;
}

}  // namespace

GsmModemDialogue::GsmModemDialogue(LineLink& line) : line_(line) {}

void GsmModemDialogue::sendLine(const QByteArray& bytes, bool mask)
{
    line_.InterCommandWait(delay_);
    line_.SendToModem(bytes, true, mask);
}

// The order of the triggers is the meaning of the result: 1 is OK, 2 is ERROR. textMode relies on
// it.
qint32 GsmModemDialogue::command(const QByteArray& text, float wait)
{
    sendLine(text + '\r');
    line_.ClearWaitTriggers();
    line_.SetWaitTrigger("OK");
    line_.SetWaitTrigger("ERROR");
    return line_.WaitForData(wait, true, false);
}

// ---- Login ------------------------------------------------------------------------

void GsmModemDialogue::Login(const GsmLogin& l)
{
    const auto prompt = [this](const char* log, std::initializer_list<const char*> triggers, float wait) {
        detail(QString::fromLatin1(log));
        line_.ClearWaitTriggers();
        for (const char* t : triggers)
            line_.SetWaitTrigger(t);
        return line_.WaitForData(wait, true, false) > 0;
    };
    const auto answer = [this, &l](const char* log, const QString& text, bool mask) {
        detail(QString::fromLatin1(log));
        line_.Clock.pause(0.5);
        line_.InterCommandWait(l.InterCommandDelay);
        line_.SendToModem(Cp1252::fromUnicode(text) + '\r', true, mask);
    };
    const int tries = l.Serial ? 2 : 1;
    const float loginWait = l.Serial ? 2 : 1;
    if (!l.Username.isEmpty()) {
        // The name is sent only after a prompt was seen. On a serial line without one this takes
        // two waits of 2 s with a CR after each, and the password prompt is still awaited
        // afterwards.
        for (int i = 0; i < tries; ++i) {
            if (prompt("Waiting for login prompt", {"login", "user", "username"}, loginWait)) {
                answer("Received login prompt", l.Username, false);
                break;
            }
            if (l.Serial)
                line_.SendToModem("\r", true, false);
        }
        if (!l.Password.isEmpty() && prompt("Waiting for password prompt", {"pass", "password"}, 1))
            answer("Received password prompt", l.Password, true);
        if (l.Serial)
            line_.Clock.pause(1);
    } else if (!l.Password.isEmpty()) {
        for (int i = 0; i < tries; ++i) {
            if (prompt("Waiting for password prompt", {"pass", "password"}, 1)) {
                answer("Received password prompt", l.Password, true);
                break;
            }
            if (l.Serial)
                line_.SendToModem("\r", true, false);
        }
        if (l.Serial)
            line_.Clock.pause(1);
    }
    // What the console prints after the login is read here with no triggers armed, before the
    // first modem command waits for an answer of its own.
    if (!l.Username.isEmpty() || !l.Password.isEmpty()) {
        line_.ClearWaitTriggers();
        line_.WaitForData(l.SettleWait, true, true);
        line_.Clock.pause(0.5);
    } else if (l.Serial) {
        line_.ClearWaitTriggers();
        line_.WaitForData(0, true, true);
    }
}

// ---- Preparation ------------------------------------------------------------------

bool GsmModemDialogue::textMode(const char* cmd)
{
    // Only OK counts as support; ERROR and silence both give false, and the preparation goes on
    // either way.
    LastModemResult = command(QByteArray(cmd), 5);
    const bool accepted = LastModemResult == 1;
    detail(accepted ? QStringLiteral("Text delivery mode entered") : QStringLiteral("Not supported... continuing"));
    return accepted;
}

// Only a missing answer to the wake-up gives false; the outcome of the init strings and of the
// text mode does not change the result. "(auto)" strings in p may be replaced on the way.
bool GsmModemDialogue::Prepare(GsmPreparation& p, TemplateSettings& merged, TemplateSettings& connectorRec)
{
    delay_ = p.InterCommandDelay;
    bool reset = false;
    for (qint32 attempt = 0; !reset && attempt < p.ResetAttempts && !line_.stopping(); ++attempt) {
        detail(QStringLiteral("Attempting to reset modem"));
        if (p.ModemWakeupCommand.isEmpty()) {
            // With no wake-up command there is nothing to wait for, so the first pass counts as a
            // reset. With ResetAttempts at 0 the loop never runs and even this case ends as unable
            // to reset.
            LastModemResult = 1;
        } else {
            line_.InterCommandWait(delay_);
            ModemConnection::SendWakeup(line_, p.ModemWakeupCommand);
            line_.ClearWaitTriggers();
            line_.SetWaitTrigger("OK");
            line_.SetWaitTrigger("0");  // the numeric answer of a modem set to V0
            LastModemResult = line_.WaitForData(3, true, false);
        }
        reset = LastModemResult > 0;
    }
    if (!reset) {
        detail(QStringLiteral("Unable to reset modem"));
        return false;
    }
    detail(QStringLiteral("Modem reset"));
    if (p.ConnectorInitString == kAuto && p.ClearConnectorAuto) {
        p.ClearConnectorAuto();
        p.ConnectorInitString.clear();
    }
    if (!p.ConnectorInitString.trimmed().isEmpty() && p.ConnectorInitString != kAuto)
        ModemConnection::SendInitString(line_, p.ConnectorInitString, "Attempting to send connector init string",
                                        "connector init string sent", "Unable to send connector init string", delay_);
    // Unlike the connector's string, which is emptied, the carrier's takes the value the callback
    // returns, and that value is sent below unless it is blank or still "(auto)".
    if (p.CarrierInitString == kAuto && p.ClearCarrierAuto)
        p.CarrierInitString = p.ClearCarrierAuto();
    if (!p.CarrierInitString.trimmed().isEmpty() && p.CarrierInitString != kAuto)
        ModemConnection::SendInitString(line_, p.CarrierInitString, "Attempting to send carrier init string",
                                        "Carrier init string sent", "Unable to send carrier init string", delay_);
    // Judged after "(auto)" was dealt with, and from the connector's string alone: a +CNMI in the
    // carrier's string does not count. The mere presence of the command is enough, whatever its
    // arguments.
    StatusReports = p.ConnectorInitString.contains(QLatin1String("+cnmi"), Qt::CaseInsensitive);
    if (p.Discover) {
        if (textMode("AT+CMGF=1")) {
            learn(merged.GSMUseCmgf, true);
        } else {
            // AT+WSCL is tried only once AT+CMGF was not accepted; otherwise GSMUseWscl keeps the
            // value it had.
            learn(merged.GSMUseCmgf, false);
            learn(merged.GSMUseWscl, textMode("AT+WSCL=1,2"));
        }
        connectorRec.GSMUseCmgf = merged.GSMUseCmgf;
        // Configured text modes are sent until the first packet has gone out, and on every later
        // preparation too unless GSMSetTextModeOnce is on.
        connectorRec.GSMUseWscl = merged.GSMUseWscl;
    } else if (p.TextModePending || !merged.GSMSetTextModeOnce.Value) {
        if (on(merged.GSMUseCmgf))
            textMode("AT+CMGF=1");
        if (on(merged.GSMUseWscl))
            textMode("AT+WSCL=1,2");
    }
    return true;
}

// ---- Submission -------------------------------------------------------------------

bool GsmModemDialogue::answered(const QByteArray& sent, bool commandForm, float wait)
{
    // The classifier needs the sent text to tell its echo from an answer. A verdict still pending
    // at the deadline returns false, just as a refusal by the modem does.
    const GsmLineClassifier classifier(sent, commandForm);
    GsmLineClassifier::Verdict verdict = GsmLineClassifier::Verdict::Pending;
    line_.WaitForAnswer(wait, [&](const QByteArray& buffer) {
        verdict = classifier.Classify(buffer);
        return verdict != GsmLineClassifier::Verdict::Pending;
    });
    return verdict == GsmLineClassifier::Verdict::Delivered;
}

void GsmModemDialogue::statusReport()
{
    if (!StatusReports)
        return;
    // Whether the report comes or not, the packet is delivered.
    line_.ClearWaitTriggers();
    line_.SetWaitTrigger("+CDS");
    line_.WaitForData(kStatusReportWait, false, false);
}

// Trigger 1 is ERROR and trigger 2 the ">" prompt. In discovery ERROR means Refused before any
// text was written, so another form may follow; ">" learns GSMUseGT on; silence for 3 s learns it
// off, and the text is sent all the same. Without discovery and with GSMUseGT off, the wait is a
// half-second look for ERROR only.
GsmModemDialogue::Form GsmModemDialogue::promptForm(const char* cmd, QString& packet, const QString& number,
                                                    TemplateSettings& merged, bool discover)
{
    sendLine(QByteArray(cmd) + "=\"" + Cp1252::fromUnicode(number) + "\"\r");
    line_.ClearWaitTriggers();
    line_.SetWaitTrigger("ERROR");
    float wait = 3;
    if (discover || on(merged.GSMUseGT))
        line_.SetWaitTrigger(">");
    else
        wait = 0.5;
    LastModemResult = line_.WaitForData(wait, true, false);
    if (discover && LastModemResult != 1)
        learn(merged.GSMUseGT, LastModemResult == 2);
    if (LastModemResult == 1)
        return Form::Refused;
    const QByteArray text = GsmPackets::EntryText(packet);
    // SUB ends the entry and submits the text. EntryText has turned any SUB inside the packet into
    // a blank, so this is the only one the modem gets.
    sendLine(text + SUB, GsmPackets::MaskPackets());
    if (!answered(text, false, kResultWait))
        return Form::Failed;
    statusReport();
    return Form::Delivered;
}

GsmModemDialogue::Form GsmModemDialogue::lineForm(const QByteArray& lineText, bool commandForm)
{
    sendLine(lineText + '\r', GsmPackets::MaskPackets());
    if (!answered(lineText, commandForm, commandForm ? kCommandFormWait : kResultWait))
        return Form::Failed;
    // The "sms" command form gets a shorter wait and no wait for a status report.
    if (!commandForm)
        statusReport();
    return Form::Delivered;
}

namespace {

// LineText drops double quotes, so the text cannot close the argument early: number +123 with the
// text say "hi" gives AT*SMSM2M="+123 say hi".
QByteArray smsm2mLine(const QString& number, const QString& text)
{
    return "AT*SMSM2M=\"" + Cp1252::fromUnicode(number) + ' ' + GsmPackets::LineText(text, '"') + '"';
}

}  // namespace

bool GsmModemDialogue::SubmitPacket(QString& packet, const QString& number, TemplateSettings& merged, bool discover)
{
    delay_ = merged.InterCommandDelay.Set ? merged.InterCommandDelay.Value : -1;
    if (discover) {
        // Discovery moves to the next form only on Refused. A form that took the text but failed
        // ends the search, since a second form could send the same SMS again, and a form is
        // learned only after a delivery.
        Form f = promptForm("AT+CMGS", packet, number, merged, true);
        if (f != Form::Refused) {
            if (f == Form::Delivered)
                learn(merged.GSMUseCmgs, true);
            return f == Form::Delivered;
        }
        f = promptForm("AT+MMMGS", packet, number, merged, true);
        if (f != Form::Refused) {
            if (f == Form::Delivered)
                learn(merged.GSMUseMmmg, true);
            return f == Form::Delivered;
        }
        // A letter the code page lacks goes as "?", as on every plain line.
        packet = mdlZLCommon::StripNonPrintable(Cp1252::asCodePage(mdlZLCommon::FoldToAscii(packet))).replace(u':', u' ');
        if (lineForm(smsm2mLine(number, packet), false) != Form::Delivered)
            return false;
        learn(merged.GSMUseSmsm2m, true);
        return true;
    }
    // Each configured form runs only while no earlier one delivered the
    // packet: two forms switched on must not send one SMS twice.
    bool delivered = false;
    // AT+CMGS runs only when it is the sole form switched on; the others are tried in the order
    // below. With no form on, nothing is written and the result is false.
    if (on(merged.GSMUseCmgs) && !on(merged.GSMUseMmmg) && !on(merged.GSMUseSmsm2m) && !on(merged.GSMUseCpoint))
        delivered = promptForm("AT+CMGS", packet, number, merged, false) == Form::Delivered;
    if (!delivered && on(merged.GSMUseMmmg))
        delivered = promptForm("AT+MMMGS", packet, number, merged, false) == Form::Delivered;
    if (!delivered && on(merged.GSMUseSmsm2m))
        delivered = lineForm(smsm2mLine(number, packet), false) == Form::Delivered;
    if (!delivered && on(merged.GSMUseCpoint))
        delivered = lineForm("sms " + Cp1252::fromUnicode(number) + " '" + GsmPackets::LineText(packet, '\'') + "'",
                             true) == Form::Delivered;
    return delivered;
}

void GsmModemDialogue::CancelEntry(const TemplateSettings& merged)
{
    if (!on(merged.GSMUseCmgs))
        return;
    // ESC leaves a text entry that may still be open; without it the modem could take the next
    // command as message text.
    sendLine(QByteArray(1, ESC) + '\r');
    line_.Clock.pause(1);
}

// ---- Hang-up -------------------------------------------------------------------

bool GsmModemDialogue::HangUp(const QString& cmd, qint32 tries, qint64 interCommandDelay)
{
    line_.InterCommandWait(interCommandDelay);
    // Each try without an answer costs 3 s and a half-second pause, so three tries take about 10.5
    // s. With tries at 0 nothing is written and the result is false.
    for (qint32 attempt = 0; attempt < tries && !line_.stopping(); ++attempt) {
        detail(QStringLiteral("Attempting to hang up modem"));
        line_.SendToModem(Cp1252::fromUnicode(cmd) + '\r', true, false);
        line_.ClearWaitTriggers();
        line_.SetWaitTrigger("OK");
        line_.SetWaitTrigger("ERROR");  // back in command mode counts too
        if (line_.WaitForData(3, true, false) > 0)
            return true;
        line_.Clock.pause(0.5);
    }
    return false;
}
