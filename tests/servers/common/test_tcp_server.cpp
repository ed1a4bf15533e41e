// The threaded TCP server on loopback: a line echo server that shows the
// deadline per line (a trickling client still times out), the 16,384
// character cap, admission against a limit, the quiet end of a closed
// peer, the stop that wakes every open connection, and the orderly stop that
// wakes only the reads that ask for it and leaves their connections open.
#include "servers/common/TSShared.h"
#include "servers/common/TcpServer.h"
#include "support/Wait.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTcpSocket>

#include <atomic>

namespace {

class EchoServer : public TcpServer {
public:
    TMREWSInt sessions;
    int limit = 100;
    int timeoutMs = 1500;
    std::atomic<int> disconnects{0};
    std::atomic<int> unexpected{0};

    ~EchoServer() override { Deactivate(); }

protected:
    void DoConnect(TcpConnection& c) override
    {
        admitted_ = sessions.IncIfBelow(limit);
        if (!admitted_) {
            c.WriteLine("BUSY");
            c.Disconnect();
            return;
        }
        c.WriteLine("HELLO");
    }
    void DoExecute(TcpConnection& c) override
    {
        while (c.Connected()) {
            const TcpConnection::LineResult r = c.ReadLine(timeoutMs);
            switch (r.status) {
            case TcpConnection::ReadStatus::Ok:
                if (r.line == "THROW")
                    throw std::runtime_error("odd");
                c.WriteLine("ECHO " + r.line);
                break;
            case TcpConnection::ReadStatus::TimedOut:
                c.WriteLine("TIMEOUT partial=" + r.partial);
                c.Disconnect();
                break;
            case TcpConnection::ReadStatus::TooLong:
                c.WriteLine("TOOLONG");
                c.Disconnect();
                break;
            case TcpConnection::ReadStatus::Closed:
                return;
            }
        }
    }
    void DoDisconnect(TcpConnection&) override
    {
        if (admitted_)
            sessions.Dec();
        disconnects.fetch_add(1);
    }
    void OnUnexpectedError(TcpConnection&, const QString&) override { unexpected.fetch_add(1); }

private:
    static thread_local bool admitted_;
};
thread_local bool EchoServer::admitted_ = false;

// A server whose reads wake on its orderly stop: it says so, then reads on
// without the wake, as a session that finishes the work in hand.
class StoppingServer : public TcpServer {
public:
    ~StoppingServer() override { Deactivate(); }

protected:
    void DoExecute(TcpConnection& c) override
    {
        c.SetStopWakesReads(true);
        while (c.Connected()) {
            const TcpConnection::LineResult r = c.ReadLine(60000);
            if (r.stopped) {
                c.WriteLine("STOPPED");
                c.SetStopWakesReads(false);
                continue;
            }
            if (!r.ok())
                return;
            c.WriteLine("ECHO " + r.line);
        }
    }
};

QByteArray readLine(QTcpSocket& s, int ms = 10000)
{
    QElapsedTimer t;
    t.start();
    while (!s.canReadLine() && t.elapsed() < ms)
        if (!s.waitForReadyRead(int(ms - t.elapsed())))
            break;
    return s.readLine().trimmed();
}

}  // namespace

TEST(TcpServer, LinesEchoAndEndsAreTyped)
{
    EchoServer server;
    ASSERT_TRUE(server.Activate(QStringLiteral("127.0.0.1"), 0));
    QTcpSocket s;
    s.connectToHost(QStringLiteral("127.0.0.1"), server.BoundPort());
    ASSERT_TRUE(s.waitForConnected(5000));
    EXPECT_EQ(readLine(s), QByteArray("HELLO"));
    s.write("one\r\ntwo\nthr");
    EXPECT_EQ(readLine(s), QByteArray("ECHO one"));
    EXPECT_EQ(readLine(s), QByteArray("ECHO two"));
    s.write("ee\r\n");
    EXPECT_EQ(readLine(s), QByteArray("ECHO three"));
    s.write("THROW\r\n");
    s.waitForBytesWritten(5000);
    EXPECT_TRUE(waitFor([&] { return server.unexpected.load() == 1; }));
    EXPECT_TRUE(waitFor([&] { return server.disconnects.load() == 1; }));

    // A peer that goes away ends the connection without an unexpected error.
    QTcpSocket gone;
    gone.connectToHost(QStringLiteral("127.0.0.1"), server.BoundPort());
    ASSERT_TRUE(gone.waitForConnected(5000));
    EXPECT_EQ(readLine(gone), QByteArray("HELLO"));
    gone.abort();
    EXPECT_TRUE(waitFor([&] { return server.disconnects.load() == 2; }));
    EXPECT_EQ(server.unexpected.load(), 1);
    EXPECT_EQ(server.sessions.GetValue(), 0);
}

