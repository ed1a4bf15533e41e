#include "connector/mail/SmtpDialogue.h"

#include "connector/mail/MailEncoding.h"
#include "connector/mail/ServerReply.h"
#include "connector/line/TcpControl.h"
#include "shared/db/TemplateSettings.h"
#include "shared/text/mdlZLCommonBase64.h"
#include "shared/text/mdlZLCommonDates.h"
#include "shared/process/DataWait.h"
#include "shared/process/mdlZLCommonProcess.h"
#include "shared/log/mdlZLErrorLogging.h"

namespace {

const QString CrLf = QStringLiteral("\r\n");
// QUIT's reply wait; an answer to the data owed past its own wait gets as
// long again.
constexpr qint32 QuitWaitSeconds = 10;

void logDetail(const QString& text) { mdlZLErrorLogging::LogEvent("detail", "monitor/disk", "general", text); }

}  // namespace

QString SmtpDialogue::helloHost() const { return MailHeaderValue(settings_.SMTPHelloHost.Value); }

void SmtpDialogue::command(const QString& line, bool mask)
{
    if (settings_.InterCommandDelay.Set && settings_.InterCommandDelay.Value > 0)
        mdlZLCommon::WaitMs(settings_.InterCommandDelay.Value);
    tcp_.SendTCPData(line + CrLf, true, mask);
}

qint32 SmtpDialogue::reply(MailFlags& flags, qint32 timeoutSeconds)
{
    flags.LastResult = ServerReply::GetTCPResponse(tcp_, timeoutSeconds);
    return flags.LastResult;
}

qint32 SmtpDialogue::replyAndText(MailFlags& flags, qint32 timeoutSeconds, QString& text)
{
    flags.LastResult = ServerReply::GetTCPResponseAndText(tcp_, timeoutSeconds, text);
    return flags.LastResult;
}

bool SmtpDialogue::connectTo(const QString& host, int port)
{
    if (tcp_.State() != 0) {
        tcp_.Close();
        mdlZLCommon::Pause(0.5);
    }
    if (port < 1 || port > 65535) {
        // A port that cannot exist fails this host, not the whole connector.
        logDetail("Unable to connect to carrier");
        return false;
    }
    tcp_.RemoteHost = host;
    tcp_.RemotePort = static_cast<quint16>(port);
    tcp_.Connect();
    if (!tcp_.WaitConnected(WaitClock::Program(), qint64(settings_.SMTPConnectTimeout.Value) * 1000,
                             DataWait::ProgramStopping)) {
        // A refused or unreachable host is known at once: the next host is
        // tried without waiting out the time-out, and the log says why.
        if (tcp_.ConnectFailed())
            logDetail("Unable to connect");
        tcp_.Close();
        return false;
    }
    logDetail("Connected to: " + host);
    return true;
}

void SmtpDialogue::credentialsNote()
{
    if (settings_.LogCredentials.Value)
        mdlZLErrorLogging::LogEvent("debug", "monitor/disk", "general", "Using Credentials - Username: " + Username);
}

void SmtpDialogue::authenticate(MailFlags& flags, const QString& offered)
{
    const QString forced = settings_.SMTPForceAuth.Set ? settings_.SMTPForceAuth.Value.toLower() : QString();
    auto tried = [&](const char* name) {
        return offered.contains(QLatin1String(name)) || (!forced.isEmpty() && forced == QLatin1String(name));
    };
    bool authenticated = false;

    if (tried("cram-md5")) {
        command("AUTH CRAM-MD5");
        QString text;
        if (replyAndText(flags, 30, text) == 334) {
            const QString challenge = MailEncoding::DecodeBase64(text.mid(4));
            const QString digest = MailEncoding::HmacMd5Hex(Password, challenge);
            credentialsNote();
            command(MailEncoding::EncodeBase64(Username + " " + digest), true);
            authenticated = reply(flags, 30) == 235;
        }
    }
    if (!authenticated && tried("plain")) {
        credentialsNote();
        command("AUTH PLAIN " + mdlZLCommon::Base64Encode(QChar(0) + Username + QChar(0) + Password), true);
        authenticated = reply(flags, 30) == 235;
    }
    if (!authenticated && tried("login")) {
        command("AUTH LOGIN");
        if (reply(flags, 30) != 334)
            return;
        credentialsNote();
        command(mdlZLCommon::Base64Encode(Username), true);
        if (reply(flags, 30) != 334)
            return;
        credentialsNote();
        command(mdlZLCommon::Base64Encode(Password), true);
        reply(flags, 30);
    }
    // A failed login is no reason to stop: the server may still take the mail.
}

