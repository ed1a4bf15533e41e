#include "connector/mail/SecureMail.h"

#include "connector/mail/MailKit.h"
#include "connector/mail/OAuthRefresh.h"
#include "shared/db/TemplateSettings.h"
#include "shared/text/mdlZLCommonDates.h"
#include "shared/process/mdlZLCommonProcess.h"
#include "shared/log/mdlZLErrorLogging.h"
#include "shared/registry/mdlZLRegistry.h"

#include <utility>

namespace {

void logDetail(const QString& text) { mdlZLErrorLogging::LogEvent("detail", "monitor/disk", "general", text); }

}  // namespace

void LogCKMail(const QString& text)
{
    // Every line of the session log ends with the kit's own LF, and a peer's
    // line ends at its LF, so a peer brings none into it: an LF is the only
    // end that is the kit's. Splitting at anything a peer can send (a CR, a
    // text like "<CRLF>") would let it write log lines of its own.
    for (const QString& part : text.split(u'\n')) {
        const QString line = part.trimmed();
        if (line.isEmpty())
            continue;
        logDetail(line);
        mdlZLCommon::WaitMs(0);
    }
}


bool SecureMail::refreshToken()
{
    LogCKMail(kit_.SessionLog);
    kit_.ClearSessionLog();
    logDetail("Authentication failed - attempting to refresh OAuth token");
    OAuthRefresh oauth;
    oauth.ClientId = settings_.AuthClientId.Value;
    oauth.ClientSecret = settings_.AuthClientSecret.Value;
    oauth.TokenEndpoint = settings_.AuthTokenEndpoint.Value;
    oauth.RefreshToken = settings_.AuthRefreshToken.Value;
    oauth.CaFile = CaFile;
    if (!oauth.RefreshAccessToken()) {
        logDetail("Unable to refresh OAuth token");
        return false;
    }
    logDetail("OAuth token refresh successful - updating Carrier template settings");
    settings_.AuthToken.Set = true;
    settings_.AuthToken.Value = oauth.AccessToken;
    settings_.AuthRefreshToken.Set = true;
    settings_.AuthRefreshToken.Value = oauth.NewRefreshToken;
    if (TokenRefreshed)
        TokenRefreshed(oauth.AccessToken, oauth.NewRefreshToken);
    kit_.OAuth2AccessToken = oauth.AccessToken;
    return true;
}

void SecureMail::Deliver(const QString& host, int port, bool startTlsRequested, const MailMessage& message,
                         MailFlags& flags)
{
    if (!MailAddressAcceptable(message.EnvelopeFrom) || !MailAddressAcceptable(message.Recipient)) {
        logDetail("Invalid address");
        flags.MessageAccepted = false;
        return;
    }
    bool refreshTried = false;
    kit_.ClearSessionLog();
    kit_.ConnectTimeout = settings_.SMTPConnectTimeout.Value;
    kit_.SmtpHost = host;
    kit_.SmtpPort = port;
    kit_.HeloHostname = MailHeaderValue(settings_.SMTPHelloHost.Value);
    kit_.CaFile = CaFile;
    kit_.SmtpSsl = port == 465;
    kit_.StartTls = port != 465 && (port == 587 || startTlsRequested);
    kit_.SslProtocol.clear();
    if ((kit_.SmtpSsl || kit_.StartTls) && settings_.SMTPTLSVersion.Set) {
        kit_.SslProtocol = settings_.SMTPTLSVersion.Value;
        QSsl::SslProtocol protocol;
        if (!MailKit::TlsProtocolFor(kit_.SslProtocol, protocol))
            logDetail("Unknown SMTPTLSVersion " + kit_.SslProtocol + " - using the secure TLS protocols");
    }
    // The kit is the run's: what the previous carrier or host set goes.
    kit_.SmtpUsername.clear();
    kit_.SmtpPassword.clear();
    kit_.OAuth2AccessToken.clear();
    kit_.SmtpAuthMethod.clear();
    const bool useToken = settings_.AuthToken.Set && !settings_.AuthToken.Value.isEmpty();
    if (CredentialsPresent) {
        if (settings_.LogCredentials.Value)
            mdlZLErrorLogging::LogEvent("debug", "monitor/disk", "general", "Using Credentials - Username: " + Username);
        kit_.SmtpUsername = Username;
        kit_.SmtpPassword = Password;
        if (useToken) {
            kit_.OAuth2AccessToken = settings_.AuthToken.Value;
            logDetail("Using OAuth authentication");
        } else if (settings_.SMTPForceAuth.Set) {
            const QString m = settings_.SMTPForceAuth.Value.toLower();
            if (m == "cram-md5" || m == "plain" || m == "login" || m == "ntlm")
                kit_.SmtpAuthMethod = m.toUpper();
        }
    }

    bool connected = kit_.SmtpConnect();
    if (!connected && kit_.LastSmtpStatus == 535 && CredentialsPresent && useToken && !refreshTried) {
        refreshTried = true;
        if (refreshToken())
            connected = kit_.SmtpConnect();
    }
    if (connected) {
        logDetail("Connected to: " + host);
        sendPackets(host, message, flags);
    } else {
        LogCKMail(kit_.SessionLog);
        kit_.ClearSessionLog();
        logDetail("Unable to connect");
    }
    close(flags);
}