TEST(TcpServer, DeadlineIsPerLineAndCapIs16384)
{
    EchoServer server;
    server.timeoutMs = 1200;
    ASSERT_TRUE(server.Activate(QString(), 0));
    {
        // One byte every 200 ms never finishes a line within its deadline.
        QTcpSocket s;
        s.connectToHost(QStringLiteral("127.0.0.1"), server.BoundPort());
        ASSERT_TRUE(s.waitForConnected(5000));
        EXPECT_EQ(readLine(s), QByteArray("HELLO"));
        QElapsedTimer t;
        t.start();
        QByteArray reply;
        for (int i = 0; i < 100 && reply.isEmpty(); ++i) {
            s.write("x");
            s.flush();
            if (s.waitForReadyRead(200))
                reply = readLine(s);
        }
        EXPECT_TRUE(reply.startsWith("TIMEOUT partial=x")) << reply.constData();
        EXPECT_LT(t.elapsed(), 8000);
    }
    for (const int length : {16384, 16385}) {
        QTcpSocket s;
        s.connectToHost(QStringLiteral("127.0.0.1"), server.BoundPort());
        ASSERT_TRUE(s.waitForConnected(5000));
        EXPECT_EQ(readLine(s), QByteArray("HELLO"));
        s.write(QByteArray(length, 'a') + "\r\n");
        const QByteArray reply = readLine(s);
        if (length == 16384)
            EXPECT_EQ(reply.size(), 5 + 16384);
        else
            EXPECT_EQ(reply, QByteArray("TOOLONG"));
    }
}

TEST(TcpServer, AdmissionRefusesAboveTheLimitAndStopWakesConnections)
{
    EchoServer server;
    server.limit = 1;
    server.timeoutMs = 60000;
    ASSERT_TRUE(server.Activate(QStringLiteral("127.0.0.1"), 0));
    QTcpSocket first;
    first.connectToHost(QStringLiteral("127.0.0.1"), server.BoundPort());
    ASSERT_TRUE(first.waitForConnected(5000));
    EXPECT_EQ(readLine(first), QByteArray("HELLO"));
    for (int i = 0; i < 2; ++i) {
        QTcpSocket second;
        second.connectToHost(QStringLiteral("127.0.0.1"), server.BoundPort());
        ASSERT_TRUE(second.waitForConnected(5000));
        EXPECT_EQ(readLine(second), QByteArray("BUSY"));
    }
    EXPECT_EQ(server.sessions.GetValue(), 1);

    // A port in use is refused with a reason.
    EchoServer other;
    QString error;
    EXPECT_FALSE(other.Activate(QStringLiteral("127.0.0.1"), server.BoundPort(), &error));
    EXPECT_FALSE(error.isEmpty());

    // The stop wakes the session blocked in its 60 s read at once.
    QElapsedTimer t;
    t.start();
    server.Deactivate();
    EXPECT_LT(t.elapsed(), 5000);
    EXPECT_EQ(server.OpenConnections(), 0);
    EXPECT_FALSE(server.Active());
}

TEST(TcpServer, TheOrderlyStopWakesOnlyTheReadsThatAskAndKeepsTheirConnections)
{
    StoppingServer server;
    EchoServer plain;
    plain.timeoutMs = 60000;
    ASSERT_TRUE(server.Activate(QStringLiteral("127.0.0.1"), 0));
    ASSERT_TRUE(plain.Activate(QStringLiteral("127.0.0.1"), 0));
    QTcpSocket s, p;
    s.connectToHost(QStringLiteral("127.0.0.1"), server.BoundPort());
    p.connectToHost(QStringLiteral("127.0.0.1"), plain.BoundPort());
    ASSERT_TRUE(s.waitForConnected(5000));
    ASSERT_TRUE(p.waitForConnected(5000));
    EXPECT_EQ(readLine(p), QByteArray("HELLO"));
    s.write("par");
    ASSERT_TRUE(s.waitForBytesWritten(5000));
    ASSERT_TRUE(waitFor([&] { return server.OpenConnections() == 1; }));

    // The read blocked for 60 s wakes at once, and the connection stays open.
    QElapsedTimer t;
    t.start();
    const quint16 port = server.BoundPort();
    server.BeginStop();
    plain.BeginStop();
    EXPECT_TRUE(server.StopBegun());
    EXPECT_EQ(readLine(s), QByteArray("STOPPED"));
    EXPECT_LT(t.elapsed(), 5000);
    EXPECT_FALSE(server.Active());
    QTcpSocket late;
    late.connectToHost(QStringLiteral("127.0.0.1"), port);
    EXPECT_FALSE(late.waitForConnected(2000) && late.waitForReadyRead(500));
    // What had come of the line is kept for the read after the wake.
    s.write("tial\r\n");
    EXPECT_EQ(readLine(s), QByteArray("ECHO partial"));
    EXPECT_FALSE(server.WaitForConnections(100));
    s.disconnectFromHost();
    EXPECT_TRUE(server.WaitForConnections(5000));

    // A read that did not ask is not woken: its peer still has its session.
    EXPECT_FALSE(p.waitForReadyRead(300));
    p.write("still\r\n");
    EXPECT_EQ(readLine(p), QByteArray("ECHO still"));
    plain.Deactivate();
    EXPECT_EQ(plain.OpenConnections(), 0);
}