bool SmtpDialogue::sendPacket(const MailMessage& message, int index, MailFlags& flags)
{
    const int count = message.Packets.size();
    if (index > 1 && settings_.InterMessageDelay.Set)
        mdlZLCommon::WaitMs(settings_.InterMessageDelay.Value);
    if (count > 1)
        logDetail("Working on packet " + QString::number(index) + " of " + QString::number(count));
    if (settings_.SMTPSendReset.Value) {
        command("RSET");
        reply(flags, 30);
    }
    auto refused = [&](qint32 code) {
        if (code >= 500) {
            flags.PermanentFailure = true;
            flags.MessageAccepted = false;
        }
    };
    // Text outside ASCII goes as it stands only to a server that offered
    // 8BITMIME, and is declared to it (BODY=8BITMIME) so that it keeps its
    // eighth bit; another server may strip that bit or refuse the mail, so
    // there the text goes quoted-printable, as a line too long for a relay
    // does (as it stands, the relay would refuse the page for good).
    const QString body = message.Packets.at(index - 1);
    const QString charset = MailEncoding::BodyCharset(body);
    const QString plain = MailEncoding::WireText(body, charset);
    const bool qpAsked = settings_.SMTPQpEncode.Value;
    const bool qp = qpAsked || !MailEncoding::BodyLinesFit(plain) || (!charset.isEmpty() && !eightBitMime_);
    const bool eightBit = !qp && !charset.isEmpty();
    command("Mail From:<" + message.EnvelopeFrom + ">" + (eightBit ? QStringLiteral(" BODY=8BITMIME") : QString()));
    qint32 code = reply(flags, 30);
    if (code != 250) {
        refused(code);
        return code < 500;
    }
    command("Rcpt To:<" + message.Recipient + ">");
    code = reply(flags, 30);
    if (code != 250) {
        refused(code);
        return code < 500;
    }
    command("Data");
    if (reply(flags, 30) != 354)
        return true;

    logDetail("Sending message");
    const QString hello = helloHost();
    QString block;
    // Every header line is folded: a relay refuses a line past 998
    // characters, and the whole page with it.
    const auto header = [&](const QString& name, const QString& value) {
        block += MailEncoding::HeaderField(name, value) + CrLf;
    };
    header("Received", "from localhost (localhost[127.0.0.1])");
    block += MailEncoding::FoldHeaderLine("    by " + hello + " (Zephlink) with SMTP id " + mdlZLCommon::UniqueName()) +
             CrLf;
    block += MailEncoding::FoldHeaderLine("    for <" + message.Recipient + ">; " + mdlZLCommon::Rfc822DateUtc()) + CrLf;
    header("Message-ID", "<" + mdlZLCommon::UniqueName() + "@" + MailHeaderValue(settings_.InternetDomain.Value) + ">");
    // The header lines say what the text needs: its character set when it
    // is not ASCII, and 8bit where 7bit would be untrue. Both count only
    // under MIME-Version, without which a reader may take the body for
    // plain US-ASCII; a page in ASCII sent 7bit needs none of them.
    if (!charset.isEmpty() || qp)
        header("MIME-Version", "1.0");
    header("Content-Type", "text/plain" + (charset.isEmpty() ? QString() : "; charset=" + charset));
    header("Content-Transfer-Encoding", qp                 ? QStringLiteral("quoted-printable")
                                        : eightBit          ? QStringLiteral("8bit")
                                                            : QStringLiteral("7bit"));
    header("X-Mailer", "Zephlink Server 10.0");
    header("Date", mdlZLCommon::Rfc822DateLocal());
    if (settings_.SmtpFriendlyNames.Value)
        header("To", MailEncoding::DisplayName(message.RecipientName) + " <" + message.Recipient + ">");
    else
        header("To", "<" + message.Recipient + ">");
    if (settings_.SmtpFriendlyNames.Value || message.FromNameShown)
        header("From", MailEncoding::DisplayName(message.FromName) + " <" + message.EnvelopeFrom + ">");
    else
        header("From", "<" + message.EnvelopeFrom + ">");
    if (settings_.ReplyTo.Set)
        header("Reply-To", "<" + MailHeaderValue(settings_.ReplyTo.Value) + ">");
    QString subject = MailHeaderValue(message.Subject);
    if (count > 1)
        subject += " " + QString::number(index) + "of" + QString::number(count);
    header("Subject", MailEncoding::HeaderText(subject));
    block += CrLf;
    // The outcome line shows the text as it reads (quoted-printable only
    // where that was asked for); the wire carries the bytes of its
    // character set.
    const QString data = ServerReply::DataFormat(qp ? MailEncoding::QPFormat(plain) : plain);
    block += data;
    block += CrLf + "." + CrLf;

    if (!flags.SentText.isEmpty())
        flags.SentText += CrLf + CrLf;
    flags.SentText += "Subject: " + subject + CrLf + (qpAsked ? data : ServerReply::DataFormat(body));

    if (settings_.InterCommandDelay.Set && settings_.InterCommandDelay.Value > 0)
        mdlZLCommon::WaitMs(settings_.InterCommandDelay.Value);
    tcp_.SendTCPData(block, true, false);
    code = reply(flags, 45);
    if (code == -1 && index < count) {
        // No answer to an earlier packet's end of data in its wait, the line
        // still up: the relay owes it, and the next reply it sends is that
        // answer. It is waited for as long as a last packet's is in QUIT's
        // wait and counts as one in time: a 250 there is this packet's, and
        // the next packet follows in this session rather than the whole
        // message again from its first packet.
        code = reply(flags, QuitWaitSeconds);
    }
    if (code == -1) {
        // Still no answer: the next reply the relay sends is that answer, not
        // the one to whatever command goes next. No further packet goes out;
        // the wait for QUIT's reply reads this one first (lateDataReply).
        dataReplyOwed_ = true;
        owedIsDelivery_ = index == count && everyPacketBefore_;
        return false;
    }
    if (code == 250) {
        flags.MessageAccepted = true;
        // The last packet's 250, every earlier one accepted, is the
        // delivery: in hand as it comes, before the log line lets events run.
        if (index == count && everyPacketBefore_ && Accepted)
            Accepted();
        logDetail("Message sent");
        return true;
    }
    refused(code);
    return code < 500;
}

