// frmDial::SendTone: the delivery run of "ton" carriers over the core's
// engine, one call per message: the run makes no connection of its own;
// each transmission opens the port, resets the modem, sends the init
// strings, dials the destination with the message's digits as touch tones
// and hangs up. A tone call never counts against the carrier; a port that
// does not open gives the message back and ends the run.
#include "connector/core/DeliveryRun.h"
#include "connector/core/Dialer1Line.h"
#include "connector/core/ModemRunSetUp.h"
#include "connector/core/frmDial.h"
#include "connector/line/ModemConnect.h"
#include "connector/line/ModemLine.h"
#include "connector/tap/TapMessage.h"
#include "connector/ucp/ToneDial.h"
#include "shared/db/DBObject.h"
#include "shared/log/ErrorGuard.h"
#include "shared/log/mdlZLErrorLogging.h"
#include "shared/process/ProcessContext.h"

#include <QCoreApplication>

namespace {

void detail(const QString& t) { mdlZLErrorLogging::LogEvent("detail", "monitor/disk", "general", t); }

class ToneRun : public DeliveryRun {
public:
    explicit ToneRun(frmDial& form)
        : DeliveryRun(form, "SendTone"), line(form.OpenPort, form.PortOpen), modem(line, ModemProfile::Tone())
    {
        // Each message is a call of its own with its own start lines.
        variance.runHeader = false;
        variance.noMoreMessagesLine = false;
        variance.disconnectedLine = false;
        variance.sendingLine = false;
        variance.limitByMessage = false;
        variance.reconnectAtLimit = false;
        variance.pinAsPagerIdWithoutRecipient = true;
        variance.missingRecipientMsgLine = true;
        line.PortSettings = form.PortSettings;
        ModemRunSetUp::StoreDetectedInitStrings(modem, form, procedure);
    }
    ~ToneRun() override { f.PortSettings = line.PortSettings; }

    bool connect() override { return true; }
    void disconnect() override {}
    bool runCountsAsFailed() const override { return false; }
    QString failureText() const override { return QString(); }

    void messageStartLines() override
    {
        detail(QString(40, QLatin1Char('=')));
        detail(QStringLiteral("Start connection to carrier: ") + f.CurrentCarrier);
        detail(QStringLiteral("Working on message from ") + field("frm") + QStringLiteral(" to ") + field("user"));
        detail(QStringLiteral("Deliver using touch tones"));
    }

    // A failover names the digits dialled; success and failure the stored text.
    QString noticeText(int kind) const override
    {
        return mdlZLErrorLogging::MaskMessage(kind == 20 ? digits_ : field("message"));
    }

    Transmit transmit(const QString& subject, const QString& body) override
    {
        (void)subject;
        const ToneDial::Digits d = ToneDial::FilterDigits(body);
        if (d.removed)
            detail(QStringLiteral("Removed characters that cannot be sent as touch tones"));
        digits_ = d.text;
        Transcript = digits_;
        const std::optional<QString> number = ToneDial::CleanDestination(TapMessage::PagerId(Merged));
        if (!number) {
            detail(QStringLiteral("Invalid destination"));
            return Transmit::Permanent;
        }
        ModemSetUpSettings s = ModemRunSetUp::Settings(f, Merged);
        s.Direct = false;  // a tone page is always dialled
        const QString wait = ToneDial::WaitString(f.CarrierRs->Fields(QStringLiteral("dial_type")).toText());
        if (!ModemConnection::DialTextSafe(s.DialPrefix) || !ModemConnection::DialTextSafe(wait)) {
            detail(QStringLiteral("Invalid dial string"));
            return Transmit::Failed;
        }
        modem.PreparePort(s);
        if (modem.OpenFailed()) {
            releaseClaim();
            return Transmit::Held;
        }
        if (!modem.ResetAndInit(s))
            return Transmit::Failed;
        const QString masked = mdlZLErrorLogging::MaskMessage(digits_);
        detail(QStringLiteral("Sending touch tones: ") + ToneDial::Command(s.Pulse, s.DialPrefix, *number, wait, masked).chopped(1));
        const ToneDial::Verdict verdict = ToneDial::Call(line, ToneDial::Command(s.Pulse, s.DialPrefix, *number, wait, digits_),
                                                         ctx().Obfuscate_Msg_Chars >= 1);
        // The tones went through: the page is delivered before the hang-up's
        // waits, and a closing in them keeps it.
        if (verdict == ToneDial::Verdict::Delivered)
            PeerAccepted();
        modem.HangUp(s);
        QCoreApplication::processEvents();
        return verdict == ToneDial::Verdict::Delivered ? Transmit::Accepted : Transmit::Failed;
    }

private:
    ModemLine line;
    ModemConnection modem;
    QString digits_;

    // A port that does not open: the row goes back to the queue as it was,
    // for this or another connector, instead of staying claimed.
    void releaseClaim()
    {
        const qint32 id = f.MessageRs->Fields(QStringLiteral("message_id")).toCLng().value_or(0);
        Guarded(procedure, [&] {
            f.MainDb->Execute(
                QStringLiteral("UPDATE \"messages\" SET \"lock\" = FALSE, \"dialer\" = 0 WHERE \"message_id\" = ?"), -1,
                {id});
        });
    }
};

}  // namespace

void frmDial::SendTone()
{
    Dialer1Line lineGuard(*this, "SendTone");
    if (lineGuard.Refused())
        return;
    ToneRun run(*this);
    run.Run();
}
