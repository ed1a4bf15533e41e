// The raw record carriers in process on both engines against the device
// double rawdev: raw TCP with telnet answers, login, init string, success
// and error texts (a permanent failure), the stream response files and rows,
// the censored password and a doubled 0xFF; raw UDP with pause pieces, the
// init string at each opening of the message limit, an unknown host and a
// port that is no number.
#include "connector/DialFormDb.h"
#include "support/FixtureModes.h"
#include "support/ports/TestPorts.h"
#include "connector/ssh/SshDelivery.h"
#include "support/PythonPeer.h"
#include "support/Wait.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace {

struct Piece {
    int conn;
    QString kind;
    QByteArray bytes;
    double t;
};

class RawRun : public DialFormDb {
protected:
    void SetUp() override
    {
        DialFormDb::SetUp();
        if (HasFatalFailure())
            return;
        SshDelivery::RegisterProtocols();  // "tcp" goes to SendTCP
    }
    void startDevice(const QStringList& args)
    {
        ASSERT_TRUE(peer.start("raw/rawdev.py", QStringList{"--journal", path("dev.jsonl")} + args))
            << peer.errors().toStdString();
    }
    void addRawCarrier(const QString& key, const QString& port, const QString& host = "127.0.0.1",
                       const QString& user = QString(), const QString& password = QString(),
                       const QString& init = QString(), int limit = 0)
    {
        db->Execute(QStringLiteral("INSERT INTO \"carriers\" (\"carrier\", \"dial_type\", \"modem_settings\", "
                                   "\"phone_number\", \"failover\", \"retries\", \"message_limit\", \"max_pin_length\", "
                                   "\"maxchars\", \"username\", \"password\", \"init_string\") "
                                   "VALUES (?, 'tcp', ?, ?, '', 0, ?, 0, 160, ?, ?, ?)"),
                    -1, {key, port, host, limit, user, password, init});
    }
    void addTemplate(const QString& carrier, const QString& settings)
    {
        db->Execute(QStringLiteral("INSERT INTO \"templates\" (\"type\", \"name\", \"settings\", \"subject\", \"body\") "
                                   "VALUES (30, ?, ?, '', '')"),
                    -1, {carrier, settings});
    }
    QList<Piece> journal()
    {
        QList<Piece> out;
        for (const QByteArray& line : readFile(path("dev.jsonl")).split('\n')) {
            if (line.isEmpty())
                continue;
            const QJsonObject o = QJsonDocument::fromJson(line).object();
            out << Piece{o["conn"].toInt(), o["kind"].toString(), QByteArray::fromHex(o["hex"].toString().toLatin1()),
                         o["t"].toDouble()};
        }
        return out;
    }
    // The device journals from its own process: wait for count pieces.
    QList<Piece> journalOf(int count)
    {
        QList<Piece> got;
        waitFor([&] { return (got = journal()).size() >= count; });
        return got;
    }
    QString port() const { return QString::number(peer.port); }
    PythonPeer peer;
};
ZL_DB_ENGINES(RawRun);

