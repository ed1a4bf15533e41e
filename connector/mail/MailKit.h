// The connector's mail kit: an SMTP client over QSslSocket (TLS at once or STARTTLS, the peer
// checked whenever credentials go out, which without TLS go only to a loopback peer), AUTH by
// XOAUTH2, CRAM-MD5, PLAIN, LOGIN or NTLM (NTLMv2), RSET and the sending of a message; the
// message object that renders the MIME text; and DKIM signing (rsa-sha256, relaxed/relaxed).
// Failures show in results and LastSmtpStatus; nothing raises, and the session log never holds
// a secret.
#pragma once

#include "connector/mail/ReplyReader.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QSslSocket>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

class MailKit {
public:
    MailKit();
    ~MailKit();

    // Connection settings, read by SmtpConnect.
    qint32 ConnectTimeout = 30;  // seconds
    qint32 ReplyTimeout = 60;    // seconds per reply
    QString SmtpHost;
    qint32 SmtpPort = 25;
    QString HeloHostname;
    bool SmtpSsl = false;   // TLS from the first byte
    bool StartTls = false;  // STARTTLS after the greeting; required once asked for
    // "TLS1.2" or "TLS1.3"; anything else leaves Qt's secure protocols.
    QString SslProtocol;
    QString SmtpUsername;
    QString SmtpPassword;
    // "CRAM-MD5", "PLAIN", "LOGIN", "NTLM" or "" (the best of CRAM-MD5,
    // PLAIN and LOGIN offered). For NTLM a user name "DOMAIN\user" names
    // the account's domain.
    QString SmtpAuthMethod;
    QString OAuth2AccessToken;
    // Extra trusted certificates (PEM file), beside the system's.
    QString CaFile;

    // The TLS protocol for a SMTPTLSVersion text; false when the text names
    // none (the secure protocols are used then).
    static bool TlsProtocolFor(const QString& version, QSsl::SslProtocol& protocol);

    bool SmtpConnect();
    // After SmtpConnect: the server's EHLO reply (the one after STARTTLS)
    // offered 8BITMIME, so a message may carry 8-bit text.
    bool Offers8BitMime = false;
    bool SmtpReset();
    // A message that holds 8-bit bytes is declared with BODY=8BITMIME to a
    // server that offered it.
    bool SendMime(const QString& from, const QString& to, const QByteArray& mime);
    // The answer to the last SendMime's data did not come in its wait and
    // the line is still up: the relay still owes it.
    bool DataReplyOwed() const { return dataReplyOwed_; }
    // Waits once more, as long as QUIT's wait, for that owed answer and
    // gives its code as SendMime's wait would have (-1: still owed).
    qint32 ReadOwedDataReply();
    // Called by CloseSmtpConnection with that owed answer's code once it was
    // waited for in QUIT's wait (-1: it did not come there either).
    std::function<void(qint32 code)> OwedDataReply;
    // QUIT and its reply, read after the data's answer when that is owed.
    void CloseSmtpConnection();
    // Ends the connection at once without a word (no QUIT): for a dialogue
    // of the caller's own, which says QUIT itself when its end is orderly.
    void DropConnection();
    bool IsSmtpConnected() const;
    // Ends the kit's connection from another thread: a stopping server's,
    // whose worker waits on a peer that never answers. The socket is aborted
    // in its own thread at that thread's next turn of events, and from then
    // on every wait of the kit ends at once (a new connection's too), so the
    // worker's dialogue ends as on a lost line. Safe from any thread, while
    // the kit works or makes a new socket.
    void Interrupt();
    // The end of a message's data is out and its answer not yet read (the
    // kit's SendMime marks it itself; a dialogue of the caller's own calls
    // HoldForDataAnswer just before its "." goes out and DataAnswerIn once
    // the answer to it was read): the relay may have the mail, so a stop
    // waits for that answer instead of cutting the line under it.
    // HoldForDataAnswer is false when the kit was interrupted already: the
    // end must not go out then. InterruptUnlessHeld interrupts the kit as
    // Interrupt does unless its end of data is out (false then); taken
    // under one lock with HoldForDataAnswer, so an end of data goes out
    // either before the stop looked, and is waited for, or not at all.
    bool HoldForDataAnswer();
    void DataAnswerIn();
    bool DataEndOut();
    bool InterruptUnlessHeld();

