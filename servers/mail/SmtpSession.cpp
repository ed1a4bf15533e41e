/*
 * Runs the server side of one SMTP session as a state machine that a caller feeds with lines and
 * read failures, while replies, a close flag and a delay collect in an Out for that caller. Line
 * hands each input to the step that mode_ names: a command, an answer within AUTH or a line of
 * message data. For the mail itself state_ keeps the order: 1 takes MAIL, 2 has a sender, 3 has at
 * least one recipient and allows DATA. The envelope in env_ fills along that path, the body goes
 * to a work file, and endOfData files the message and sets the session back to 1. A login and a
 * block-list finding outlive that reset, so they hold for later messages of the same session.
 */
#include "servers/mail/SmtpSession.h"

#include "connector/mail/MailEncoding.h"
#include "servers/common/ServerLog.h"
#include "servers/mail/MailCommands.h"
#include "servers/mail/MailFilters.h"
#include "servers/mail/MailSettings.h"
#include "servers/mail/Mailboxes.h"
#include "shared/text/Cp1252.h"
#include "shared/text/ZlText.h"

#include <QDateTime>

#include <unistd.h>

namespace {

// A command's place in this list is the number that command() switches on, so HELO is 1 and AUTH
// is 10. A new verb belongs at the end; one put in between would shift the later cases. XXXX holds
// place 0, which has no case and so ends in the 500 reply.
const char* const Commands = "XXXX,HELO,QUIT,MAIL,RCPT,DATA,NOOP,RSET,EHLO,HELP,AUTH,";

int commandIndex(const QString& line) { return MailCommands::CommandIndex(Commands, line); }

// The Windows packed file date-time of now, as the challenge carries it.
quint32 packedNow()
{
    // Years count from 1980 and seconds in steps of two, so 13:45:31 packs 15 as its seconds and
    // two calls within such a step give the same number. The qMax keeps a clock set before 1980
    // from wrapping the unsigned year.
    const QDateTime n = QDateTime::currentDateTime();
    const QDate d = n.date();
    const QTime t = n.time();
    return (quint32(qMax(0, d.year() - 1980)) << 25) | (quint32(d.month()) << 21) | (quint32(d.day()) << 16) |
           (quint32(t.hour()) << 11) | (quint32(t.minute()) << 5) | quint32(t.second() / 2);
}

// Gives the verb part for comparing: "MAIL FROM:<A@B>" becomes "MAIL FROM", and a blank before the
// colon is trimmed away. Without a colon the whole line comes back. The caller passes upper case,
// which makes the comparison case-blind.
QString keyBefore(const QString& upperLine)
{
    return upperLine.section(QLatin1Char(':'), 0, 0).trimmed();
}

// The text after the first ":" as the client sent it.
QString rawAfterColon(const QString& line)
{
    const qsizetype p = line.indexOf(QLatin1Char(':'));
    return p < 0 ? QString() : line.mid(p + 1).trimmed();
}

// The form that is stored and echoed, passed through HeaderSafe because the client chose the text.
// A check that must see the characters as sent uses rawAfterColon instead.
QString afterColon(const QString& line)
{
    return MailFiles::HeaderSafe(rawAfterColon(line)).trimmed();
}

// The bytes a client's Base64 response stands for.
QByteArray base64Bytes(const QByteArray& response)
{
    // The decoder returns text, so the text is turned back into bytes through Windows-1252. Only
    // then can credential() judge whether those bytes are UTF-8.
    return Cp1252::fromUnicode(MailEncoding::DecodeBase64(QString::fromLatin1(response)));
}

// A user name or password of AUTH as text, by the rule the POP3 login reads
// its USER and PASS with (UTF-8 when the bytes are valid UTF-8, else
// Windows-1252): the same bytes name the same mailbox, and open it with the
// same password, on either road.
QString credential(const QByteArray& bytes)
{
    return Cp1252::decodeOutside(bytes);
}

}  // namespace