TEST_P(RawRun, TelnetLoginTextsAndResponseKit)
{
    startDevice({"--telnet", "--login", "--reply", "ACK 1", "--reply", "NAK bad pin"});
    const QString resp = path("resp");
    FixtureModes::Folder(resp);
    addRawCarrier("raw", port(), "127.0.0.1", "zl", "pa&ss", "ATZ");
    addTemplate("raw", "UseTelnet = True\r\nRawTcpSuccessResponse = ack|accepted\r\nRawTcpErrorResponse = nak\r\n"
                       "RawTcpResponseTimeout = 5\r\nResponsePath = " + resp + "\r\nResponseRecipient = ops\r\n");
    const int one = addMessage("raw", "first page");
    const int two = addMessage("raw", QString::fromUtf8("second \xc3\xbf page"));
    sendPass("raw");

    QList<QByteArray> lines, records, telnet;
    for (const Piece& p : journalOf(5))
        (p.kind == "line" ? lines : p.kind == "record" ? records : telnet) << p.bytes;
    EXPECT_TRUE(telnet.join().contains(QByteArray::fromHex("fffc18fffc20fffc23fffc27fffb01")));
    EXPECT_TRUE(telnet.join().contains(QByteArray::fromHex("fffd03fffc1ffffe05fffc21")));
    EXPECT_EQ(lines, (QList<QByteArray>{"zl\r", "pa&ss\r", "ATZ\r"}));
    // The device reads IAC IAC as one data byte 255: the 0xFF went doubled.
    EXPECT_EQ(records, (QList<QByteArray>{"first page", "second \xff page"}));

    EXPECT_TRUE(colFlag(one, "sent"));
    EXPECT_FALSE(colFlag(one, "error"));
    EXPECT_TRUE(colFlag(two, "sent"));
    EXPECT_TRUE(colFlag(two, "error"));
    EXPECT_EQ(badFiles().size(), 1);
    const QString log = ownLog();
    EXPECT_TRUE(log.contains("Connect using RawTCP protocol\r\n"));
    EXPECT_TRUE(log.contains("RawTCP Session Started\r\n"));
    EXPECT_TRUE(log.contains("Negotiating telnet options\r\n"));
    EXPECT_TRUE(log.contains("Received login prompt\r\n"));
    EXPECT_TRUE(log.contains("Carrier init string sent\r\n"));
    EXPECT_TRUE(log.contains("RawTcpSuccessResponse found\r\n"));
    EXPECT_TRUE(log.contains("RawTcpErrorResponse found\r\n"));
    EXPECT_TRUE(log.contains("Sent: (CENSORED)"));
    EXPECT_FALSE(log.contains("pa&ss"));
    EXPECT_FALSE(messageLog().contains("pa&ss"));
    EXPECT_FALSE(log.contains("Disconnected from server"));
    // The answer's own lines said why the second was refused.
    EXPECT_FALSE(log.contains("Message not accepted"));

    QStringList files = QDir(resp).entryList({"*.txt"}, QDir::Files, QDir::Name);
    ASSERT_EQ(files.size(), 2);
    QList<QByteArray> bodies{readFile(resp + "/" + files[0]), readFile(resp + "/" + files[1])};
    std::sort(bodies.begin(), bodies.end());
    EXPECT_EQ(bodies, (QList<QByteArray>{"ACK 1", "NAK bad pin"}));
    EXPECT_EQ(value("SELECT COUNT(*) FROM \"messages\" WHERE \"station\" = 7 AND \"user\" = 'ops' AND \"frm\" = 'bob'"),
              "2");
}

TEST_P(RawRun, SilentPeerAndNoPeer)
{
    // No lists: a peer still there after the wait takes the record.
    startDevice({"--reply", ""});
    addRawCarrier("raw", port());
    addTemplate("raw", "RawTcpResponseTimeout = 1\r\n");
    const int id = addMessage("raw", "quiet");
    sendPass("raw");
    EXPECT_TRUE(colFlag(id, "sent"));

    // Nobody listening: the opening fails, no row is claimed, the carrier counts.
    db->Execute("UPDATE \"carriers\" SET \"modem_settings\" = ? WHERE \"carrier\" = 'raw'", -1,
                {QString::number(ZlTestPorts::FreePort())});
    const int next = addMessage("raw", "nobody");
    sendPass("raw");
    EXPECT_TRUE(ownLog().contains("Unable to connect to carrier\r\n"));
    EXPECT_FALSE(colFlag(next, "lock"));
    EXPECT_EQ(col(next, "retries"), "0");
    EXPECT_EQ(value("SELECT \"retries\" FROM \"carriers\" WHERE \"carrier\" = 'raw'"), "1");
}

