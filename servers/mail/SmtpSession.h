// The SMTP server's dialogue, free of any transport: fed one received line (or a failed read) at a
// time it answers with reply lines and says when to close; it runs the command table, AUTH (LOGIN,
// PLAIN, CRAM-MD5 against the local mailboxes), the recipient check (a recipient given twice counts
// once; a local name no mailbox can have is refused) and DATA into a MailIn work file. Replies log
// as "> ", commands as "< " (AUTH without credentials). A failed AUTH is answered after a delay the
// transport keeps, the third ends the connection; nothing raises, a file failure gets its reply.
// At the service's stop a session between commands hears 421 at once; a mail whose data has begun
// is filed and answered 250 when its end comes within StopDataGraceMs, else refused with 421.
#pragma once

#include "servers/mail/MailFiles.h"
#include "servers/mail/MailWorkFile.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <atomic>
#include <memory>

class TLog;
struct MailLists;
struct MailSettings;

class SmtpSession {
public:
    struct Out {
        QList<QByteArray> replies;
        bool close = false;
        int delayMs = 0;  // the transport waits this long before the replies
    };
    enum class ReadFailure { TimedOut, TooLong, Closed };

    // The snapshots are taken at the start of every command.
    SmtpSession(const QString& peerIp, TLog& log, TLog& spam);
    ~SmtpSession();

    void Greet(Out& out);
    void Refuse(Out& out);  // too many sessions
    void Line(const QByteArray& line, Out& out);
    // stopping: the service's stop has begun; a mail without its end then
    // gets 421 and nothing is filed.
    void ReadFailed(ReadFailure why, const QByteArray& partial, bool stopping, Out& out);
    // The stop's answer to a session that is not in the middle of a mail's
    // data, or whose data did not end in time: 421, then the close.
    void ShuttingDown(Out& out);
    // True from the 354 to the mail's end: the stop waits for that end.
    bool InData() const { return mode_ == Mode::Data; }
    // The time-out of the next read: SMTP_Timeout for commands, 60 s for
    // AUTH responses and data lines.
    int NextTimeoutMs() const;
    void Goodbye(Out& out);

    // The largest message taken; more data ends it with 552.
    static constexpr qint64 MaxMessageBytes = 10240000;
    static constexpr int MaxDataLines = 1000000;
    // How long after the stop's begin a mail whose data has begun may take to
    // reach its end: a whole mail over any working link, and well inside the
    // service's 60 s wait for its sessions and the family stop's 30 s.
    static constexpr int StopDataGraceMs = 15000;
    // The brake on guessed passwords: each failed AUTH is answered this much
    // later, and the connection ends with the failure that makes
    // MaxAuthFailures. (A harness that drives sessions by the thousand may
    // lower the delay; the servers never change it.)
    static inline std::atomic<int> AuthFailureDelayMs{2000};
    static constexpr int MaxAuthFailures = 3;

private:
    enum class Mode { Command, AuthLoginUser, AuthLoginPass, AuthCram, Data };
    void reply(Out& out, const QString& text);
    void command(const QByteArray& line, Out& out);
    void helo(const QString& line, bool ehlo, Out& out);
    bool blockChecks(const QString& heloName, Out& out);
    void mail(const QString& line, Out& out);
    void rcpt(const QString& line, Out& out);
    void auth(const QString& line, Out& out);
    void authResult(bool ok, Out& out);
    void logPassedOver(const QString& line);
    void data(Out& out);
    void dataLine(const QByteArray& line, Out& out);
    void endOfData(Out& out);
    void abortData(Out& out);  // 552, then goodbye
    void dropData();           // the unfinished mail goes, unfiled
    void resetEnvelope();
    bool isRecipient(const QString& recipient) const;

    std::shared_ptr<const MailSettings> s_;
    std::shared_ptr<const MailLists> lists_;
    TLog& log_;
    TLog& spam_;
    MailFiles::SmtpEnvelope env_;
    int state_ = 0;
    bool checked_ = false;  // the block checks ran (HELO, EHLO or MAIL)
    Mode mode_ = Mode::Command;
    QString authUser_;
    QString cramChallenge_;
    MailWorkFile work_;
    MailFiles::XtsFilter xts_;
    MailFiles::ExeScan exe_;
    qint64 dataBytes_ = 0;
    int dataLines_ = 0;
    int authFailures_ = 0;
};
