// What the connector logs of a peer's answer stays readable, whatever the
// peer sends: one table of roads on which a scripted peer answers cheaply
// with a flood (a web server's error body of 1 MB, a WCTP refusal with a
// 100 KB error text, a raw TCP device sending 1 MiB without the success
// text). No line of the own log or the message log may pass 5000
// characters, the cut marker names the whole length, and the response file
// written for post-processing still holds the whole answer.
#include "connector/DialFormDb.h"
#include "connector/http/HttpDelivery.h"
#include "connector/ssh/SshDelivery.h"
#include "connector/wctp/WctpDelivery.h"
#include "support/FixtureModes.h"
#include "support/PythonPeer.h"

#include <QRegularExpression>

#include <functional>

namespace {

constexpr int kReadable = 5000;

class PeerAnswerCut : public DialFormDb {
protected:
    void SetUp() override
    {
        DialFormDb::SetUp();
        if (HasFatalFailure())
            return;
        HttpDelivery::RegisterProtocols();
        WctpDelivery::RegisterProtocols();
        SshDelivery::RegisterProtocols();  // "tcp" goes to SendTCP
        db->Execute("UPDATE \"users\" SET \"id\" = '5551234', \"maxchars\" = 160 WHERE \"user\" = 'bob'");
    }
    void addPeerCarrier(const char* type, const QString& endpoint, const QString& settings, const QString& body)
    {
        db->Execute(QStringLiteral("INSERT INTO \"carriers\" (\"carrier\", \"dial_type\", \"modem_settings\", "
                                   "\"phone_number\", \"failover\", \"retries\", \"message_limit\", \"max_pin_length\", "
                                   "\"maxchars\") VALUES ('peer', ?, ?, ?, '', 0, 0, 0, 160)"),
                    -1, {QString::fromLatin1(type), QString::number(peer->port), endpoint});
        db->Execute(QStringLiteral("INSERT INTO \"templates\" (\"type\", \"name\", \"settings\", \"subject\", \"body\") "
                                   "VALUES (30, 'peer', ?, '', ?)"),
                    -1, {settings + QStringLiteral("ResponsePath = ") + path("resp") + QStringLiteral("\r\n"), body});
    }
    std::unique_ptr<PythonPeer> peer;
};
ZL_DB_ENGINES(PeerAnswerCut);

struct Road {
    const char* name;
    qsizetype flood;     // characters of the peer's answer at least
    bool keepsResponse;  // the road writes a response file
    std::function<void()> start;  // starts the peer, adds the carrier
};

TEST_P(PeerAnswerCut, NoLogLineOfAFloodingPeerPassesAReadableLength)
{
    const QList<Road> roads = {
        {"web carrier, error body of 1 MB", 1000000, true,
         [this] {
             const QByteArray script =
                 R"([{"status": 500, "body": ")" + QByteArray(1000000 - 4, 'e') + R"(down"}])";
             writeFile(path("script.json"), script);
             ASSERT_TRUE(peer->start("http/httprec.py", {"--journal", path("journal.jsonl"), "--script",
                                                     path("script.json")}))
                 << peer->errors().toStdString();
             addPeerCarrier("pst", "127.0.0.1/hook", "", "|msg|%Message%|");
         }},
        {"WCTP, refusal with an error text of 100 KB", 100000, false,
         [this] {
             ASSERT_TRUE(peer->start("wctp/wctpd.py", {"--journal", path("wctpd.jsonl"), "--script",
                                                   "reject:601:" + QString(100000, QLatin1Char('w'))}))
                 << peer->errors().toStdString();
             addPeerCarrier("wct", "127.0.0.1/wctp", "WCTPResponsesTo = none\r\n", "");
         }},
        {"raw TCP, 1 MiB without the success text", 100000, true,
         [this] {
             ASSERT_TRUE(peer->start("raw/rawdev.py", {"--journal", path("dev.jsonl"), "--reply", "busy ", "--flood",
                                                   "1048571"}))
                 << peer->errors().toStdString();
             addPeerCarrier("tcp", "127.0.0.1", "RawTcpSuccessResponse = OK\r\nRawTcpResponseTimeout = 3\r\n", "");
         }},
    };
    static const QRegularExpression marker(QStringLiteral(" \\.\\.\\.\\(cut, (\\d+) characters in all\\)"));
    for (const Road& road : roads) {
        SCOPED_TRACE(road.name);
        // Each road from a clean log, its own carrier and peer.
        db->Execute("DELETE FROM \"carriers\"");
        db->Execute("DELETE FROM \"templates\"");
        db->Execute("DELETE FROM \"messages\"");
        for (const QString& log : {path("Logs/ZLConnector3.log"), path("Logs/Zephlink.log")})
            QFile::remove(log);
        QDir(path("resp")).removeRecursively();
        FixtureModes::Folder(path("resp"));
        peer = std::make_unique<PythonPeer>();
        road.start();
        if (HasFatalFailure())
            return;
        const int id = addMessage("peer", "page for bob");
        sendPass("peer");
        EXPECT_FALSE(colFlag(id, "sent"));

        const QString own = ownLog();
        int marks = 0;
        for (const QString& log : {own, messageLog()})
            for (const QString& line : log.split(QStringLiteral("\r\n"))) {
                EXPECT_LE(line.size(), kReadable) << line.left(200).toStdString();
                for (auto m = marker.globalMatch(line); m.hasNext();) {
                    ++marks;
                    EXPECT_GE(m.next().captured(1).toLongLong(), road.flood) << line.left(200).toStdString();
                }
            }
        EXPECT_GT(marks, 0) << own.right(3000).toStdString();
        if (road.keepsResponse) {
            const QStringList files = QDir(path("resp")).entryList({"*.txt"}, QDir::Files);
            ASSERT_EQ(files.size(), 1);
            EXPECT_GE(readFile(path("resp/") + files[0]).size(), road.flood);
        }
    }
}

}  // namespace
