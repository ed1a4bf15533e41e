// The servers' threaded TCP server: an accept thread and a thread with a
// blocking socket for every client, running DoConnect, DoExecute, DoDisconnect.
// Reads are whole lines with a per-line deadline and a length cap (16,384 by
// default); a write to a closed peer raises TcpClosedError, which ends the
// connection quietly. Deactivate closes the listener and wakes every connection
// (reads report Closed); admission against a limit is atomic (TMREWSInt::IncIfBelow).
// BeginStop is the orderly stop before it: no new client, and every read that
// asked for it wakes (LineResult::stopped) with the connection still open, so a
// server can still answer what it has in hand and say its own goodbye.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

// The closing errors: the peer closed in order, the socket failed, or the
// connection was closed on our side. A server's loop logs none of them.
class TcpClosedError : public std::runtime_error {
public:
    enum class Kind { ClosedGracefully, SocketError, ClosedSocket };
    TcpClosedError(Kind kind, const char* what) : std::runtime_error(what), kind(kind) {}
    Kind kind;
};

// A server's orderly stop as its connections' reads see it: raised once, it
// stays raised (an eventfd left readable), so a read waiting for its peer
// wakes on it instead of at its deadline.
class TcpStopSignal {
public:
    TcpStopSignal();
    ~TcpStopSignal();
    TcpStopSignal(const TcpStopSignal&) = delete;
    TcpStopSignal& operator=(const TcpStopSignal&) = delete;
    void Raise();
    bool Raised() const { return raisedAtMs_.load() >= 0; }
    // Milliseconds since Raise; 0 while not raised.
    qint64 MsSinceRaised() const;
    int Fd() const { return fd_; }

private:
    int fd_ = -1;
    std::atomic<qint64> raisedAtMs_{-1};  // on the monotonic clock
};

class TcpConnection {
public:
    enum class ReadStatus { Ok, TimedOut, TooLong, Closed };
    struct LineResult {
        ReadStatus status = ReadStatus::Closed;
        QByteArray line;     // without its LF and one CR before it
        QByteArray partial;  // what had arrived of an unfinished line
        bool idle = false;   // TimedOut because nothing came for idleMs
        bool stopped = false;  // TimedOut because the server's stop began
        bool ok() const { return status == ReadStatus::Ok; }
    };

    // stop: the server's orderly stop, which reads wake on while
    // SetStopWakesReads is on (none: nothing wakes them but their peer).
    explicit TcpConnection(int fd, std::shared_ptr<const TcpStopSignal> stop = {});
    ~TcpConnection();
    TcpConnection(const TcpConnection&) = delete;
    TcpConnection& operator=(const TcpConnection&) = delete;