// The filter lists taken here serve the whole session, while the settings are fetched again with
// each command.
SmtpSession::SmtpSession(const QString& peerIp, TLog& log, TLog& spam)
    : s_(MailSettingsStore::Current()), lists_(MailFilters::Current()), log_(log), spam_(spam)
{
    env_.PeerIp = peerIp;
}

SmtpSession::~SmtpSession() = default;

// The text is encoded with the session's code page, so an address echoed to the client goes out in
// the encoding its commands are read with. Replies append in order; a following Goodbye adds its
// 221 after them.
void SmtpSession::reply(Out& out, const QString& text)
{
    out.replies.append(env_.CodePage.encode(text));
    log_.Add(QStringLiteral("detail"), QStringLiteral("> ") + text);
}

void SmtpSession::Greet(Out& out)
{
    out.replies.append(("220 " + s_->ServerDomain + QStringLiteral(" Zephlink ESMTP Server Ready")).toLatin1());
    log_.Add(QStringLiteral("detail"), QStringLiteral("> 220 ") + s_->ServerDomain +
                                           QStringLiteral(" Zephlink SMTP Server Ready"));
}

void SmtpSession::Refuse(Out& out)
{
    reply(out, QStringLiteral("450 Too Many Active SMTP Sessions. Please Try Again Later"));
    Goodbye(out);
}

void SmtpSession::ShuttingDown(Out& out)
{
    dropData();
    // RFC 5321's reply for a service that must close the channel: a client
    // keeps the mail and tries again, where a 221 would pass for delivery.
    reply(out, QStringLiteral("421 ") + s_->ServerDomain + QStringLiteral(" Zephlink SMTP Server Shutting Down"));
    out.close = true;
}

void SmtpSession::Goodbye(Out& out)
{
    reply(out, QStringLiteral("221 Zephlink SMTP Server Disconnected"));
    out.close = true;
}

// SMTP_Timeout rules the wait for a command. Within message data or an AUTH exchange the wait is
// 60 seconds, whatever the setting.
int SmtpSession::NextTimeoutMs() const
{
    return mode_ == Mode::Command ? s_->SMTP_Timeout : 60000;
}

// Leaves the login, the spam finding and checked_ as they are. State 1 is set even when no HELO
// came before, so RSET alone opens the way to MAIL.
void SmtpSession::resetEnvelope()
{
    state_ = 1;
    env_.Sender.clear();
    env_.Recipients.clear();
}

// Ends the session on each path, but what the client hears and what becomes of a half-received
// message depend on the mode the failure struck in.
void SmtpSession::ReadFailed(ReadFailure why, const QByteArray& partial, bool stopping, Out& out)
{
    switch (mode_) {
    case Mode::Data:
        if (why == ReadFailure::Closed) {
            // Nobody is left to answer, and a cut mail is no whole one.
            dropData();
            out.close = true;
        } else if (stopping) {
            // Tested before the accept-on-timeout setting, so a stopping server never files a
            // partial message as if it were complete.
            ShuttingDown(out);
        } else if (s_->SMTP_Accept_Data_On_Timeout && why != ReadFailure::TooLong) {
            // With this setting a message whose final dot never came is filed as it stands. A line
            // that was too long is excepted and ends in the 552. The close flag is set here
            // because endOfData by itself leaves the session open for further commands.
            endOfData(out);
            out.close = true;
        } else {
            abortData(out);
        }
        return;
    case Mode::AuthLoginUser:
    case Mode::AuthLoginPass:
    case Mode::AuthCram:
        mode_ = Mode::Command;
        reply(out, QStringLiteral("501 Authentication aborted"));
        Goodbye(out);
        return;
    case Mode::Command:
        break;
    }
    // A client that hung up between commands gets no reply and leaves no trace of a timeout in the
    // log. If part of a line had arrived, the path below runs even for a closed connection, so
    // that the fragment is logged.
    if (why == ReadFailure::Closed && partial.isEmpty()) {
        out.close = true;
        return;
    }
    reply(out, QStringLiteral("421 Session Has Timed Out"));
    if (!partial.isEmpty())
        log_.Add(QStringLiteral("detail"), QStringLiteral("Partial data received: ") + QString::fromLatin1(partial.left(200)));
    Goodbye(out);
}