void SecureMail::sendPackets(const QString& host, const MailMessage& message, MailFlags& flags)
{
    const QString hello = MailHeaderValue(settings_.SMTPHelloHost.Value);
    const bool friendly = settings_.SmtpFriendlyNames.Value;
    MailKitMessage mail;
    mail.AddHeaderField("Received", "from localhost (localhost[127.0.0.1])    by " + hello +
                                        " (Zephlink) with SMTP id " + mdlZLCommon::UniqueName() + "    for <" +
                                        message.Recipient + ">; " + mdlZLCommon::Rfc822DateUtc());
    mail.AddHeaderField("X-Mailer", "Zephlink Server 10.0");
    mail.FromName = friendly || message.FromNameShown ? message.FromName : QString();
    mail.FromAddress = message.EnvelopeFrom;
    if (settings_.ReplyTo.Set)
        mail.ReplyTo = settings_.ReplyTo.Value;
    mail.ToName = friendly ? message.RecipientName : QString();
    mail.ToAddress = message.Recipient;
    mail.MessageIdDomain = settings_.InternetDomain.Value;
    mail.QuotedPrintable = settings_.SMTPQpEncode.Value;
    mail.EightBitAllowed = kit_.Offers8BitMime;

    const int count = message.Packets.size();
    for (int index = 1; index <= count; ++index) {
        if (index > 1 && settings_.InterMessageDelay.Set)
            mdlZLCommon::WaitMs(settings_.InterMessageDelay.Value);
        if (count > 1)
            logDetail("Working on packet " + QString::number(index) + " of " + QString::number(count));
        if (!flags.SentText.isEmpty())
            flags.SentText += "\r\n\r\n";
        mail.Subject = message.Subject;
        if (count > 1)
            mail.Subject += " " + QString::number(index) + "of" + QString::number(count);
        flags.SentText += "Subject: " + mail.Subject + "\r\n";
        mail.Body = message.Packets.at(index - 1);
        flags.SentText += mail.Body;
        mdlZLCommon::WaitMs(0);

        QByteArray mime = mail.Render();
        if (settings_.SMTPUseDkim.Value && !DkimSignMime(mime, hello, "zl", DkimPrivateKey))
            logDetail("Unable to sign the message with DKIM");
        if (settings_.SMTPSendReset.Value)
            kit_.SmtpReset();
        bool sent = kit_.SendMime(message.EnvelopeFrom, message.Recipient, mime);
        // An earlier packet's answer that missed its wait counts as one in
        // time when it comes in a further wait: a 250 is this packet's, and
        // the next packet follows in this session rather than the whole
        // message again from its first packet.
        if (!sent && index < count && kit_.DataReplyOwed())
            sent = kit_.ReadOwedDataReply() == 250;
        // Every earlier packet had its 250 (a refused one ends the loop), so
        // the last one's is the delivery: in hand as it comes, before
        // anything lets events run and before the goodbye's wait.
        if (sent && index == count && Accepted)
            Accepted();
        mdlZLCommon::WaitMs(0);
        flags.ServerReached = kit_.IsSmtpConnected();
        flags.LastResult = kit_.LastSmtpStatus;
        LogCKMail(kit_.SessionLog);
        kit_.ClearSessionLog();
        if (!sent) {
            flags.MessageAccepted = false;
            // The last packet's answer may still come, in QUIT's wait.
            owedIsDelivery_ = index == count && kit_.DataReplyOwed();
            return;
        }
        flags.MessageAccepted = true;
        logDetail("Message sent");
    }
}

void SecureMail::close(MailFlags& flags)
{
    // A packet's 250 that came after its wait, in QUIT's, is that packet's;
    // the last packet's is the delivery, in hand as it comes (before the
    // goodbye's own wait).
    bool lateSent = false;
    const bool owedIsDelivery = std::exchange(owedIsDelivery_, false);
    if (kit_.DataReplyOwed())
        kit_.OwedDataReply = [&](qint32 code) {
            if (code != 250)
                return;
            lateSent = true;
            if (!owedIsDelivery)
                return;
            flags.MessageAccepted = true;
            if (Accepted)
                Accepted();
        };
    kit_.CloseSmtpConnection();
    kit_.OwedDataReply = nullptr;
    mdlZLCommon::WaitMs(0);
    LogCKMail(kit_.SessionLog);
    kit_.ClearSessionLog();
    if (lateSent)
        logDetail("Message sent");
    if (!kit_.IsSmtpConnected())
        logDetail("Disconnected");
}