// A peer that floods the line: the buffer stops at 1 MiB, the run goes on.
TEST_P(RawRun, FloodIsCutAtTheBufferLimit)
{
    startDevice({"--reply", "busy ", "--flood", "5242880"});
    const QString resp = path("resp");
    FixtureModes::Folder(resp);
    addRawCarrier("raw", port());
    addTemplate("raw", "RawTcpSuccessResponse = never\r\nRawTcpResponseTimeout = 3\r\nResponsePath = " + resp + "\r\n");
    const int id = addMessage("raw", "hello");
    sendPass("raw");
    EXPECT_TRUE(ownLog().contains("Receive buffer limit reached\r\n"));
    EXPECT_TRUE(ownLog().contains("RawTcpSuccessResponse not found\r\n"));
    EXPECT_EQ(col(id, "retries"), "1");
    const QStringList files = QDir(resp).entryList({"*.txt"}, QDir::Files);
    ASSERT_EQ(files.size(), 1);
    const QByteArray kept = readFile(resp + "/" + files[0]);
    EXPECT_EQ(kept.size(), 1048576);
    EXPECT_TRUE(kept.startsWith("busy xxx"));
}

TEST_P(RawRun, UdpPiecesInitAndLimit)
{
    startDevice({"--udp"});
    addRawCarrier("u", port(), "127.0.0.1", "", "", "ATZ", 2);
    addTemplate("u", "TcpProtocol = UDP\r\nPauseChar = #\r\nPauseTime = 300\r\n");
    const int a = addMessage("u", "A#B#C");
    const int b = addMessage("u", "second");
    const int c = addMessage("u", "third");
    sendPass("u");
    const QList<Piece> got = journalOf(7);
    QList<QByteArray> datagrams;
    for (const Piece& p : got)
        datagrams << p.bytes;
    EXPECT_EQ(datagrams, (QList<QByteArray>{"ATZ\r", "A", "B", "C", "second", "ATZ\r", "third"}));
    ASSERT_EQ(got.size(), 7);
    EXPECT_GE(got[2].t - got[1].t, 0.29);
    EXPECT_GE(got[3].t - got[2].t, 0.29);
    for (int id : {a, b, c})
        EXPECT_TRUE(colFlag(id, "sent"));
    EXPECT_TRUE(ownLog().contains("Connect using RawUDP protocol\r\n"));
    EXPECT_TRUE(ownLog().contains("Disconnected from server\r\n"));

    // A port that is no number: a failed opening, the process goes on.
    db->Execute("UPDATE \"carriers\" SET \"modem_settings\" = 'abc'");
    const int d = addMessage("u", "x");
    sendPass("u");
    EXPECT_TRUE(ownLog().contains("Unable to connect to carrier\r\n"));
    EXPECT_FALSE(colFlag(d, "sent"));

    // A host that names nothing: every message a failed attempt.
    db->Execute("UPDATE \"carriers\" SET \"modem_settings\" = ?, \"phone_number\" = 'no-such-host.invalid', "
                "\"retries\" = 0",
                -1, {port()});
    sendPass("u");
    EXPECT_TRUE(ownLog().contains("Unable to send to host\r\n"));
    EXPECT_EQ(col(d, "retries"), "1");
    EXPECT_EQ(value("SELECT \"retries\" FROM \"carriers\" WHERE \"carrier\" = 'u'"), "1");

    // Port 22 belongs to the SSH sender, whatever TcpProtocol says: no
    // datagram goes out (nothing listens on 22 here, so the opening fails).
    db->Execute("UPDATE \"carriers\" SET \"modem_settings\" = '22', \"phone_number\" = '127.0.0.1'");
    const qsizetype mark = ownLog().size();
    const int e = addMessage("u", "over ssh");
    sendPass("u");
    const QString run = ownLog().mid(mark);
    EXPECT_TRUE(run.contains("Connect using RawTCP SSH protocol\r\n")) << run.toStdString();
    EXPECT_TRUE(run.contains("Host 127.0.0.1:22\r\n")) << run.toStdString();
    EXPECT_FALSE(run.contains("RawUDP")) << run.toStdString();
    EXPECT_FALSE(colFlag(e, "sent"));
    EXPECT_EQ(journal().size(), 7);
}

}  // namespace