// The answers within AUTH are handled here and not in command(), so they are neither logged nor
// taken for commands. The settings also stay the same through an AUTH exchange and through message
// data, since command() alone refreshes them.
void SmtpSession::Line(const QByteArray& line, Out& out)
{
    switch (mode_) {
    case Mode::Data:
        dataLine(line, out);
        return;
    case Mode::AuthLoginUser: {
        // A lone "*" is the client's way to cancel AUTH, and an empty line is treated the same.
        // Neither counts as a failed login, because authResult is not called.
        if (line.trimmed() == "*" || line.trimmed().isEmpty()) {
            mode_ = Mode::Command;
            reply(out, QStringLiteral("501 Authentication aborted"));
            return;
        }
        authUser_ = credential(base64Bytes(line.trimmed()));
        mode_ = Mode::AuthLoginPass;
        reply(out, QStringLiteral("334 ") + MailEncoding::EncodeBase64(QStringLiteral("Password:")));
        return;
    }
    case Mode::AuthLoginPass: {
        // Set back before anything is judged, so every exit below leaves the session ready for a
        // command.
        mode_ = Mode::Command;
        if (line.trimmed() == "*" || line.trimmed().isEmpty()) {
            reply(out, QStringLiteral("501 Authentication aborted"));
            return;
        }
        const QString password = credential(base64Bytes(line.trimmed()));
        QString passedOver;
        // The user name is lowered so that its case does not matter; the password is compared as
        // typed.
        const bool matches = Mailboxes::MailboxPasswordMatches(s_->MailBoxesDir(), authUser_.toLower(), password, &passedOver);
        logPassedOver(passedOver);
        authResult(matches, out);
        return;
    }
    case Mode::AuthCram: {
        mode_ = Mode::Command;
        if (line.trimmed().isEmpty()) {
            reply(out, QStringLiteral("501 Authentication aborted"));
            return;
        }
        // The answer is the user name, a blank and a hex digest. Lowering the whole text makes
        // both case-blind: "Bob 9AF3" gives the user "bob" and the digest "9af3".
        const QString decoded = credential(base64Bytes(line.trimmed())).toLower();
        const QString user = decoded.section(QLatin1Char(' '), 0, 0);
        const QString digest = decoded.section(QLatin1Char(' '), 1);
        QString passedOver;
        const auto stored = Mailboxes::MailboxPassword(s_->MailBoxesDir(), user, &passedOver);
        logPassedOver(passedOver);
        // Keyed by the password's bytes as the client typed it: UTF-8 or
        // its single-byte code page, as LOGIN and PLAIN read it.
        bool matches = false;
        // SameSecret stands left of the "||" so that it runs for each digest even after a match,
        // and the time taken does not tell which one fitted. Without a stored password, matches
        // stays false and the client gets the same 535 as for a wrong one.
        if (stored)
            for (const QString& expected : MailEncoding::CramMd5Digests(*stored, cramChallenge_))
                matches = Mailboxes::SameSecret(expected, digest) || matches;
        authResult(matches, out);
        return;
    }
    case Mode::Command:
        command(line, out);
        return;
    }
}

