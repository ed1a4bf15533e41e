// The lookup and WCTP roads with the real programs, on both engines: zlsched
// routes bob's row to the lookup carrier "data247" and alice's to a WCTP
// carrier; zlconnector1 asks the lookup service (httprec), re-routes bob's
// row to "data247-310-web" and delivers it there by POST, and posts alice's
// page to wctpd as one WCTP document.
#include "connector/DeliveryRoad.h"
#include "support/PythonPeer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Runs the whole road once: three Python peers start on ports of their own, those ports go into
// the carrier rows, the programs start, and two messages are queued. The verdict is then read from
// three places: the message rows, the peers' journals and the programs' logs. The peers must be up
// before the carriers are inserted, since a port is known only after start, and the journals are
// read only once both rows are marked sent.
class LookupRoad : public DeliveryRoad {
protected:
    // Returns one object per non-empty line, as split leaves an empty piece after a final newline.
    // A line that does not parse still adds an empty object, so it counts in the size checks.
    QList<QJsonObject> journal(const QString& file)
    {
        QList<QJsonObject> out;
        for (const QByteArray& line : readFile(file).split('\n'))
            if (!line.isEmpty())
                out << QJsonDocument::fromJson(line).object();
        return out;
    }
};
ZL_DB_ENGINES(LookupRoad);

TEST_P(LookupRoad, ARowIsLookedUpReroutedAndDeliveredAndAPageGoesByWctp)
{
    PythonPeer lookup, web, wctp;
    // The 310 in this answer reappears in the name of the carrier the row moves to,
    // data247-310-web. A different id here needs a carrier and a template of the matching name
    // below.
    writeFile(path("lookup.json"),
              R"([{"status": 200, "body": "<response><status>OK</status><wless>y</wless><carrier_id>310</carrier_id><sms_address>x@sms.example</sms_address></response>"}])");
    writeFile(path("web.json"), R"([{"status": 200, "body": "OK"}])");
    ASSERT_TRUE(lookup.start("http/httprec.py", {"--journal", path("lookup.jsonl"), "--script", path("lookup.json")}));
    ASSERT_TRUE(web.start("http/httprec.py", {"--journal", path("web.jsonl"), "--script", path("web.json")}));
    ASSERT_TRUE(wctp.start("wctp/wctpd.py", {"--journal", path("wctpd.jsonl"), "--script", "accept"}));
    db->Execute("INSERT INTO \"carriers\" (\"carrier\", \"dial_type\", \"modem_settings\", \"phone_number\", \"retries\", "
                "\"message_limit\", \"max_pin_length\", \"maxchars\", \"username\", \"password\") VALUES "
                "('data247', 'get', ?, '127.0.0.1/lookup', 0, 0, 0, 0, '', ''), "
                "('data247-310-web', 'pst', ?, '127.0.0.1/hook', 0, 0, 0, 0, '', ''), "
                "('w1', 'wct', ?, '127.0.0.1/wctp', 0, 0, 0, 0, 'acct', 'pw')",
                -1, {QString::number(lookup.port), QString::number(web.port), QString::number(wctp.port)});
    // Both templates bear the name of their carrier. The body lists name and value between bars,
    // so |phone|%RecipientId%| becomes phone=5551234 for bob.
    db->Execute("INSERT INTO \"templates\" (\"type\", \"name\", \"settings\", \"subject\", \"body\") VALUES "
                "(30, 'data247', '', '', '|phone|%RecipientId%|'), (30, 'data247-310-web', '', '', '|msg|%Message%|')");
    db->Execute("INSERT INTO \"users\" (\"user\", \"full_name\", \"id\", \"carrier\", \"priority\", \"maxchars\") VALUES "
                "('bob', 'Bob B', '5551234', 'data247', 5, 0), ('alice', 'Alice A', '5559876', 'w1', 5, 0)");
    startRoad();
    const int looked = queue("bob", "ops", "Rack 7 down");
    const int paged = queue("alice", "ops", "Rack 8 down");
    for (int id : {looked, paged})
        ASSERT_TRUE(waitFor([&] { return msgFlag(id, "sent"); }, 60000))
            << id << log("ZLSched.log").toStdString() << log("ZLConnector1.log").toStdString();

    // The error flag needs its own check, because a message that was given up is marked sent as
    // well.
    EXPECT_FALSE(msgFlag(looked, "error"));
    EXPECT_EQ(msg(looked, "carrier"), "data247-310-web");
    const QList<QJsonObject> asked = journal(path("lookup.jsonl"));
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0]["target"].toString(), "/lookup?phone=5551234");
    const QList<QJsonObject> posted = journal(path("web.jsonl"));
    ASSERT_EQ(posted.size(), 1);
    // The journal holds the body as hex. Spaces must arrive as %20, not as a plus sign.
    EXPECT_EQ(QByteArray::fromHex(posted[0]["body"].toString().toLatin1()), "msg=Rack%207%20down");

    EXPECT_FALSE(msgFlag(paged, "error"));
    const QList<QJsonObject> documents = journal(path("wctpd.jsonl"));
    ASSERT_EQ(documents.size(), 1);
    EXPECT_EQ(documents[0]["decoded"].toString(), "Rack 8 down");
    // The log line may trail the database flags, so it gets its own wait.
    EXPECT_TRUE(waitFor([&] { return log("ZLConnector1.log").contains("Changing message's carrier to: data247-310-web"); },
                        10000));
}

}  // namespace
