// The connector's TCP control against a loopback peer that floods: while no
// reader takes anything (the connector between commands, its events
// running), the socket and its peek copy keep at most the read bound and the
// rest waits at the peer; a reader that then takes gets the stream on, in
// order and whole.
#include "connector/line/TcpControl.h"

#include "shared/process/DataWait.h"

#include "support/ZlTest.h"

#include <QTcpServer>
#include <QTcpSocket>

namespace {

// The byte at position i of the peer's stream.
char streamByte(qint64 i) { return char('a' + i % 26); }

}  // namespace

TEST(TcpControl, APeerThatFloodsBetweenReadsFillsNoMoreThanTheReadBound)
{
    constexpr qint64 cap = qint64(64) << 20;
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    qint64 written = 0;
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        QTcpSocket* s = server.nextPendingConnection();
        const auto more = [s, &written] {
            while (s->bytesToWrite() < (1 << 20) && written < cap) {
                QByteArray chunk(256 * 1024, Qt::Uninitialized);
                for (qsizetype i = 0; i < chunk.size(); ++i)
                    chunk[i] = streamByte(written + i);
                s->write(chunk);
                written += chunk.size();
            }
        };
        QObject::connect(s, &QTcpSocket::bytesWritten, s, more);
        more();
    });

    TcpControl tc;
    tc.RemoteHost = QStringLiteral("127.0.0.1");
    tc.RemotePort = server.serverPort();
    tc.Connect();
    ASSERT_TRUE(tc.WaitConnected(WaitClock::Real(), 5000));
    // Events run for a while with nothing read; a socket that kept all the
    // peer sent would have the whole flood by then.
    DataWait::For(WaitClock::Real(), 1500, [&] { return written >= cap; });
    EXPECT_LT(written, cap);
    EXPECT_LE(tc.Socket().bytesAvailable(), TcpControl::ReadBufferLimit);
    EXPECT_LE(tc.PeekText.size(), TcpControl::ReadBufferLimit);

    // A reader that takes gets the stream on past the bound, byte for byte.
    qint64 got = 0;
    bool inOrder = true;
    DataWait::For(WaitClock::Real(), 10000, [&] {
        const QString data = tc.GetData();
        for (qsizetype i = 0; i < data.size() && inOrder; ++i)
            inOrder = data.at(i) == QLatin1Char(streamByte(got + i));
        got += data.size();
        return got >= 8 * TcpControl::ReadBufferLimit || !inOrder;
    });
    EXPECT_TRUE(inOrder);
    EXPECT_GE(got, 8 * TcpControl::ReadBufferLimit);
    tc.Close();
}
