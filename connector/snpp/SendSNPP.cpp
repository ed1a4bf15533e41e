// frmDial::SendSNPP: the delivery run of "snp" carriers over the core's
// engine. One connection per call to phone_number, port modem_settings,
// with LOGI once per connection; every packet goes as PAGE, DATA or MESS,
// SEND. The carrier's message_limit counts packets: at the limit the
// connection ends and the same packet goes on over a new one (the engine's
// reconnect, at most 3 failing). A 4xx or no reply ends the claims.
#include "connector/core/DeliveryRun.h"
#include "connector/mail/MailDelivery.h"
#include "connector/snpp/SnppDialogue.h"
#include "connector/line/TcpControl.h"
#include "connector/core/frmDial.h"
#include "shared/notices/PageDivision.h"
#include "shared/process/mdlZLCommonProcess.h"
#include "shared/log/mdlZLErrorLogging.h"

#include <QCoreApplication>

namespace {

void detail(const QString& t) { mdlZLErrorLogging::LogEvent("detail", "monitor/disk", "general", t); }

class SnppRun : public DeliveryRun {
public:
    explicit SnppRun(frmDial& form) : DeliveryRun(form, "SendSNPP"), dlg(form.TCPControl, Merged)
    {
        variance.limitByMessage = false;
        variance.moveMessageFile = true;
        variance.exchangeLineEnd = false;
        variance.sendingLine = false;  // the dialogue logs it per packet
        variance.missingRecipientMsgLine = true;
        dlg.Host = form.CarrierRs->Fields(QStringLiteral("phone_number")).toText();
        dlg.PortText = form.CarrierRs->Fields(QStringLiteral("modem_settings")).toText();
        dlg.Username = form.CarrierRs->Fields(QStringLiteral("username")).toText();
        dlg.Password = form.CarrierRs->Fields(QStringLiteral("password")).toText();
        dlg.MessageFileFolder = form.AsciiPath;
        limit = form.CarrierRs->Fields(QStringLiteral("message_limit")).toCLng().value_or(0);
    }

    bool connect() override
    {
        if (first) {
            // The run's settings before any message: the dialogue reads the
            // command delay from them.
            mdlDatabase::DefaultTemplateSettings(Merged);
            for (const TemplateSettings* t : {&CarrierTs, &ConnectorTs, &GlobalTs})
                mdlDatabase::MergeTemplateSettings(Merged, *t);
            detail(QStringLiteral("Connect using SNPP protocol"));
            detail(QStringLiteral("Host ") + dlg.Host + QLatin1Char(':') + dlg.PortText);
            QCoreApplication::processEvents();
        }
        sessionUp = false;
        if (!dlg.Connect(flags) || !dlg.Login(flags))
            return false;
        sessionUp = true;
        if (first) {
            first = false;
            flags.RetryFlag = false;
            flags.MessageAccepted = true;
        }
        return true;
    }

    Transmit transmit(const QString& subject, const QString& body) override
    {
        (void)subject;  // a page has no subject
        if (!inMessage) {
            if (!flags.MessageAccepted)
                dlg.Reset(flags);
            flags.PermanentFailure = false;
            MessageFile.clear();
            const QString& text = body;  // cut to the recipient by the engine
            pagerId = Merged.EnvelopeTo.Set ? Merged.EnvelopeTo.Value : f.PagerId;
            packets = PageDivision::DividePages(
                text, f.CarrierRs->Fields(QStringLiteral("maxchars")).toCLng().value_or(0),
                MailDelivery::SnppPageRule(), Merged.MessageBreakChar.Set ? Merged.MessageBreakChar.Value : QString());
            sent.clear();
            next = 0;
            begun = false;
            inMessage = true;
        }
        const int count = int(packets.size());
        for (; next < count; ++next) {
            if (!begun) {
                if (!sent.isEmpty())
                    sent += QStringLiteral("\r\n\r\n");
                sent += packets.at(next);
                if (next > 0 && Merged.InterMessageDelay.Set)
                    mdlZLCommon::WaitMs(Merged.InterMessageDelay.Value);
                begun = true;
            }
            if (dlg.LimitReached(limit))
                return Transmit::Interrupted;  // the same packet on the next connection
            begun = false;
            dlg.SendPacket(pagerId, packets[next], next + 1, count, flags);
            NotePacket(flags.MessageAccepted);
            if (flags.PermanentFailure)
                break;
        }
        inMessage = false;
        if (flags.RetryFlag)
            StopClaiming = true;  // a 4xx or silence: no further row this call
        if (Merged.SendMessageFile.Value && !dlg.MessageFile.isEmpty()) {
            MessageFile = dlg.MessageFile;
            Transcript = QStringLiteral(" Contents of ") + MessageFile;  // " Sent Msg: Contents of "
            TranscriptPlain = true;
        } else {
            Transcript = sent;
        }
        if (flags.MessageAccepted)
            return Transmit::Accepted;
        return flags.PermanentFailure ? Transmit::Permanent : Transmit::Failed;
    }

    void disconnect() override
    {
        if (sessionUp)
            dlg.Quit(flags);
        sessionUp = false;
        f.TCPControl.Close();
    }

    // A call cut by the limit whose reconnection is still pending is no
    // failed call yet.
    bool runCountsAsFailed() const override { return !RunDelivered && RunFailing && !ReconnectPending; }

private:
    SnppDialogue dlg;
    SnppFlags flags;
    qint32 limit = 0;
    bool first = true;
    bool sessionUp = false;
    bool inMessage = false;
    bool begun = false;
    QStringList packets;
    int next = 0;
    QString sent;
    QString pagerId;
};

}  // namespace

void frmDial::SendSNPP()
{
    SnppRun run(*this);
    run.Run();
}
