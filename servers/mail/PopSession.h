// The POP3 server's dialogue, free of any transport: fed one command line at a time it answers
// with reply lines (RETR and TOP stream the message through a sink, dot-stuffed), runs USER/PASS
// against the local mailboxes with their lock, and keeps the session's TFileList (numbers fixed
// at login, DELE marks, RSET, QUIT deletes). Commands log as "< " (PASS as "< PASS ********"),
// replies as "> ". A refused login gets one reply whatever the cause, after a delay the transport
// keeps; the third ends the connection. Nothing raises: a vanished file gets "-ERR Invalid Message Number".
#pragma once

#include "shared/files/FolderMaker.h"
#include "shared/text/Cp1252.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>

#include <sys/types.h>

class TLog;

// The messages of a session, listed at its login from the mailbox folder
// opened by the home's rule (held for the session): each "*.msg" a file the
// family takes as its own (OwnFolder::OpenOwnFileAt), its size, device and
// inode as found then. A message is opened and removed again only inside
// that folder and only while its name still holds the file listed: one
// swapped since is neither served nor removed.
class TFileList {
public:
    struct Message {
        QString Number;
        QString Name;  // inside the folder
        qint64 Size = 0;
        dev_t Device = 0;
        ino_t Inode = 0;
    };
    QList<Message> Listed, Deleted;
    qint32 MessageCount = 0;
    qint64 TotalSize = 0;

    // Lists the folder open at dirFd (kept by the caller); the lines of
    // the files passed over go to passedOver.
    void Load(int dirFd, const QString& folderPath, QStringList& passedOver);
    qsizetype IndexOf(const QString& number) const;
    void Delete(qsizetype index);
    void Reset();
    // The message opened for reading when its name still holds the file
    // listed and the rule still takes it; -1 otherwise (why, when it is
    // no longer the message listed, in *changed).
    int Open(int dirFd, const Message& m, QString* changed) const;
    // Removes the messages marked, each only while its name holds the file
    // listed; the lines of those left go to kept.
    void RemoveDeleted(int dirFd, QStringList& kept);
};

class PopSession {
public:
    struct Out {
        QList<QByteArray> lines;  // sent in order
        bool close = false;
        int delayMs = 0;  // the transport waits this long before the lines
    };
    // The brake on guessed passwords, as the SMTP server's.
    static inline std::atomic<int> LoginFailureDelayMs{2000};
    static constexpr int MaxLoginFailures = 3;
    // write sends bytes at once (for long messages); it may throw the
    // transport's closing error.
    using Writer = std::function<void(const QByteArray&)>;

    PopSession(const QString& boxesDir, TLog& log);
    ~PopSession();

    void Greet(Out& out);
    void Refuse(Out& out);
    void Line(const QByteArray& line, Out& out, const Writer& write);
    void TimedOut(Out& out);
    void Quit(Out& out);
    // The service's stop: QUIT as if no mailbox were open (nothing deleted);
    // with messages marked the answer is an -ERR that says they stay.
    void Stop(Out& out);
    void ConnectionLost();    // releases the lock, deletes nothing
    // Stops a RETR in progress (the service's stop).
    std::function<bool()> Stopping;

private:
    enum class State { WaitUser, WaitPass, Transaction, TimedOut };
    void reply(Out& out, const QString& text);
    void refuseLogin(const QString& cause, Out& out);
    void sendMessage(qsizetype index, int bodyLines, const Writer& write, Out& out, bool top);

    QString boxesDir_;
    TLog& log_;
    State state_ = State::WaitUser;
    QString mailbox_;
    // The client's code page, as its mailbox name and password came in: the
    // replies that echo the name go back in it.
    Cp1252::PeerCodePage codePage_;
    bool holdsLock_ = false;
    // The mailbox folder as the login opened it, held until the session ends.
    FolderMaker::Opened folder_;
    TFileList files_;
    int loginFailures_ = 0;
};