    // A plain line mode for a dialogue of the caller's own (the mail
    // server's delivery): Open connects without reading anything, SendLine
    // writes one line and its CR LF, ReadLine gives one line (without its
    // LF and one CR) within timeoutMs, false on a time-out or a closed
    // connection (also one it closed for a line longer than MaxReadLine),
    // SendData writes bytes as they are. ConnectTimeout holds.
    bool Open(const QString& host, quint16 port);
    // The same over TLS from the first byte: the peer's chain (the system's
    // and CaFile's certificates) and its name must check out, since what
    // goes over such a line is meant to be a secret.
    bool OpenTls(const QString& host, quint16 port);
    bool SendLine(const QByteArray& line);
    bool ReadLine(QByteArray& line, qint32 timeoutMs);
    // One reply of a dialogue of the caller's own, read through the reply
    // reader's bounds by the caller's line rule within timeoutMs (the whole
    // reply's time): every line as it is taken, the final one too, goes to
    // taken with its line end. The final line's code; -1 when no final line
    // came in time or stopping said so, -2 when the connection is gone, 0
    // when the reply passed a bound (the connection is dropped and the
    // session log says which bound). What came after the final line is
    // kept for the next read.
    using LineTaken = std::function<void(const QByteArray& line)>;
    // The kit's own line rule: three digits and anything but "-" after
    // them end a reply, every other line goes before the final one; a line
    // is judged once its LF has come.
    static ServerReply::LineVerdict ReplyLine(QStringView line, bool ended);
    qint32 ReadReply(const ServerReply::LineRule& rule, qint32 timeoutMs, const LineTaken& taken,
                     const std::function<bool()>& stopping = {});
    // Far past any reply or message line (the longest a mail line may be
    // is 998): only a peer that floods sends more without a line end.
    qsizetype MaxReadLine = 1024 * 1024;
    bool SendData(const QByteArray& bytes);

    qint32 LastSmtpStatus = 0;
    // What was said on the connection, one line each, credential lines as
    // "(CENSORED)"; notes of the kit itself start with "--". Each line ends
    // with the kit's LF; a peer's text never brings an LF of its own (its
    // line ends there), so only the kit's LFs split this log.
    QString SessionLog;
    void ClearSessionLog() { SessionLog.clear(); }

private:
    // A fresh socket with the kit's TLS settings, its waits woken by it.
    void newSocket(bool verifyPeer, const QString& host);
    bool waitFor(const std::function<bool()>& done, qint32 ms, const std::function<bool()>& stopping = {});
    qint32 readReply(QString* text, qint32 seconds);
    void sendLine(const QString& line, bool censored = false);
    qint32 command(const QString& line, QString* text = nullptr, bool censored = false);
    bool authenticate(const QString& offered);
    bool authenticateNtlm();
    void note(const QString& text);
    void fail();

    std::unique_ptr<QSslSocket> socket_;
    // Held where socket_ is replaced or freed, and by Interrupt.
    std::mutex socketLock_;
    std::atomic<bool> interrupted_{false};
    // Under socketLock_: the end of data is out and its answer owed.
    bool dataEndOut_ = false;
    void interruptLocked();
    QByteArray pending_;
    bool dataReplyOwed_ = false;
    bool secretsGoOut() const;
};

// One e-mail as the kit renders it: the header fields in order, the
// addresses, subject and text body (UTF-8; quoted-printable when asked,
// when a line would pass 998 octets, or when it is not ASCII and 8-bit
// text is not allowed).
struct MailKitMessage {
    QList<QPair<QString, QString>> Headers;  // extra fields, in order
    QString FromName;  // shown only when not empty
    QString FromAddress;
    QString ReplyTo;
    QString ToName;
    QString ToAddress;
    QString Subject;
    QString Body;
    bool QuotedPrintable = false;
    // The server takes 8-bit text (MailKit::Offers8BitMime).
    bool EightBitAllowed = false;
    QString MessageIdDomain;

    void AddHeaderField(const QString& name, const QString& value);
    QByteArray Render() const;
};

// DKIM: signs mime in place (a DKIM-Signature field in front) with the
// domain, the selector and an RSA private key (PEM or DER). False, mime
// unchanged, when the key is unusable.
bool DkimSignMime(QByteArray& mime, const QString& domain, const QString& selector, const QByteArray& key);

// The relaxed canonical forms DKIM signs (exposed for tests).
QByteArray DkimRelaxedBody(const QByteArray& body);
QByteArray DkimRelaxedHeader(const QByteArray& name, const QByteArray& value);
