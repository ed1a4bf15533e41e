// The DNS control's own query against a name server double on a loopback
// UDP port: only the queried server's reply to this question counts (a
// datagram from another port or with another id is dropped), the answer
// records come before the finished event, a server that never answers ends
// the query without it, and a server that is never asked finishes at once.
#include "connector/mail/DnsControl.h"

#include "support/Wait.h"
#include "support/ZlTest.h"

#include <QUdpSocket>
#include <QtEndian>

namespace {

class DnsControlQuery : public ZlTest {
protected:
    void SetUp() override
    {
        ZlTest::SetUp();
        ASSERT_TRUE(server.bind(QHostAddress::LocalHost, 0));
        ASSERT_TRUE(stranger.bind(QHostAddress::LocalHost, 0));
        dns.TimeoutSeconds = 1;
        dns.Answer = [this](qint16 type, const QString& data) { events << QString::number(type) + " " + data; };
        dns.QueryFinished = [this] { events << QStringLiteral("finished"); };
    }
    QString serverText() const { return QStringLiteral("127.0.0.1:%1").arg(server.localPort()); }

    // The question as it came, and who sent it.
    QByteArray question(QHostAddress& from, quint16& port)
    {
        EXPECT_TRUE(waitFor([&] { return server.hasPendingDatagrams(); }, 5000));
        QByteArray q(int(server.pendingDatagramSize()), '\0');
        server.readDatagram(q.data(), q.size(), &from, &port);
        return q;
    }
    // The reply to q with one A record of the address.
    static QByteArray reply(QByteArray q, const char* address, bool otherId = false)
    {
        // Keep the header and the question; drop the EDNS record we offered.
        const int arcount = qFromBigEndian<quint16>(q.constData() + 10);
        if (arcount)
            q.chop(11);
        q[2] = char(q[2] | 0x80);  // a response
        q[7] = 1;                  // one answer
        q[10] = q[11] = 0;
        if (otherId)
            q[0] = char(q[0] ^ 0x5a);
        const QHostAddress a(QString::fromLatin1(address));
        const quint32 ip = a.toIPv4Address();
        const char rr[] = {char(0xc0), 12, 0, 1, 0, 1, 0, 0, 0, 60, 0, 4, char(ip >> 24), char(ip >> 16), char(ip >> 8),
                           char(ip)};
        return q + QByteArray(rr, sizeof rr);
    }

    QUdpSocket server, stranger;
    DnsControl dns;
    QStringList events;
};

}  // namespace

TEST_F(DnsControlQuery, OnlyTheServersReplyToThisQuestionCounts)
{
    dns.QueryType = 1;
    dns.QueryAsync(QStringLiteral("host.example.test"), serverText());
    EXPECT_TRUE(dns.Running());
    QHostAddress from;
    quint16 port = 0;
    const QByteArray q = question(from, port);
    ASSERT_GE(q.size(), 12);
    stranger.writeDatagram(reply(q, "10.0.0.1"), from, port);
    server.writeDatagram(reply(q, "10.0.0.2", true), from, port);
    server.writeDatagram(reply(q, "10.0.0.3"), from, port);
    ASSERT_TRUE(waitFor([&] { return events.contains(QStringLiteral("finished")); }, 5000));
    EXPECT_EQ(events, QStringList({"1 10.0.0.3", "finished"}));
    EXPECT_FALSE(dns.Running());
}

TEST_F(DnsControlQuery, SilenceEndsWithoutFinishingAndNoServerFinishesAtOnce)
{
    dns.QueryAsync(QStringLiteral("example.test"), serverText());
    ASSERT_TRUE(waitFor([&] { return !dns.Running(); }, 5000));
    EXPECT_TRUE(events.isEmpty());

    dns.QueryAsync(QStringLiteral("example.test"), QStringLiteral("0.0.0.0"));
    EXPECT_EQ(events, QStringList{"finished"});
    EXPECT_FALSE(dns.Running());

    // The waiting form keeps its contract: the finished event comes anyway.
    events.clear();
    dns.Query(QStringLiteral("example.test"), serverText());
    EXPECT_EQ(events, QStringList{"finished"});
}
