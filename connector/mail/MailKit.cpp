#include "connector/mail/MailKit.h"
#include "shared/net/TlsTrust.h"

#include "connector/mail/MailEncoding.h"
#include "connector/mail/MailHeaders.h"
#include "connector/mail/NtlmExchange.h"
#include "shared/text/ZlText.h"
#include "shared/text/mdlZLCommonDates.h"
#include "shared/process/DataWait.h"
#include "shared/process/mdlZLCommonProcess.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QMessageAuthenticationCode>
#include <QRegularExpression>
#include <QSslConfiguration>

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

namespace {

const QByteArray CrLf = "\r\n";
// QUIT's reply wait; an answer to the data owed past its own wait gets as
// long again.
constexpr qint32 QuitWaitSeconds = 5;

QByteArray base64Utf8(const QString& text) { return text.toUtf8().toBase64(); }

bool isAscii(const QByteArray& bytes)
{
    for (const char c : bytes)
        if (static_cast<unsigned char>(c) > 127)
            return false;
    return true;
}

QByteArray headerText(const QString& text) { return MailEncoding::HeaderText(text).toUtf8(); }

QByteArray mailbox(const QString& name, const QString& address)
{
    const QByteArray addr = MailHeaderValue(address).toUtf8();
    if (name.trimmed().isEmpty())
        return addr;
    return MailEncoding::DisplayName(name, true).toUtf8() + " <" + addr + ">";
}

QByteArray crlfLines(const QByteArray& text)
{
    QByteArray out;
    out.reserve(text.size() + 16);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text.at(i);
        if (c == '\r') {
            out += CrLf;
            if (i + 1 < text.size() && text.at(i + 1) == '\n')
                ++i;
        } else if (c == '\n') {
            out += CrLf;
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace

MailKit::MailKit() = default;

MailKit::~MailKit()
{
    const std::lock_guard l(socketLock_);
    socket_.reset();
}

void MailKit::Interrupt()
{
    const std::lock_guard l(socketLock_);
    interruptLocked();
}

bool MailKit::InterruptUnlessHeld()
{
    const std::lock_guard l(socketLock_);
    if (dataEndOut_)
        return false;
    interruptLocked();
    return true;
}

bool MailKit::HoldForDataAnswer()
{
    const std::lock_guard l(socketLock_);
    if (interrupted_.load())
        return false;
    dataEndOut_ = true;
    return true;
}

void MailKit::DataAnswerIn()
{
    const std::lock_guard l(socketLock_);
    dataEndOut_ = false;
}

bool MailKit::DataEndOut()
{
    const std::lock_guard l(socketLock_);
    return dataEndOut_;
}

void MailKit::interruptLocked()
{
    interrupted_.store(true);
    // Queued to the socket's own thread, where alone it may be touched; a
    // socket freed before then takes the call with it.
    if (QSslSocket* s = socket_.get())
        QMetaObject::invokeMethod(s, [s] {
            s->abort();
            DataWait::Wake();
        }, Qt::QueuedConnection);
}

bool MailKit::TlsProtocolFor(const QString& version, QSsl::SslProtocol& protocol)
{
    const QString v = version.trimmed().toUpper();
    if (v == QLatin1String("TLS1.2")) {
        protocol = QSsl::TlsV1_2;
        return true;
    }
    if (v == QLatin1String("TLS1.3")) {
        protocol = QSsl::TlsV1_3;
        return true;
    }
    protocol = QSsl::SecureProtocols;
    return false;
}

bool MailKit::secretsGoOut() const
{
    return !SmtpUsername.isEmpty() || !SmtpPassword.isEmpty() || !OAuth2AccessToken.isEmpty();
}

void MailKit::note(const QString& text) { SessionLog += "-- " + text + "\n"; }

void MailKit::fail()
{
    if (socket_)
        socket_->abort();
}

bool MailKit::IsSmtpConnected() const
{
    return socket_ && socket_->state() == QAbstractSocket::ConnectedState;
}

bool MailKit::waitFor(const std::function<bool()>& done, qint32 ms, const std::function<bool()>& stopping)
{
    // The shared data wait, woken by the socket; a socket that has gone can
    // bring nothing more, so the wait ends with it.
    DataWait::For(WaitClock::Real(), ms, [&] {
        return done() || !socket_ || socket_->state() == QAbstractSocket::UnconnectedState;
    }, [&] { return interrupted_.load() || DataWait::ProgramStopping() || (stopping && stopping()); });
    return done();
}

qint32 MailKit::ReadReply(const ServerReply::LineRule& rule, qint32 timeoutMs, const LineTaken& taken,
                          const std::function<bool()>& stopping)
{
    // The command goes out in one write now, not at the loop's next turn.
    if (IsSmtpConnected() && socket_->bytesToWrite() > 0)
        socket_->flush();
    // The reader holds the text as it came, a character for each byte; a
    // line goes back to its bytes when it is handed on.
    ServerReply::ReplyReader reader(rule);
    const auto hand = [&](QStringView line) {
        if (taken)
            taken(line.toLatin1());
    };
    reader.Append(QString::fromLatin1(pending_));
    pending_.clear();
    const auto take = [&] {
        if (socket_)
            reader.Append(QString::fromLatin1(socket_->readAll()));
        return reader.Analyse(hand);
    };
    waitFor(take, timeoutMs, stopping);
    if (reader.over() != ServerReply::ReplyReader::Over::None) {
        // A peer past the reader's bounds (a line that never ends, a reply
        // that never does) is not answering: the reading stops there.
        note(reader.OverLine());
        fail();
        return 0;
    }
    if (!reader.FinalFound()) {
        pending_ = reader.Rest().toLatin1();
        return IsSmtpConnected() ? -1 : -2;
    }
    hand(reader.FinalLine());
    pending_ = reader.AfterFinal().toLatin1();
    return reader.Code();
}

ServerReply::LineVerdict MailKit::ReplyLine(QStringView line, bool ended)
{
    using ServerReply::LineKind;
    if (!ended)
        return {LineKind::Wait};
    const auto digit = [&](qsizetype i) {
        return line.size() > i && line.at(i).unicode() >= '0' && line.at(i).unicode() <= '9';
    };
    if (digit(0) && digit(1) && digit(2) && (line.size() < 4 || line.at(3) != u'-'))
        return {LineKind::Final, line.left(3).toInt()};
    return {LineKind::Continuation};
}

qint32 MailKit::readReply(QString* text, qint32 seconds)
{
    if (text)
        text->clear();
    const qint32 code = ReadReply(ReplyLine, seconds * 1000, [&](const QByteArray& line) {
        const QString shown = QString::fromUtf8(line).trimmed();
        SessionLog += "< " + ZlText::CutForLog(shown, ServerReply::LoggedReplyLength) + "\n";
        if (text)
            *text += QString::fromUtf8(line);
    });
    if (code == 0 && text)
        text->clear();
    LastSmtpStatus = code;
    return code;
}

void MailKit::sendLine(const QString& line, bool censored)
{
    SessionLog += "> " + (censored ? QStringLiteral("(CENSORED)") : line) + "\n";
    if (IsSmtpConnected())
        socket_->write(line.toUtf8() + CrLf);
}

qint32 MailKit::command(const QString& line, QString* text, bool censored)
{
    if (!IsSmtpConnected()) {
        LastSmtpStatus = -2;
        return -2;
    }
    sendLine(line, censored);
    return readReply(text, ReplyTimeout);
}

void MailKit::newSocket(bool verifyPeer, const QString& host)
{
    LastSmtpStatus = 0;
    pending_.clear();
    dataReplyOwed_ = false;
    {
        const std::lock_guard l(socketLock_);
        dataEndOut_ = false;
        socket_ = std::make_unique<QSslSocket>();
    }
    // A peer that floods while the kit is not reading (the session log is
    // copied out between commands) waits in its own network buffers.
    socket_->setReadBufferSize(ServerReply::MaxReplyLength);
    // Every change a wait of the kit looks for ends its idle.
    QObject::connect(socket_.get(), &QIODevice::readyRead, [] { DataWait::Wake(); });
    QObject::connect(socket_.get(), &QSslSocket::encrypted, [] { DataWait::Wake(); });
    QObject::connect(socket_.get(), &QAbstractSocket::stateChanged, [] { DataWait::Wake(); });
    QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
    if (!CaFile.isEmpty())
        conf.setCaCertificates(conf.caCertificates() + TlsTrust::CaCertificates(CaFile));
    QSsl::SslProtocol protocol;
    TlsProtocolFor(SslProtocol, protocol);
    conf.setProtocol(protocol);
    conf.setPeerVerifyMode(verifyPeer ? QSslSocket::VerifyPeer : QSslSocket::VerifyNone);
    socket_->setSslConfiguration(conf);
    socket_->setPeerVerifyName(host);
    QObject::connect(socket_.get(), &QSslSocket::sslErrors, [this](const QList<QSslError>& errors) {
        for (const QSslError& e : errors)
            note("TLS: " + e.errorString());
    });
}

bool MailKit::SmtpConnect()
{
    // Credentials or a token only go to a server whose certificate and
    // name check out; without them delivery stays opportunistic.
    newSocket(secretsGoOut(), SmtpHost);
    const bool tls = SmtpSsl || StartTls;
    if (!secretsGoOut() && tls)
        note("TLS peer not verified (no credentials are sent)");

    const qint32 connectMs = ConnectTimeout * 1000;
    if (SmtpSsl) {
        socket_->connectToHostEncrypted(SmtpHost, static_cast<quint16>(SmtpPort));
        if (!waitFor([this] { return socket_->isEncrypted(); }, connectMs)) {
            note("Unable to connect with TLS to " + SmtpHost);
            fail();
            return false;
        }
    } else {
        socket_->connectToHost(SmtpHost, static_cast<quint16>(SmtpPort));
        if (!waitFor([this] { return socket_->state() == QAbstractSocket::ConnectedState; }, connectMs)) {
            note("Unable to connect to " + SmtpHost);
            fail();
            return false;
        }
    }
    if (readReply(nullptr, ReplyTimeout) != 220) {
        fail();
        return false;
    }
    QString offered;
    Offers8BitMime = false;
    const bool extended = command("EHLO " + HeloHostname, &offered) == 250;
    if (!extended && command("HELO " + HeloHostname) != 250) {
        fail();
        return false;
    }
    // Only a server that answered EHLO can have offered an extension.
    Offers8BitMime = extended && EhloOffers(offered, u"8BITMIME");
    if (StartTls) {
        // Once asked for, TLS is required: nothing goes on in the clear.
        if (command("STARTTLS") != 220) {
            note("STARTTLS refused");
            fail();
            return false;
        }
        pending_.clear();
        socket_->startClientEncryption();
        if (!waitFor([this] { return socket_->isEncrypted(); }, connectMs)) {
            note("TLS negotiation failed");
            fail();
            return false;
        }
        if (command("EHLO " + HeloHostname, &offered) != 250) {
            fail();
            return false;
        }
        // What the server offered in the clear no longer holds.
        Offers8BitMime = EhloOffers(offered, u"8BITMIME");
    }
    if (secretsGoOut() && !tls && !ClearCredentialsAllowed(socket_->peerAddress())) {
        note(ClearCredentialsRefusedLine(SmtpHost, offered));
        fail();
        return false;
    }
    if (secretsGoOut() && !authenticate(offered)) {
        fail();
        return false;
    }
    return true;
}

bool MailKit::authenticate(const QString& offered)
{
    if (!OAuth2AccessToken.isEmpty()) {
        const QString sasl = "user=" + SmtpUsername + "\x01" + "auth=Bearer " + OAuth2AccessToken + "\x01\x01";
        qint32 code = command("AUTH XOAUTH2 " + QString::fromLatin1(base64Utf8(sasl)), nullptr, true);
        if (code == 334)
            code = command("", nullptr, false);  // the server's error note; its final reply follows
        return code == 235;
    }
    QString mechanism = SmtpAuthMethod.toUpper();
    if (mechanism.isEmpty()) {
        QStringList words;
        for (const QString& line : offered.split('\n')) {
            const QString l = line.trimmed().toUpper();
            if (l.size() > 4 && l.mid(4).startsWith(QLatin1String("AUTH")))
                words += l.mid(4).split(QRegularExpression("[ =]"), Qt::SkipEmptyParts);
        }
        for (const char* m : {"CRAM-MD5", "PLAIN", "LOGIN"})
            if (words.contains(QLatin1String(m))) {
                mechanism = m;
                break;
            }
    }
    if (mechanism == QLatin1String("CRAM-MD5")) {
        QString challenge;
        if (command("AUTH CRAM-MD5", &challenge) != 334)
            return false;
        const QByteArray decoded = QByteArray::fromBase64(challenge.trimmed().mid(4).toLatin1());
        const QByteArray digest =
            QMessageAuthenticationCode::hash(decoded, SmtpPassword.toUtf8(), QCryptographicHash::Md5).toHex();
        return command(QString::fromLatin1(base64Utf8(SmtpUsername + " " + QString::fromLatin1(digest))), nullptr,
                       true) == 235;
    }
    if (mechanism == QLatin1String("PLAIN"))
        return command("AUTH PLAIN " + QString::fromLatin1(base64Utf8(QChar(0) + SmtpUsername + QChar(0) + SmtpPassword)),
                       nullptr, true) == 235;
    if (mechanism == QLatin1String("LOGIN")) {
        if (command("AUTH LOGIN") != 334)
            return false;
        if (command(QString::fromLatin1(base64Utf8(SmtpUsername)), nullptr, true) != 334)
            return false;
        return command(QString::fromLatin1(base64Utf8(SmtpPassword)), nullptr, true) == 235;
    }
    if (mechanism == QLatin1String("NTLM"))
        return authenticateNtlm();
    if (!mechanism.isEmpty()) {
        note("Authentication mechanism not supported: " + mechanism);
        return false;
    }
    note("No authentication mechanism offered");
    return true;
}

bool MailKit::authenticateNtlm()
{
    // The negotiate message holds no secret: its line is logged as it is.
    const QString negotiate = QString::fromLatin1(Ntlm::NegotiateMessage().toBase64());
    QString reply;
    qint32 code = command("AUTH NTLM " + negotiate, &reply);
    if (code == 500 || code == 501) {
        // A server that takes no initial response: the bare command, its
        // "334", then the negotiate message on a line of its own.
        if (command("AUTH NTLM") != 334)
            return false;
        code = command(negotiate, &reply);
    }
    if (code != 334)
        return false;
    Ntlm::Challenge challenge;
    if (!Ntlm::ReadChallenge(QByteArray::fromBase64(reply.trimmed().mid(4).toLatin1()), challenge)) {
        note("NTLM challenge not readable");
        command("*");  // ends the exchange; the server answers it
        return false;
    }
    QString user, domain;
    Ntlm::SplitLogin(SmtpUsername, user, domain);
    const QByteArray answer = Ntlm::AuthenticateMessage(challenge, user, domain, SmtpPassword,
                                                        Ntlm::RandomClientChallenge(), Ntlm::FileTimeNow());
    if (answer.isEmpty()) {
        note("NTLM challenge too long to answer");
        command("*");
        return false;
    }
    return command(QString::fromLatin1(answer.toBase64()), nullptr, true) == 235;
}

bool MailKit::SmtpReset() { return command("RSET") == 250; }

bool MailKit::SendMime(const QString& from, const QString& to, const QByteArray& mime)
{
    if (!MailAddressAcceptable(from) || !MailAddressAcceptable(to)) {
        note("Invalid address");
        LastSmtpStatus = 0;
        return false;
    }
    // Declared, 8-bit text keeps its eighth bit on the way; a message for
    // a server without 8BITMIME was rendered 7-bit.
    const bool eightBit = Offers8BitMime && !isAscii(mime);
    if (command("MAIL FROM:<" + from + ">" + (eightBit ? QStringLiteral(" BODY=8BITMIME") : QString())) != 250)
        return false;
    const qint32 rcpt = command("RCPT TO:<" + to + ">");
    if (rcpt != 250 && rcpt != 251)
        return false;
    if (command("DATA") != 354)
        return false;
    QByteArray data = crlfLines(mime);
    // Dot-stuffing of the lines that start with ".".
    if (data.startsWith('.'))
        data.prepend('.');
    data.replace("\r\n.", "\r\n..");
    if (!data.endsWith(CrLf))
        data += CrLf;
    data += ".\r\n";
    note("message data, " + QString::number(mime.size()) + " bytes");
    if (!HoldForDataAnswer()) {
        LastSmtpStatus = -2;
        return false;
    }
    socket_->write(data);
    const qint32 code = readReply(nullptr, ReplyTimeout);
    // Nothing in the wait and the line still up: the answer is still owed,
    // and the next reply that comes is it (CloseSmtpConnection).
    dataReplyOwed_ = code == -1 && IsSmtpConnected();
    if (!dataReplyOwed_)
        DataAnswerIn();
    return code == 250;
}

qint32 MailKit::ReadOwedDataReply()
{
    if (!dataReplyOwed_)
        return LastSmtpStatus;
    const qint32 code = readReply(nullptr, QuitWaitSeconds);
    dataReplyOwed_ = code == -1 && IsSmtpConnected();
    if (!dataReplyOwed_)
        DataAnswerIn();
    return code;
}

void MailKit::CloseSmtpConnection()
{
    if (IsSmtpConnected()) {
        sendLine("QUIT");
        qint32 keep = LastSmtpStatus;
        if (dataReplyOwed_) {
            // Replies come in the order of their commands: the first one in
            // QUIT's wait answers the data, and a 250 there is the relay's
            // acceptance, never QUIT's reply.
            keep = ReadOwedDataReply();
            dataReplyOwed_ = false;
            DataAnswerIn();
            if (OwedDataReply)
                OwedDataReply(keep);
        }
        readReply(nullptr, QuitWaitSeconds);
        LastSmtpStatus = keep;
        if (socket_)
            socket_->disconnectFromHost();
        waitFor([this] { return socket_->state() == QAbstractSocket::UnconnectedState; }, 2000);
    }
    if (socket_)
        socket_->abort();
}

void MailKit::DropConnection()
{
    fail();
}

// ---- Message object -------------------------------------------------------------

void MailKitMessage::AddHeaderField(const QString& name, const QString& value)
{
    for (auto& h : Headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0) {
            h.second = value;
            return;
        }
    Headers.append({name, value});
}

QByteArray MailKitMessage::Render() const
{
    QByteArray out;
    // Every header line is folded: a relay refuses a line past 998
    // characters, and the whole page with it.
    const auto header = [&](const QString& name, const QByteArray& value) {
        out += MailEncoding::HeaderField(name, QString::fromUtf8(value)).toUtf8() + CrLf;
    };
    for (const auto& h : Headers)
        header(MailHeaderValue(h.first), headerText(h.second));
    header("MIME-Version", "1.0");
    header("Date", mdlZLCommon::Rfc822DateLocal().toUtf8());
    header("Message-ID", "<" + mdlZLCommon::UniqueName().toUtf8() + "@" + MailHeaderValue(MessageIdDomain).toUtf8() + ">");
    header("From", mailbox(FromName, FromAddress));
    if (!ReplyTo.isEmpty())
        header("Reply-To", MailHeaderValue(ReplyTo).toUtf8());
    header("To", mailbox(ToName, ToAddress));
    header("Subject", headerText(Subject));
    header("Content-Type", "text/plain; charset=utf-8");
    const QByteArray body = crlfLines(Body.toUtf8());
    // A line too long for a relay goes quoted-printable even when it was
    // not asked for: sent as it stands, the relay would refuse the page.
    // So does 8-bit text for a server that did not say it takes it, which
    // may strip the eighth bit or refuse the mail.
    if (QuotedPrintable || !MailEncoding::BodyLinesFit(body) || (!EightBitAllowed && !isAscii(body))) {
        header("Content-Transfer-Encoding", "quoted-printable");
        out += CrLf + MailEncoding::QPEncodeBytes(body).toLatin1();
    } else {
        header("Content-Transfer-Encoding", isAscii(body) ? "7bit" : "8bit");
        out += CrLf + body;
    }
    return out;
}

// ---- DKIM ---------------------------------------------------------------------------

QByteArray DkimRelaxedBody(const QByteArray& body)
{
    QList<QByteArray> lines = crlfLines(body).split('\n');
    QByteArray out;
    QList<QByteArray> canon;
    for (QByteArray line : lines) {
        if (line.endsWith('\r'))
            line.chop(1);
        QByteArray l;
        bool blank = false;
        for (const char c : line) {
            if (c == ' ' || c == '\t') {
                blank = true;
                continue;
            }
            if (blank)
                l += ' ';
            blank = false;
            l += c;
        }
        canon << l;
    }
    while (!canon.isEmpty() && canon.last().isEmpty())
        canon.removeLast();
    for (const QByteArray& l : canon)
        out += l + CrLf;
    return out;
}

QByteArray DkimRelaxedHeader(const QByteArray& name, const QByteArray& value)
{
    QByteArray v = value;
    v.replace("\r\n", "");
    QByteArray compact;
    bool blank = false;
    for (const char c : v) {
        if (c == ' ' || c == '\t') {
            blank = true;
            continue;
        }
        if (blank && !compact.isEmpty())
            compact += ' ';
        blank = false;
        compact += c;
    }
    return name.trimmed().toLower() + ":" + compact;
}

bool DkimSignMime(QByteArray& mime, const QString& domain, const QString& selector, const QByteArray& key)
{
    EVP_PKEY* pkey = nullptr;
    if (key.trimmed().startsWith("-----BEGIN")) {
        BIO* bio = BIO_new_mem_buf(key.constData(), static_cast<int>(key.size()));
        pkey = PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr);
        BIO_free(bio);
    } else if (!key.isEmpty()) {
        const unsigned char* p = reinterpret_cast<const unsigned char*>(key.constData());
        pkey = d2i_AutoPrivateKey(nullptr, &p, static_cast<long>(key.size()));
    }
    if (!pkey)
        return false;
    const std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> keyGuard(pkey, EVP_PKEY_free);

    const QByteArray text = crlfLines(mime);
    qsizetype split = text.indexOf("\r\n\r\n");
    const QByteArray head = split < 0 ? text : text.left(split + 2);
    const QByteArray body = split < 0 ? QByteArray() : text.mid(split + 4);

    // Header fields with their folded continuation lines.
    QList<QPair<QByteArray, QByteArray>> fields;
    for (const QByteArray& line : head.split('\n')) {
        QByteArray l = line;
        if (l.endsWith('\r'))
            l.chop(1);
        if (l.isEmpty())
            continue;
        if ((l.startsWith(' ') || l.startsWith('\t')) && !fields.isEmpty()) {
            fields.last().second += "\r\n" + l;
            continue;
        }
        const qsizetype colon = l.indexOf(':');
        if (colon > 0)
            fields.append({l.left(colon), l.mid(colon + 1)});
    }
    const QByteArrayList wanted{"from", "to", "subject", "date", "message-id", "mime-version", "content-type",
                                "content-transfer-encoding", "reply-to"};
    QByteArrayList signedNames;
    QByteArray signedHead;
    for (const QByteArray& w : wanted) {
        // The last instance of a field is the one a verifier takes first.
        for (qsizetype i = fields.size() - 1; i >= 0; --i)
            if (fields.at(i).first.trimmed().toLower() == w) {
                signedHead += DkimRelaxedHeader(fields.at(i).first, fields.at(i).second) + CrLf;
                signedNames << w;
                break;
            }
    }
    const QByteArray bh = QCryptographicHash::hash(DkimRelaxedBody(body), QCryptographicHash::Sha256).toBase64();
    const QByteArray tag = "v=1; a=rsa-sha256; c=relaxed/relaxed; d=" + MailHeaderValue(domain).toUtf8() +
                           "; s=" + MailHeaderValue(selector).toUtf8() +
                           "; t=" + QByteArray::number(QDateTime::currentSecsSinceEpoch()) +
                           "; h=" + signedNames.join(':') + "; bh=" + bh + "; b=";
    signedHead += DkimRelaxedHeader("DKIM-Signature", " " + tag);

    EVP_MD_CTX* md = EVP_MD_CTX_new();
    size_t length = 0;
    QByteArray signature;
    bool ok = md && EVP_DigestSignInit(md, nullptr, EVP_sha256(), nullptr, pkey) == 1 &&
              EVP_DigestSignUpdate(md, signedHead.constData(), signedHead.size()) == 1 &&
              EVP_DigestSignFinal(md, nullptr, &length) == 1;
    if (ok) {
        signature.resize(static_cast<qsizetype>(length));
        ok = EVP_DigestSignFinal(md, reinterpret_cast<unsigned char*>(signature.data()), &length) == 1;
        signature.resize(static_cast<qsizetype>(length));
    }
    EVP_MD_CTX_free(md);
    if (!ok)
        return false;
    // Folded at its blanks only: a verifier's relaxed form takes each fold
    // for the one blank that was signed.
    mime = MailEncoding::HeaderField("DKIM-Signature", QString::fromLatin1(tag + signature.toBase64())).toLatin1() +
           CrLf + text;
    return true;
}