void SmtpSession::command(const QByteArray& raw, Out& out)
{
    // Fetched anew so that changed settings take hold at the next command without a reconnect.
    s_ = MailSettingsStore::Current();
    // An address is outside text: a client types a mailbox's name in UTF-8
    // or in its single-byte code page, and either names the same mailbox.
    const QString line = env_.CodePage.decode(raw);
    const int index = commandIndex(line);
    // The third word of an AUTH line can be the client's initial response, which may hold the
    // password in Base64. "AUTH PLAIN AGJvYgBwdw==" is therefore logged as "AUTH PLAIN".
    if (index == 10) {
        // Only the command and its mechanism reach the log.
        const QStringList words = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        log_.Add(QStringLiteral("detail"), QStringLiteral("< ") + words.mid(0, 2).join(QLatin1Char(' ')));
    } else {
        log_.Add(QStringLiteral("detail"), QStringLiteral("< ") + ZlText::CutForLog(line, ZlText::TraceCut));
    }
    switch (index) {
    case 1:
    case 8:
        helo(line, index == 8, out);
        return;
    case 2:
        Goodbye(out);
        return;
    case 3:
        mail(line, out);
        return;
    case 4:
        rcpt(line, out);
        return;
    case 5:
        data(out);
        return;
    case 6:
        reply(out, QStringLiteral("250 OK"));
        return;
    case 7:
        resetEnvelope();
        reply(out, QStringLiteral("250 OK"));
        return;
    case 9:
        for (const char* l : {"214-Zephlink Mail Server", "214-The following commands are supported:",
                              "214-HELO EHLO MAIL RCPT DATA NOOP RSET HELP QUIT", "214 End of HELP info"})
            reply(out, QLatin1String(l));
        return;
    case 10:
        auth(line, out);
        return;
    default:
        reply(out, QStringLiteral("500 Invalid Command"));
    }
}

// On false the 550 and the 221 are already in out and the session is closing, so the caller must
// return without a reply of its own. HELO and EHLO run the check each time; MAIL runs it only
// while checked_ is still unset.
bool SmtpSession::blockChecks(const QString& heloName, Out& out)
{
    checked_ = true;
    if (MailFilters::IsBlockedIp(env_.PeerIp, *lists_)) {
        reply(out, QStringLiteral("550 Connection refused for ") + MailFiles::HeaderSafe(heloName) +
                       QStringLiteral(" (") + env_.PeerIp + QLatin1Char(')'));
        Goodbye(out);
        return false;
    }
    return true;
}

void SmtpSession::helo(const QString& line, bool ehlo, Out& out)
{
    if (state_ != 0 && state_ != 1) {
        reply(out, ehlo ? QStringLiteral("500 The EHLO Command Is Not Valid Now")
                        : QStringLiteral("500 The HELO Command Is Not Valid Now"));
        return;
    }
    const QString trimmed = line.trimmed();
    // The name starts after the four-letter verb and one blank, so "HELO mail.example.org" gives
    // "mail.example.org". A bare "HELO" is accepted with an empty name.
    const QString name = trimmed.size() > 4 ? line.mid(5).trimmed() : QString();
    if (!blockChecks(name, out))
        return;
    reply(out, (ehlo ? QStringLiteral("250-") : QStringLiteral("250 ")) + s_->ServerDomain +
                   QStringLiteral(" welcomes ") + MailFiles::HeaderSafe(name) + QStringLiteral(" (") + env_.PeerIp +
                   QLatin1Char(')'));
    // A finding only marks the session here; the client is not refused. Once marked, a repeated
    // HELO does not ask or log again, while a client without a finding is looked up each time.
    if (!env_.SpamListed) {
        const QString finding = MailFilters::CheckDnsBlockList(env_.PeerIp, *s_);
        if (!finding.isEmpty()) {
            spam_.Add(QStringLiteral("general"), finding);
            log_.Add(QStringLiteral("detail"), QStringLiteral("*** SPAMMER ***  ") + finding);
            env_.SpamListed = true;
            env_.SpamFinding = finding;
        }
    }
    // A dash after the code says that more lines follow. The EHLO greeting above therefore starts
    // with "250-", and "250 HELP" must stay the last line, or the client would wait for more.
    if (ehlo) {
        if (s_->SmtpAuthOffered())
            reply(out, QStringLiteral("250-AUTH CRAM-MD5 LOGIN PLAIN"));
        reply(out, QStringLiteral("250 HELP"));
    }
    state_ = 1;
}