void SmtpDialogue::Deliver(const QString& host, int port, const MailMessage& message, MailFlags& flags)
{
    if (!MailAddressAcceptable(message.EnvelopeFrom) || !MailAddressAcceptable(message.Recipient)) {
        // Raw line breaks in an address would let the text write commands
        // of its own into the dialogue.
        logDetail("Invalid address");
        flags.PermanentFailure = true;
        flags.MessageAccepted = false;
        return;
    }
    dataReplyOwed_ = false;
    if (!connectTo(host, port))
        return;
    if (reply(flags, 30) != 220) {
        tcp_.Close();
        return;
    }
    flags.ServerReached = true;

    QString ehloText;
    command("Ehlo " + helloHost());
    // Only a server that answered EHLO can have offered an extension.
    eightBitMime_ = false;
    if (replyAndText(flags, 30, ehloText) == 250) {
        eightBitMime_ = EhloOffers(ehloText, u"8BITMIME");
    } else {
        command("Helo " + helloHost());
        reply(flags, 30);
    }
    if (flags.LastResult == 250 && CredentialsPresent && !ClearCredentialsAllowed(tcp_.Socket().peerAddress())) {
        // Sending the message unauthenticated instead would hide the fault
        // until the relay refuses it; the operator must see why.
        logDetail(ClearCredentialsRefusedLine(host, ehloText));
    } else if (flags.LastResult == 250) {
        if (CredentialsPresent)
            authenticate(flags, ehloText.toLower());
        // The mail is accepted only when every packet was: a packet refused
        // for now would otherwise be hidden by the next one's "250".
        const int count = message.Packets.size();
        bool everyPacket = count > 0;
        for (int index = 1; index <= count; ++index) {
            flags.MessageAccepted = false;
            everyPacketBefore_ = everyPacket;
            const bool goOn = sendPacket(message, index, flags);
            everyPacket = everyPacket && flags.MessageAccepted;
            if (!goOn)
                break;
        }
        flags.MessageAccepted = everyPacket;
    }
    logDetail("Closing connection");
    command("Quit");
    if (dataReplyOwed_)
        lateDataReply(flags);
    reply(flags, QuitWaitSeconds);
    tcp_.Close();
}

void SmtpDialogue::lateDataReply(MailFlags& flags)
{
    // Replies come in the order of their commands: the first one after the
    // end of data is its answer, whenever it comes within QUIT's wait. A 250
    // there is the relay's acceptance of the page, and treated as QUIT's it
    // would count the attempt failed and have the page sent again.
    dataReplyOwed_ = false;
    const qint32 code = reply(flags, QuitWaitSeconds);
    if (code == 250) {
        if (owedIsDelivery_) {
            flags.MessageAccepted = true;
            if (Accepted)
                Accepted();
        }
        logDetail("Message sent");
    } else if (code >= 500) {
        flags.PermanentFailure = true;
        flags.MessageAccepted = false;
    }
}
