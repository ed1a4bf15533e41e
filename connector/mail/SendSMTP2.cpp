// frmDial::SendSMTP2: the delivery run of "eml" carriers over the core's
// engine. Nothing connects before a row is claimed: each message has its own
// host loop (relay or MX hosts), each host its own connection, through the
// mail kit (TLS, OAuth, DKIM) or the plain dialogue by the connection mode.
// The call counts as failed when no server was reached although a message
// had its recipient.
#include "connector/core/DeliveryRun.h"
#include "connector/mail/MailDelivery.h"
#include "connector/mail/MailHosts.h"
#include "connector/mail/MailKit.h"
#include "connector/mail/SecureMail.h"
#include "connector/mail/SmtpDialogue.h"
#include "connector/core/frmDial.h"
#include "connector/core/mdlDial.h"
#include "shared/db/DBObject.h"
#include "shared/log/ErrorGuard.h"
#include "shared/notices/PageDivision.h"
#include "shared/db/mdlDatabaseTemplates.h"
#include "shared/log/mdlZLErrorLogging.h"

#include <QCoreApplication>
#include <QSslSocket>

namespace {

void detail(const QString& t) { mdlZLErrorLogging::LogEvent("detail", "monitor/disk", "general", t); }

class SmtpRun : public DeliveryRun {
public:
    explicit SmtpRun(frmDial& form) : DeliveryRun(form, "SendSMTP")
    {
        variance.limitByMessage = false;  // a mail connection has no message limit
        variance.subjectFilter = true;
        variance.exchangeLineEnd = false;
        variance.successLabelsSpaced = true;
        variance.disconnectedLine = false;
        variance.sendingLine = false;
        variance.missingRecipientMsgLine = true;
    }

    bool connect() override
    {
        // Set-up: the mode comes from the carrier, connector and global
        // templates alone, once per run.
        TemplateSettings setup;
        mdlDatabase::DefaultTemplateSettings(setup);
        for (const TemplateSettings* t : {&CarrierTs, &ConnectorTs, &GlobalTs})
            mdlDatabase::MergeTemplateSettings(setup, *t);
        mode = MailDelivery::MailModeFor(f.CarrierRs->Fields(QStringLiteral("modem_settings")).toText(),
                                         setup.SMTPForceStartTls);
        detail(MailDelivery::ModeLine(mode));
        if (!sslChecked) {
            sslChecked = true;
            if (!QSslSocket::supportsSsl())
                detail(QStringLiteral("TLS is not available on this machine"));
        }
        QCoreApplication::processEvents();
        return true;
    }

