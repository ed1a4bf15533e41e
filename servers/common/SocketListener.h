// The socket servers' listener frame on the threaded TCP server: admission
// against MaxConnections in one atomic step, a connection number and a log of
// its own for every connection, the loop that runs one protocol turn after
// another until the connection or the server ends, handing the connection's
// log to the writer after every turn. A protocol error ends only its connection, with a
// fault line; the closing kinds and the server's stop end it silently.
#pragma once

#include "servers/common/TSShared.h"
#include "servers/common/TcpServer.h"

#include <QDate>
#include <QString>

#include <atomic>
#include <stdexcept>

// A fault of a connection that is reported and ends it (the message is the
// fault line's text after the listener's prefix).
class ListenerFault : public std::runtime_error {
public:
    explicit ListenerFault(const QString& text) : std::runtime_error(text.toStdString()) {}
};

class TSocketListener : public TcpServer {
public:
    struct Texts {
        QString Kind;          // "SNPP": "< New SNPP Connection Requested (", "< SNPP Connection Disconnected"
        QString Greeting;      // sent at admission; empty: none
        QString Refusal;       // sent to a connection over the limit
        QString ExecuteFault;  // "ZLSNPPListener.DoExecute: "
        QString DisconnectFault;
        bool ShowCount = false;  // the request line ends " - " + the active count
        bool CountIncludesThis = true;  // false: the count before this connection
    };

    explicit TSocketListener(Texts texts);
    ~TSocketListener() override;

    TMREWSInt ActiveThreads;
    TMREWSInt UniqueNumber;  // starts at 1; connections and files take IncAndGet
    std::atomic<bool> TerminateThreads{false};
    std::atomic<int> MaxConnections{20};
    QDate CurrentDate;       // null until the first tick
    int CurrentDOW = 0;      // 1 Sunday .. 7 Saturday

    // The connection number text of the calling thread ("" outside one).
    static QString& ConnectionNumber();
    // Adds a detail line "< "/"> " + text under the thread's connection.
    static void LogDetail(const QString& text);
    static void LogGeneral(const QString& text);
    // Writes line + CR LF and logs it as "> " + line.
    static void Reply(TcpConnection& connection, const QString& line);
    // A "general" line under the connection's number, handed over at once.
    static void LogConnectionEvent(const QString& text);
    // The thread's log handed over; the thread gets a fresh one.
    static void HandOverLog();

protected:
    // One turn of the protocol; throws ListenerFault or a TcpClosedError.
    virtual void RunTurn(TcpConnection& connection) = 0;
    // What the loop does instead of a turn while the server stops.
    virtual void StopTurn(TcpConnection& connection) { connection.Disconnect(); }
    // Per-connection set-up after admission (protocol state).
    virtual void BeginSession(TcpConnection& connection) { (void)connection; }
    virtual void EndSession(TcpConnection& connection) { (void)connection; }
    // A closing kind met while serving (the record servers log it).
    virtual void OnClosed(TcpClosedError::Kind kind, const QString& text) { (void)kind; (void)text; }
    // At MaxConnections: a listener may close one of its connections so that
    // the newcomer takes that connection's slot; true when it did.
    virtual bool MakeRoom() { return false; }
    // Called on a connection's own thread (from EndSession) when its slot has
    // passed to a newcomer: its end then frees no slot.
    static void ForgoSlot() { admitted_ = false; }

    void DoConnect(TcpConnection& connection) override;
    void DoExecute(TcpConnection& connection) override;
    void DoDisconnect(TcpConnection& connection) override;

private:
    qint32 shownCount(bool admitted) const;
    Texts texts_;
    static thread_local bool admitted_;
};

// The day of the week as the servers count it: 1 Sunday to 7 Saturday.
int ServerDayOfWeek(const QDate& date);
