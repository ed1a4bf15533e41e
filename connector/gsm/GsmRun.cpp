#include "connector/gsm/GsmRun.h"

#include "connector/core/frmDial.h"
#include "connector/core/mdlDial.h"
#include "connector/gsm/GsmPackets.h"
#include "connector/gsm/GsmRawCommand.h"
#include "connector/line/AtCommandSecrets.h"
#include "connector/line/LineLink.h"
#include "shared/db/DBObject.h"
#include "shared/db/RecordSet.h"
#include "shared/db/mdlDatabase.h"
#include "shared/db/mdlDatabaseTemplates.h"
#include "shared/log/ErrorGuard.h"
#include "shared/log/mdlZLErrorLogging.h"
#include "shared/process/mdlZLCommonProcess.h"

#include <QCoreApplication>

namespace {

void detail(const QString& t)
{
    mdlZLErrorLogging::LogEvent(QStringLiteral("detail"), QStringLiteral("monitor/disk"), QStringLiteral("general"), t);
}

const QString kRawSender = QStringLiteral("SendATCommand");

}  // namespace

GsmRun::GsmRun(frmDial& form, const char* procedureName, LineLink& line)
    : DeliveryRun(form, procedureName), line_(line), modem(line)
{
    variance.limitByMessage = false;     // packets are counted, in transmit
    variance.disconnectedLine = false;   // the release logs its own line
    variance.sendingLine = false;        // "Sending packet" per packet
    variance.failedAttemptLine = false;  // "Error sending packet" said why
    variance.missingRecipientMsgLine = true;
    variance.carrierPassPinAsPagerId = true;
    variance.exchangeLineEnd = true;     // GSM alone hands the filter a line
}

const QStringList& GsmRun::LearnedKeys()
{
    static const QStringList keys{QStringLiteral("GSMUseCmgf"), QStringLiteral("GSMUseWscl"),
                                  QStringLiteral("GSMUseCmgs"), QStringLiteral("GSMUseSmsm2m"),
                                  QStringLiteral("GSMUseMmmg"), QStringLiteral("GSMUseGT")};
    return keys;
}


// The pause between messages passes on the line's clock, as the modem
// dialogue's own waits do.
const WaitClock* GsmRun::lineClock() const { return &line_.Clock; }

GsmLogin GsmRun::login() const
{
    GsmLogin l;
    l.Username = carrierField("username");
    l.Password = carrierField("password");
    l.InterCommandDelay = delayOf(RunStartTs.InterCommandDelay);
    return l;
}

bool GsmRun::connect()
{
    if (first_) {
        // Discovery while no template names a form; GSMUseCpoint counts by
        // its value, so a template that only switches it off still discovers.
        discover_ = !RunStartTs.GSMUseCmgf.Set && !RunStartTs.GSMUseWscl.Set && !RunStartTs.GSMUseCmgs.Set &&
                    !RunStartTs.GSMUseSmsm2m.Set && !RunStartTs.GSMUseMmmg.Set && !RunStartTs.GSMUseGT.Set &&
                    !RunStartTs.GSMUseCpoint.Value;
        banner();
        QCoreApplication::processEvents();
        first_ = false;
    }
    onConnection_ = 0;
    if (!connectLine())
        return false;
    GsmPreparation p;
    p.ModemWakeupCommand = RunStartTs.ModemWakeupCommand.Value;
    p.InterCommandDelay = delayOf(RunStartTs.InterCommandDelay);
    p.ResetAttempts = f.ModemResetTries;
    p.ConnectorInitString = f.ConnectorInitString;
    p.CarrierInitString = carrierField("init_string");
    p.Discover = discover_;
    p.TextModePending = f.GsmFirstPass;
    prepareInitStrings(p);
    return modem.Prepare(p, RunStartTs, ConnectorTs);
}

DeliveryRun::Transmit GsmRun::transmit(const QString& subject, const QString& body)
{
    (void)subject;  // an SMS has no subject
    if (!resume_) {
        const QString wanted = Merged.EnvelopeTo.Set ? Merged.EnvelopeTo.Value : f.PagerId;
        number_ = GsmPackets::DestinationNumber(wanted);
        if (number_.isEmpty()) {
            // A number that is not one would carry its text into the AT
            // command line; no modem can send it, and the carrier is not to
            // blame for it.
            detail(QStringLiteral("Invalid destination number"));
            RunFailing = false;
            return Transmit::Permanent;
        }
        const qint64 carrierMax = f.CarrierRs->Fields(QStringLiteral("maxchars")).toCLng().value_or(0);
        packets_ = GsmPackets::Divide(body, carrierMax,
                                      Merged.MessageBreakChar.Set ? Merged.MessageBreakChar.Value : QString(),
                                      Merged.GSMUseSmsm2m.Value);
        index_ = 0;
        sentText_.clear();
    }
    const qint32 limit = f.CarrierRs->Fields(QStringLiteral("message_limit")).toCLng().value_or(0);
    while (index_ < packets_.size()) {
        if (!resume_) {
            if (!sentText_.isEmpty())
                sentText_ += QStringLiteral("\r\n\r\n");
            sentText_ += packets_[index_];
            if (index_ > 0 && Merged.InterMessageDelay.Set)
                mdlZLCommon::WaitMs(Merged.InterMessageDelay.Value);
            if (limit > 0 && onConnection_ >= limit) {
                resume_ = true;
                Transcript = sentText_;
                return Transmit::Interrupted;
            }
        }
        resume_ = false;
        ++onConnection_;
        detail(QStringLiteral("Sending packet"));
        const bool delivered = modem.SubmitPacket(packets_[index_], number_, Merged, discover_);
        if (!delivered) {
            detail(QStringLiteral("Error sending packet"));
            NotePacket(false);
            StopClaiming = true;
            modem.CancelEntry(Merged);
            Transcript = sentText_;
            return Transmit::Failed;
        }
        detail(QStringLiteral("Packet sent successfully"));
        ++index_;
        f.GsmFirstPass = false;
        if (discover_) {
            discover_ = false;
            saveLearnedKeys();
        }
    }
    Transcript = sentText_;
    return Transmit::Accepted;
}