    Transmit transmit(const QString& subject, const QString& body) override
    {
        flags.MessageAccepted = false;
        flags.PermanentFailure = false;
        flags.SentText.clear();
        flags.LastResult = 0;
        const QString& text = body;  // cut to the recipient by the engine

        const bool adHoc = UserRs->Fields(QStringLiteral("ad_hoc")).toCBool().value_or(false);
        const MailDelivery::MailAddresses addr = MailDelivery::BuildMailAddresses(
            Merged, f.PostmasterAddress.trimmed(), adHoc, UserRs->Fields(QStringLiteral("emailto")).toText());
        MailMessage message;
        message.EnvelopeFrom = addr.From;
        message.FromName = addr.FromName;
        message.FromNameShown = addr.FromNameShown;
        message.Recipient = addr.To;
        message.RecipientName = addr.ToName;
        message.Subject = subject;
        const qint32 carrierMax = f.CarrierRs->Fields(QStringLiteral("maxchars")).toCLng().value_or(0);
        message.Packets = PageDivision::DividePages(text, carrierMax, MailDelivery::MailPageRule(),
                                                    Merged.MessageBreakChar.Set ? Merged.MessageBreakChar.Value
                                                                                : QString());
        Transcript = QString();

        // The addresses go raw into the commands and headers.
        if (!MailAddressAcceptable(message.EnvelopeFrom) || !MailAddressAcceptable(message.Recipient)) {
            detail(QStringLiteral("Invalid address"));
            return Transmit::Permanent;
        }

        const QString username = f.CarrierRs->Fields(QStringLiteral("username")).toText();
        const QString password = f.CarrierRs->Fields(QStringLiteral("password")).toText();
        const bool credentials = MailHosts::CarrierCredentialsPresent(username, password);

        MailHosts::Selection sel;
        sel.RelayMail = f.CarrierRs->Fields(QStringLiteral("relay_mail")).toCBool().value_or(false);
        sel.RelayServer = f.CarrierRs->Fields(QStringLiteral("relay_server")).toText();
        sel.UseAlternateDNS = Merged.UseAlternateDNS.Value;
        sel.Recipient = message.Recipient;
        sel.DnsServer1 = &f.DnsServer1;
        sel.DnsServer2 = &f.DnsServer2;
        sel.MxRecords = &f.MxRecords;
        sel.DnsQueryDone = &f.DnsQueryDone;
        sel.Dns = &f.DNSControl;
        const QStringList hosts = MailHosts::SelectMailHosts(sel);

        const bool kitPath = MailDelivery::UsesMailKit(mode, Merged.SMTPUseDkim.Value);
        const QString carrierKey = f.CarrierRs->Fields(QStringLiteral("carrier")).toText();
        MailHosts::RunHostLoop(hosts, [&](const QString& host) {
            if (kitPath) {
                SecureMail secure(kit, Merged);
                secure.Username = username;
                secure.Password = password;
                secure.CredentialsPresent = credentials;
                secure.DkimPrivateKey = f.DkimPrivateKey;
                secure.CaFile = TlsCaFile();
                secure.TokenRefreshed = [this, carrierKey](const QString& access, const QString& refresh) {
                    saveTokens(carrierKey, access, refresh);
                };
                secure.Accepted = [this] { acceptedNow(); };
                secure.Deliver(host, mode.Port, mode.StartTls, message, flags);
            } else {
                SmtpDialogue plain(f.TCPControl, Merged);
                plain.Username = username;
                plain.Password = password;
                plain.CredentialsPresent = credentials;
                plain.Accepted = [this] { acceptedNow(); };
                plain.Deliver(host, mode.Port, message, flags);
            }
            return flags.MessageAccepted;
        });
        Transcript = flags.SentText;
        if (flags.MessageAccepted)
            return Transmit::Accepted;
        // Only the plain dialogue reports a permanent refusal.
        return flags.PermanentFailure && !kitPath ? Transmit::Permanent : Transmit::Failed;
    }

    void disconnect() override
    {
        if (f.TCPControl.State() != 0)
            f.TCPControl.Close();
    }

    QString recipientId() override
    {
        return MailDelivery::MailRecipientId(
            UserRs->Fields(QStringLiteral("ad_hoc")).toCBool().value_or(false), f.MessageRs->Fields(QStringLiteral("pin")).toText(),
            UserRs->Fields(QStringLiteral("emailto")).toText(), UserRs->Fields(QStringLiteral("id")).toText(),
            f.CarrierRs->Fields(QStringLiteral("max_pin_length")).toCLng().value_or(0),
            f.CarrierRs->Fields(QStringLiteral("phone_number")).toText());
    }

    // RunFailing stands for "a claimed row had its recipient" here: the run
    // connects once (nothing), and every found recipient sets it again.
    bool runCountsAsFailed() const override { return !flags.ServerReached && RunFailing; }

private:
    // The relay's 250 puts the delivery in hand with the text that went out:
    // an outcome kept from here and written later shows it in its line.
    void acceptedNow()
    {
        Transcript = flags.SentText;
        PeerAccepted();
    }

    // The refreshed tokens go into the run's carrier template (later
    // messages use them) and into its stored type-30 row, as plain lines.
    void saveTokens(const QString& carrierKey, const QString& access, const QString& refresh)
    {
        CarrierTs.HasSettings = true;
        CarrierTs.AuthToken.Set = true;
        CarrierTs.AuthToken.Value = access;
        CarrierTs.AuthRefreshToken.Set = true;
        CarrierTs.AuthRefreshToken.Value = refresh;
        QString settings, subject, bodyPattern;
        mdlDatabase::WriteTemplateSettings(CarrierTs, settings, subject, bodyPattern);
        Guarded(procedure, [&] { mdlDatabase::SaveTemplate(30, carrierKey, settings, subject, bodyPattern, *f.MainDb); });
    }

    MailDelivery::MailMode mode;
    MailFlags flags;
    MailKit kit;
    bool sslChecked = false;
};

}  // namespace

void frmDial::SendSMTP2()
{
    SmtpRun run(*this);
    run.Run();
}