void SmtpSession::mail(const QString& line, Out& out)
{
    if (keyBefore(line.toUpper()) != QLatin1String("MAIL FROM")) {
        reply(out, QStringLiteral("500 Invalid Command"));
        return;
    }
    // Only state 1 will do, so a second MAIL is refused until RSET or the end of a message clears
    // the first sender.
    if (state_ != 1) {
        reply(out, QStringLiteral("500 The MAIL Command Is Not Valid Now"));
        return;
    }
    // A session that skipped HELO by RSET still meets the client checks.
    if (!checked_ && !blockChecks(QString(), out))
        return;
    env_.Sender = afterColon(line);
    reply(out, QStringLiteral("250 Sender ") + env_.Sender + QStringLiteral(" Accepted"));
    state_ = 2;
}

void SmtpSession::rcpt(const QString& line, Out& out)
{
    if (keyBefore(line.toUpper()) != QLatin1String("RCPT TO")) {
        reply(out, QStringLiteral("500 Invalid Command"));
        return;
    }
    if (state_ != 2 && state_ != 3) {
        reply(out, QStringLiteral("500 The RCPT Command Is Not Valid Now"));
        return;
    }
    // "RCPT TO:" is eight characters long, so a shorter line than nine has nothing after the
    // colon.
    if (line.trimmed().size() < 9) {
        reply(out, QStringLiteral("550 No Recipient Was Provided"));
        return;
    }
    const QString recipient = afterColon(line);
    const QString verdict = MailFiles::CheckRecipient(env_, recipient, *s_, *lists_);
    // Any verdict but "OK" is itself the reply text, and it ends the session. A name that fits no
    // mailbox, further down, costs just that recipient, and the client may go on with others.
    if (verdict != QLatin1String("OK")) {
        reply(out, verdict);
        Goodbye(out);
        return;
    }
    // Judged as sent: a NUL or CR, which the echo shows as a blank, is no
    // letter of a mailbox name.
    if (!MailFiles::NamesPossibleMailbox(rawAfterColon(line), *s_, *lists_)) {
        // Said now, while the sender can still hear it: such a copy would be
        // dropped after the 250.
        reply(out, QStringLiteral("550 Recipient ") + recipient + QStringLiteral(" Names No Mailbox"));
        return;
    }
    if (isRecipient(recipient)) {
        // One address is one recipient: no second count, no second file.
        state_ = 3;
        reply(out, QStringLiteral("250 Recipient ") + recipient + QStringLiteral(" Accepted"));
        return;
    }
    // This comes after the duplicate test, so a repeated address is still accepted when the list
    // is full. The recipients taken so far and the state stay, and the client can go on to DATA
    // with them.
    if (env_.Recipients.size() > 500) {
        reply(out, QStringLiteral("522 Too Many Recipients"));
        return;
    }
    env_.Recipients.append(recipient);
    state_ = 3;
    reply(out, QStringLiteral("250 Recipient ") + recipient + QStringLiteral(" Accepted"));
}