void GsmRun::saveLearnedKeys()
{
    for (TemplateFlag TemplateSettings::*key : {&TemplateSettings::GSMUseCmgs, &TemplateSettings::GSMUseSmsm2m,
                                                &TemplateSettings::GSMUseMmmg, &TemplateSettings::GSMUseGT})
        ConnectorTs.*key = Merged.*key;
    // Only the learned lines change: every other line of the connector's
    // template stays as the operator stored it.
    Guarded(procedure, [&] {
        mdlDatabase::UpdateTemplateKeys(mdlDatabase::TemplateConnector, f.ConnectorNumberText, ConnectorTs,
                                        LearnedKeys(), *f.MainDb);
    });
}

bool GsmRun::senderCommand()
{
    if (field("frm").trimmed() != kRawSender)
        return false;
    RunFailing = true;
    detail(QString(40, QLatin1Char('-')));
    detail(QStringLiteral("Sending AT Command"));
    bool numeric = false;
    const qint32 station = field("station").trimmed().toInt(&numeric);
    if (!numeric || station != 0) {
        // A command line reaches the modem (premium numbers, a new SMS
        // centre) only from the operator's own station.
        const QString reason = QStringLiteral("Raw AT command refused from station ") + field("station").trimmed();
        detail(reason);
        TextSent = field("message");
        FailForGood(reason);
        RunFailing = false;
        return true;
    }
    if (!linkUp()) {
        // Nothing was written: the row is not delivered.
        RetryLater();
        StopClaiming = true;
        return true;
    }
    // The last message formatted in this run, sent or not (a filter may
    // have aborted it), else the run's start settings: the merge the claim
    // loop's pause reads too.
    const TemplateSettings& ts = SettingsInForce();
    GsmRawSettings s;
    if (ts.PauseChar.Set)
        s.PauseChar = ts.PauseChar.Value;
    s.PauseTimeMs = ts.PauseTime.Value;
    s.InterCommandDelay = delayOf(ts.InterCommandDelay);
    s.ReadBack = [this](LineLink& line) { rawReadBack(line); };
    rawCommandSettings(s);
    const QString notice = GsmRawCommand::Send(line_, field("message"), s);
    rawSuccess(notice, s.MaskSuccessLine);
    return true;
}

void GsmRun::rawSuccess(const QString& noticeText, bool maskLine)
{
    // In hand before the lines below let events run: a closing there keeps
    // it rather than giving the row back for the modem to run it again.
    const KeptOutcomes::Outcome outcome = outcomeOf(KeptOutcomes::Outcome::Kind::Command);
    PeerAccepted(outcome);
    // The command as queued, its secret arguments hidden before any mask:
    // a mask keeps the ends of a text, where a PIN stands.
    const QString command = AtCommandSecrets::Hide(field("message"));
    // The modem has run the command: written, or kept for the next start,
    // as any delivery's outcome is, so that it is never sent again; its
    // lines, its file's move and its notice come with the write. In hand
    // before anything lets events run: a closing keeps it rather than
    // giving the row back for the modem to run it again.
    KeptOutcomes::Outcome o = outcomeOf(KeptOutcomes::Outcome::Kind::Command);
    o.lines = {{QStringLiteral("general"), QStringLiteral("monitor"), QStringLiteral("good"), QString()},
               {QStringLiteral("general"), QStringLiteral("monitor/disk/message"), QStringLiteral("general"),
                rowLineHead("SUCCESSFUL Stn:") + QStringLiteral(" Msg:") +
                    (maskLine ? mdlZLErrorLogging::MaskMessage(command) : command)}};
    o.goodFile = field("ascii_file");
    o.notice = f.NoticeOf(mdlZLErrorLogging::MaskMessage(AtCommandSecrets::Hide(noticeText)), 30, QString());
    PeerAccepted(o);
    commitOutcome(o);
    // The attempt mark stays: a run with a raw command says no "No more
    // pending messages", and the delivery keeps the carrier uncharged.
    RunDelivered = true;
    LastAccepted = true;
}
