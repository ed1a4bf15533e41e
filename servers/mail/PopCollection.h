// The collection from remote POP3 mailboxes: the main timer's passes (POPQueue reads the due
// accounts, StartPOPThreads runs them on capped workers, FinishPOPMailboxes writes the seen UIDs
// back) and two worker bodies over one POP3 client: plain on any port, or TLS with a checked peer
// and AUTH XOAUTH2 (one token refresh) on 995. Messages land in MailIn under the owner's mailbox
// name (its key without one) and in that mailbox, domain mailbox ones as ".dpc" files. Worker
// errors are logged; nothing is filed, deleted or remembered for a message that did not end. A
// listing past its bounds fails the collection: the session ends there without QUIT (which would
// commit deletions), nothing is taken. A listing cut short (a time-out, a lost line, a stop) takes
// nothing and changes nothing stored; the session ends (QUIT while the line is up) and the next
// pass tries again.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <deque>
#include <memory>
#include <optional>

class DBObject;
class TLog;
struct MailSettings;

// One remote account for one pass.
struct TPOPMailbox {
    QString Owner;    // the recipient key; empty for the domain mailbox
    QString Account;  // the remote user; domain_mailbox for the domain mailbox
    QString Server;
    QString Password;  // still scrambled
    bool RemoveFromServer = false;
    bool HasLocalMailbox = false;
    QString LocalMailbox;
    QStringList SeenUidls;
    bool UidlsChanged = false;
    bool IsDomainMailbox = false;
    QString Key;  // mailuser + "|" + server, as queued
};

namespace PopCollection {

// The line a collection talks over: the kit's socket in a worker, a script
// in the tests. Lines go without their CR LF.
class PopLine {
public:
    enum class Read { Line, TimedOut, Closed };
    virtual ~PopLine() = default;
    virtual bool Connect() = 0;
    virtual void Send(const QByteArray& line) = 0;
    virtual Read Receive(QByteArray& line, int timeoutMs) = 0;
    virtual void Close() = 0;
};

// "+OK" for a reply of three or more characters starting "+OK" (any case),
// else "+ERR".
QString ReplyStatus(const QByteArray& reply);
// The count of a STAT reply (from the fifth character up to the next blank);
// nullopt when no blank follows it or it is no number.
std::optional<int> StatCount(const QByteArray& reply);

// What one session takes from a server. A listing (LIST or UIDL) is read
// line by line and only what the session takes is kept, so a mailbox of any
// size is collected. What no mailbox shows is a peer that floods, and the
// collection fails at its first line: a line longer than a reply line may
// be (512 octets with its CR LF, RFC 1939), a UIDL line whose unique id
// passes the 70 characters RFC 1939 allows, or more lines than
// MaxListingLines, far past any mailbox. At most MaxSessionMessages
// messages are fetched in one session; the rest wait for the next pass.
constexpr qsizetype MaxListingLineOctets = 510;  // without its CR LF
constexpr qsizetype MaxUidChars = 70;
constexpr qint64 MaxListingLines = 10000000;
constexpr int MaxSessionMessages = 500;

// The wait for one reply or data line; 60 s unless a test shortens it.
void SetReplyTimeoutMs(int ms);

// The worker bodies, run on a worker's thread; they log into log. An error
// that escapes SslPOPRetrieve's session first adds the line naming the
// account and server, and the steps passed, then leaves for the frame.
void POPRetrieve(TPOPMailbox& box, PopLine& line, const MailSettings& s, TLog& log);
void SslPOPRetrieve(TPOPMailbox& box, PopLine& line, const MailSettings& s, TLog& log);

// The uidl column's text: every UID followed by CR LF.
QString UidlText(const QStringList& uids);

// The main thread's passes and their queue.
class CollectionPasses {
public:
    void POPQueue(DBObject& db, const MailSettings& s, const QDateTime& now);
    void StartPOPThreads(const MailSettings& s);
    // True when at least one finished account was taken back.
    bool FinishPOPMailboxes(DBObject* db);
    // The accounts still waiting for a thread are dropped (the stop).
    void FreeQueue();
    QStringList QueuedAccounts() const { return queued_; }
    // The accounts waiting for a thread, in queue order.
    std::size_t Waiting() const { return queue_.size(); }
    const TPOPMailbox& WaitingAt(std::size_t i) const { return *queue_.at(i); }

private:
    std::deque<std::unique_ptr<TPOPMailbox>> queue_;
    QStringList queued_;
    std::optional<QDateTime> lastCollection_;
};

}  // namespace PopCollection