bool SmtpSession::isRecipient(const QString& recipient) const
{
    const QString a = MailFiles::CleanAddress(recipient);
    for (const QString& r : env_.Recipients)
        if (MailFiles::CleanAddress(r).compare(a, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

void SmtpSession::logPassedOver(const QString& line)
{
    // The client hears one refusal for every cause; the operator reads why.
    if (!line.isEmpty())
        log_.Add(QStringLiteral("general"), QStringLiteral("- AUTH refused for a password file: ") + line);
}

// Failures add up over the whole session and across the mechanisms, and nothing here sets the
// count back. The failure that reaches MaxAuthFailures still gets its 535, with the 221 behind it.
void SmtpSession::authResult(bool ok, Out& out)
{
    if (ok) {
        env_.Authenticated = true;
        reply(out, QStringLiteral("235 Authentication successful"));
        return;
    }
    out.delayMs = AuthFailureDelayMs.load();
    reply(out, QStringLiteral("535 Authentication failed"));
    if (++authFailures_ >= MaxAuthFailures) {
        log_.Add(QStringLiteral("general"), QStringLiteral("- Connection closed after ") +
                                                QString::number(authFailures_) +
                                                QStringLiteral(" failed logins from ") + env_.PeerIp);
        Goodbye(out);
    }
}

void SmtpSession::auth(const QString& line, Out& out)
{
    // A login is taken only between messages, so the sender and recipients of one envelope are not
    // judged partly before it and partly after it.
    if (state_ != 1) {
        reply(out, QStringLiteral("500 The AUTH Command Is Not Valid Now"));
        return;
    }
    if (env_.Authenticated) {
        reply(out, QStringLiteral("503 Already Authenticated"));
        return;
    }
    const QString trimmed = line.trimmed();
    const QStringList words = trimmed.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // "AUTH LOGIN" and "AUTH PLAIN" are ten characters, the shortest forms known here. Anything
    // shorter becomes "none" and falls through to the 504.
    const QString mech = trimmed.size() < 10 ? QStringLiteral("none") : words.value(1).toLower();
    const QString initial = words.value(2);
    if (mech == QLatin1String("cram-md5")) {
        // The challenge is kept in the member because the digest in the client's next line is
        // computed over exactly this text.
        cramChallenge_ = QStringLiteral("<%1.%2@%3>").arg(::getpid()).arg(packedNow()).arg(s_->ServerDomain);
        mode_ = Mode::AuthCram;
        reply(out, QStringLiteral("334 ") + MailEncoding::EncodeBase64(cramChallenge_));
    } else if (mech == QLatin1String("login")) {
        if (!initial.isEmpty()) {
            // The client's initial response is the user name (RFC 4954).
            mode_ = Mode::AuthLoginUser;
            // The response is handled as if it had come on a line of its own. The mode must be set
            // first, since Line picks its step by it; the reply is then the password prompt.
            Line(initial.toLatin1(), out);
            return;
        }
        mode_ = Mode::AuthLoginUser;
        reply(out, QStringLiteral("334 ") + MailEncoding::EncodeBase64(QStringLiteral("Username:")));
    } else if (mech == QLatin1String("plain")) {
        // The NULs are split off as bytes: the name and the password are
        // each read by themselves, as a client may type one in either code page.
        const QByteArray decoded = base64Bytes(line.mid(11).trimmed().toLatin1());
        // PLAIN carries an identity, a NUL, the user name, a NUL and the password; the identity is
        // not used. For the bytes NUL "bob" NUL "pw", first is 0 and second is 4, which gives
        // "bob" and "pw". A missing NUL or an empty password counts as a failed login, with its
        // delay.
        const qsizetype first = decoded.indexOf('\0');
        const qsizetype second = first < 0 ? -1 : decoded.indexOf('\0', first + 1);
        if (first < 0 || first == decoded.size() - 1 || second < 0 || second == decoded.size() - 1) {
            authResult(false, out);
            return;
        }
        const QString user = credential(decoded.mid(first + 1, second - first - 1));
        const QString password = credential(decoded.mid(second + 1));
        QString passedOver;
        const bool matches = Mailboxes::MailboxPasswordMatches(s_->MailBoxesDir(), user.toLower(), password, &passedOver);
        logPassedOver(passedOver);
        authResult(matches, out);
    } else {
        reply(out, QStringLiteral("504 Unrecognized authentication type"));
    }
}

void SmtpSession::data(Out& out)
{
    if (state_ != 3) {
        reply(out, QStringLiteral("500 The DATA Command Is Not Valid Now"));
        return;
    }
    // The work file is made inside MailIn as the folder rule finds it now:
    // a folder loosened since the start takes no mail, and the client hears
    // that it may try again.
    if (!work_.Create(s_->MailInDir()) || !work_.Write(MailFiles::WorkFileHeader(env_, *s_))) {
        // Nothing of the message has been sent yet, so the client can be refused before the 354.
        // The envelope is cleared too, and a new try has to begin with MAIL.
        log_.Add(QStringLiteral("general"), QStringLiteral("- Message not taken: ") + work_.Why());
        work_.Remove();
        reply(out, QStringLiteral("451 Requested action aborted: local error in processing"));
        resetEnvelope();
        return;
    }
    reply(out, QStringLiteral("354 Ready For Message - End With <CRLF>.<CRLF>"));
    if (!s_->SMTP_Full_Logging)
        log_.Add(QStringLiteral("detail"), QStringLiteral("< ..."));
    // From here on lines go to dataLine. The header filter, the attachment scan and both counters
    // start afresh, because one session can carry several messages.
    mode_ = Mode::Data;
    xts_.Reset();
    exe_ = MailFiles::ExeScan();
    dataBytes_ = 0;
    dataLines_ = 0;
}

void SmtpSession::dataLine(const QByteArray& raw, Out& out)
{
    if (s_->SMTP_Full_Logging)
        log_.Add(QStringLiteral("detail"), QString::fromLatin1(raw));
    if (s_->Drop_Msgs_With_Exes == 1)
        exe_.Line(raw);
    // Tested on the raw line, before a leading dot is taken off. A text line of one dot arrives as
    // ".." and so cannot end the message.
    if (raw == ".") {
        endOfData(out);
        return;
    }
    // The sender doubles a leading dot, and one is removed here: "..end" becomes ".end". The line
    // end was already taken off, so 2 is added for it and this line counts as 6 bytes.
    const QByteArray line = raw.size() >= 2 && raw.startsWith('.') ? raw.mid(1) : raw;
    dataBytes_ += line.size() + 2;
    // Counted before the header filter, so lines that are dropped from the file still use up both
    // limits.
    if (++dataLines_ >= MaxDataLines || dataBytes_ > MaxMessageBytes) {
        abortData(out);
        return;
    }
    if (!xts_.Keep(line))
        return;
    if (!work_.Write(line + "\r\n")) {
        if (s_->SMTP_Accept_Data_On_Timeout)
            endOfData(out);
        else
            abortData(out);
    }
}

// Also reached without a final dot, when the settings accept mail on a timeout or a failed write.
// The flush comes before FileMessage, which reads the message through the work file's descriptor.
void SmtpSession::endOfData(Out& out)
{
    mode_ = Mode::Command;
    const bool flushed = work_.Flush();
    if (xts_.Dropped() > 0)
        log_.Add(QStringLiteral("detail"),
                 QStringLiteral("- Outside X-TS header lines dropped: ") + QString::number(xts_.Dropped()));
    if (!flushed)
        log_.Add(QStringLiteral("general"), QStringLiteral("- Message not taken: ") + work_.Why());
    const QString verdict = flushed ? MailFiles::FileMessage(env_, work_.Fd(), exe_.Found(), *s_, *lists_, log_, spam_)
                                    : QStringLiteral("451 Requested action aborted: local error in processing");
    // Removed only after FileMessage is done with the descriptor. The envelope is likewise cleared
    // last, since the filing needs its sender and recipients.
    work_.Remove();
    reply(out, verdict);
    resetEnvelope();
}

// The envelope is left as it is, which does no harm because each caller goes on to close the
// session.
void SmtpSession::dropData()
{
    mode_ = Mode::Command;
    work_.Remove();
}

// Closing is part of the refusal: the client may still be sending its message, and in command mode
// the remaining lines would be read as commands.
void SmtpSession::abortData(Out& out)
{
    dropData();
    reply(out, QStringLiteral("552 End Of Message Data Not Found"));
    Goodbye(out);
}