    // One line, ended by LF, within timeoutMs for the whole line; a line
    // longer than maxLength bytes is TooLong (the rest of it stays unread).
    // idleMs >= 0 also ends the wait (TimedOut, idle) once no byte has come
    // for that long.
    LineResult ReadLine(int timeoutMs, int maxLength = 16384, int idleMs = -1);
    // A record ended by delimiter (empty: a line, as ReadLine), waiting at
    // most timeoutMs for it (-1: no limit), and no longer than idleMs of
    // silence (-1: no limit). On a time-out the text that came is taken from
    // the input and given as partial, so it is never lost.
    LineResult ReadRecord(const QByteArray& delimiter, int timeoutMs, int maxLength = 16384, int idleMs = -1);
    // Text up to the first of the terminator bytes, waiting at most timeoutMs
    // (the terminator is dropped and given in ended). On a time-out what came
    // stays in the input for the next read, as a line discipline keeps it.
    LineResult ReadTo(const QByteArray& terminators, int timeoutMs, int maxLength = 16384, char* ended = nullptr);
    // Whether the reads that follow end (TimedOut, stopped) once the server's
    // stop has begun; off by default. A read ended so keeps what had come of
    // an unfinished line for the next read.
    void SetStopWakesReads(bool on) { stopWakes_ = on; }
    // The socket's send time-out (a peer that reads nothing cannot hold a
    // write longer).
    void SetSendTimeout(int ms);
    // Writes all bytes; throws TcpClosedError when the peer is gone.
    void Write(const QByteArray& bytes);
    void WriteLine(const QByteArray& line) { Write(line + "\r\n"); }
    // The lines of one reply in one write: written one by one, a reply's
    // second line would wait for the client's delayed acknowledgement of the
    // first (about 40 ms each).
    void WriteLines(const QList<QByteArray>& lines)
    {
        QByteArray all;
        for (const QByteArray& l : lines)
            all += l + "\r\n";
        if (!all.isEmpty())
            Write(all);
    }
    // Drops what is buffered or readable at once, without waiting.
    void DrainInput();
    bool Connected() const { return !closed_.load(); }
    void Disconnect();
    QString PeerIp() const { return peerIp_; }
    // Wakes a blocked read from another thread (the server's stop).
    void Interrupt();
    // Holds this connection's thread for ms (a login brake) without reading;
    // ends early when the connection is closed or interrupted.
    void Pause(int ms);

private:
    // Waits up to waitMs for data and appends what one receive gives; true
    // when bytes came. A peer's end or a socket error marks the connection
    // closed.
    bool receiveSome(qint64 waitMs);
    // A read that ends without its terminator: the buffer's bytes as the
    // partial text, taken out of the buffer where take says.
    LineResult unended(ReadStatus status, bool take, bool idle = false);
    LineResult stoppedRead(bool take);
    // True when a read is to end because the server's stop began.
    bool stopWakes() const { return stopWakes_ && stop_ && stop_->Raised(); }

    int fd_;
    std::shared_ptr<const TcpStopSignal> stop_;
    bool stopWakes_ = false;
    QString peerIp_;
    QByteArray buffer_;
    std::atomic<bool> closed_{false};
};

class TcpServer {
public:
    TcpServer();
    virtual ~TcpServer();

    // Listens on ip (empty: every address) and port (0: a free one, see
    // BoundPort). False with the reason in error when the port is taken.
    bool Activate(const QString& ip, quint16 port, QString* error = nullptr);
    // Closes the listener and every open connection; waits at most
    // waitMs for their threads to end.
    void Deactivate(int waitMs = 10000);
    // The orderly stop at the end of the server's life: closes the listener
    // and raises the stop signal that the connections' reads wake on
    // (SetStopWakesReads); the connections then end as their servers decide.
    // Deactivate is still the hard end. A stopped server stays stopped.
    void BeginStop();
    bool StopBegun() const { return stop_->Raised(); }
    qint64 MsSinceStopBegun() const { return stop_->MsSinceRaised(); }
    // Waits until no connection is left, at most waitMs; true when none is.
    bool WaitForConnections(int waitMs);
    bool Active() const { return listenFd_.load() >= 0; }
    quint16 BoundPort() const { return boundPort_; }
    int OpenConnections() const;

protected:
    // Run in the connection's own thread, in this order. DoExecute runs only
    // while the connection is open after DoConnect; DoDisconnect always.
    // A TcpClosedError ends the step quietly; any other escaping error is
    // passed to OnUnexpectedError, then the connection closes.
    virtual void DoConnect(TcpConnection& connection) { (void)connection; }
    virtual void DoExecute(TcpConnection& connection) = 0;
    virtual void DoDisconnect(TcpConnection& connection) { (void)connection; }
    virtual void OnUnexpectedError(TcpConnection& connection, const QString& text)
    {
        (void)connection;
        (void)text;
    }

private:
    void acceptLoop();
    void serve(int fd);
    void closeListener();

    std::atomic<int> listenFd_{-1};
    const std::shared_ptr<TcpStopSignal> stop_ = std::make_shared<TcpStopSignal>();
    int wakeFds_[2] = {-1, -1};
    quint16 boundPort_ = 0;
    std::thread acceptThread_;
    mutable std::mutex lock_;
    std::condition_variable allGone_;
    std::set<TcpConnection*> open_;
    int running_ = 0;
};
