// The lookup carrier "data247" in process on both engines, with httprec as
// the lookup service: a wireless number's row released to the carrier of
// its carrier id (the exact id first, so 10 never picks 310) and delivered
// there, the fallback "data247-smtp" with the SMS address as PIN (a hostile
// address refused), LIKE wildcards in the id taken literally, "not wireless"
// permanent, an HTTP error a failed attempt, and a service that never
// answers counting against the lookup carrier up to its limit pass.
#include "connector/DialFormDb.h"
#include "support/ports/TestPorts.h"
#include "connector/http/HttpDelivery.h"
#include "connector/sns/SnsDelivery.h"
#include "support/PythonPeer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Plays a number lookup through sendPass and reads the outcome from the message row, the carrier
// row, the logs and the service's journal. This helper builds the XML the scripted service
// returns. A test scripts the answers, which also creates the lookup carrier, adds the carriers a
// row may move to, queues a message and runs one pass per step. Answers are used up in order, so a
// test relies on one lookup request per pass.
QString answer(const char* status, const char* wless, const QString& id, const QString& sms)
{
    return QStringLiteral("<response><results><result><status>%1</status><wless>%2</wless>"
                          "<carrier_id>%3</carrier_id><sms_address>%4</sms_address></result></results></response>")
        .arg(QLatin1String(status), QLatin1String(wless), id, sms);
}

class Data247Test : public DialFormDb {
protected:
    // The protocols have to be registered before the first pass. Bob's id is set because the
    // lookup template puts it into the request as the phone number.
    void SetUp() override
    {
        DialFormDb::SetUp();
        if (HasFatalFailure())
            return;
        HttpDelivery::RegisterProtocols();
        SnsDelivery::RegisterProtocols();
        db->Execute("UPDATE \"users\" SET \"id\" = '5551234', \"maxchars\" = 160 WHERE \"user\" = 'bob'");
    }
    // The order is fixed: the script file must exist when the peer starts, and the peer's port is
    // known only after that, so the carrier row comes last. A failed start leaves this helper at
    // the assertion, before the carrier is added.
    void startLookup(const QList<QPair<int, QString>>& answers)
    {
        QJsonArray list;
        for (const auto& a : answers)
            list.append(QJsonObject{{"status", a.first}, {"body", a.second}});
        writeFile(path("lookup.json"), QJsonDocument(list).toJson());
        ASSERT_TRUE(lookup.start("http/httprec.py", {"--journal", path("lookup.jsonl"), "--script", path("lookup.json")}))
            << lookup.errors().toStdString();
        addLookupCarrier(lookup.port);
    }
    void addLookupCarrier(quint16 port)
    {
        db->Execute(QStringLiteral("INSERT INTO \"carriers\" (\"carrier\", \"dial_type\", \"modem_settings\", "
                                   "\"phone_number\", \"failover\", \"retries\", \"message_limit\", \"max_pin_length\", "
                                   "\"maxchars\") VALUES ('data247', 'get', ?, '127.0.0.1/lookup', '', 0, 0, 0, 0)"),
                    -1, {QString::number(port)});
        // The body lists name and value pairs between bars, one pair per line. They become the
        // query string, with %RecipientId% replaced by the recipient's id, so the second pair
        // arrives as phone=5551234.
        db->Execute(QStringLiteral("INSERT INTO \"templates\" (\"type\", \"name\", \"settings\", \"subject\", \"body\") "
                                   "VALUES (30, 'data247', '', '', ?)"),
                    -1, {QStringLiteral("|key|s3cr3t|\r\n|phone|%RecipientId%|")});
    }
    // What modem_settings means depends on the type: "accept" for the default "tst", a port number
    // for the others. A "tst" target never has to deliver here, it only has to exist so that a row
    // can be moved to it.
    void addTarget(const QString& key, const QString& type = QStringLiteral("tst"), quint16 port = 0)
    {
        db->Execute(QStringLiteral("INSERT INTO \"carriers\" (\"carrier\", \"dial_type\", \"modem_settings\", "
                                   "\"phone_number\", \"failover\", \"retries\", \"message_limit\", \"max_pin_length\", "
                                   "\"maxchars\") VALUES (?, ?, ?, '127.0.0.1/hook', '', 0, 0, 0, 0)"),
                    -1, {key, type, type == QLatin1String("tst") ? QStringLiteral("accept") : QString::number(port)});
    }
    // The journal holds one JSON object per line. The final line break leaves an empty last piece,
    // which is skipped so that the size equals the number of requests.
    QList<QJsonObject> journal(const char* name)
    {
        QList<QJsonObject> out;
        for (const QByteArray& line : readFile(path(name)).split('\n'))
            if (!line.isEmpty())
                out << QJsonDocument::fromJson(line).object();
        return out;
    }
    PythonPeer lookup;
};
ZL_DB_ENGINES(Data247Test);

TEST_P(Data247Test, AnswersDecideWhereTheRowGoes)
{
    const QString ok = QStringLiteral("alice@sms.example");
    // The columns after the body are the row's expected state after one pass. Id "10" must find
    // data247-10-x although "data247-310-web" also contains 10; "999" has no carrier and falls
    // back to data247-smtp. As a LIKE pattern "3_0" would match 310 and "%" would match
    // everything, so both must end at the fallback too. An address field holding two addresses is
    // refused and costs the row an attempt.
    const struct Case {
        int status;
        QString body;
        // expected
        const char* carrier;
        const char* pin;
        bool lock, sent, error;
        int retries;
        const char* line;
    } cases[] = {
        {200, answer("OK", "Y", "310", ok), "data247-310-web", "", false, false, false, 0,
         "Changing message's carrier to: data247-310-web"},
        {200, answer("ok", "y", "10", ok), "data247-10-x", "", false, false, false, 0,
         "Changing message's carrier to: data247-10-x"},
        {200, answer("ok", "y", "999", ok), "data247-smtp", "alice@sms.example", false, false, false, 0,
         "Changing message's carrier to: data247-smtp and message's PIN to: alice@sms.example"},
        // Wildcards in the id are its own characters.
        {200, answer("ok", "y", "3_0", ok), "data247-smtp", "alice@sms.example", false, false, false, 0, ""},
        {200, answer("ok", "y", "%", ok), "data247-smtp", "alice@sms.example", false, false, false, 0, ""},
        {200, answer("ok", "y", "999", "a@b.example, ops@evil.example"), "data247", "", false, false, false, 1,
         "Unable to find matching carrier for: data247-999-"},
        {200, answer("ok", "n", "310", ok), "data247", "", false, true, true, 0, "Not a wireless phone number"},
        {200, answer(" ok", "y", "310", ok), "data247", "", false, false, false, 1, "Carrier information not retrieved"},
        {302, QString(), "data247", "", false, false, false, 1, "Server returned error: 302"},
    };
    QList<QPair<int, QString>> answers;
    for (const Case& c : cases)
        answers << qMakePair(c.status, c.body);
    // Answers are scripted in case order, so case n is judged by answer n. The journal size
    // checked after the loop confirms that each pass asked exactly once.
    startLookup(answers);
    for (const char* target : {"data247-310-web", "data247-10-x", "data247-smtp"})
        addTarget(target);
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(n);
        const int id = addMessage("data247", "Rack 7 down");
        sendPass("data247");
        EXPECT_EQ(col(id, "carrier"), c.carrier);
        EXPECT_EQ(col(id, "pin"), c.pin);
        EXPECT_EQ(colFlag(id, "lock"), c.lock);
        // A row that was moved or is to be tried again goes back to dialer 0. Only the finished
        // one keeps the 3.
        EXPECT_EQ(col(id, "dialer"), c.sent ? "3" : "0");
        // "sent" means the row is finished, not that it was delivered: a number that is not
        // wireless ends with both sent and error set and no retry counted.
        EXPECT_EQ(colFlag(id, "sent"), c.sent);
        EXPECT_EQ(colFlag(id, "error"), c.error);
        EXPECT_EQ(col(id, "retries"), QString::number(c.retries));
        // An empty expected line skips the log check; those cases are judged by the row alone.
        if (*c.line) {
            EXPECT_TRUE(ownLog().contains(QString::fromLatin1(c.line) + "\r\n")) << ownLog().toStdString();
        }
        // The failed row waits out its interval; the next case's row is new.
        db->Execute("UPDATE \"messages\" SET \"scheduled\" = FALSE WHERE \"carrier\" = 'data247'");
        ++n;
    }
    const QList<QJsonObject> got = journal("lookup.jsonl");
    ASSERT_EQ(got.size(), int(std::size(cases)));
    EXPECT_EQ(got[0]["target"].toString(), "/lookup?key=s3cr3t&phone=5551234");
    const QString log = plainLog();
    EXPECT_TRUE(log.contains("Send using HTTPGET protocol\n"));
    EXPECT_TRUE(log.contains("Sending message to http://127.0.0.1:" + QString::number(lookup.port) + "/lookup\n"));
    // The values are masked with one star per character, six for the key and seven for 5551234,
    // while the parameter names stay readable.
    EXPECT_TRUE(log.contains("Parameters:\nkey=******\nphone=*******\n"));
    EXPECT_FALSE(log.contains("s3cr3t"));
    // A finished lookup only moves the row, so it must not be logged as a delivery.
    EXPECT_FALSE(log.contains("SUCCESSFUL"));
    EXPECT_TRUE(log.contains("Failed Attempt Stn:1 To:bob Frm:alice Msg:Rack 7 down\n"));
    EXPECT_TRUE(messageLog().contains("FAILED Stn:1 To:bob Frm:alice Msg:Rack 7 down"));
    // Only the last run counted against the lookup carrier: every other
    // answer held a status, the 302 none.
    EXPECT_EQ(value("SELECT \"retries\" FROM \"carriers\" WHERE \"carrier\" = 'data247'"), "1");
}

// Needs two passes, since the lookup pass only changes the row's carrier and leaves the row
// waiting. The pass for the new carrier then sends the message itself.
TEST_P(Data247Test, AReroutedRowIsDeliveredByItsNewCarrier)
{
    PythonPeer web;
    writeFile(path("web.json"), R"([{"status": 200, "body": "OK"}])");
    ASSERT_TRUE(web.start("http/httprec.py", {"--journal", path("web.jsonl"), "--script", path("web.json")}));
    startLookup({{200, answer("ok", "y", "310", "x@sms.example")}});
    // A real HTTP target this time, with its own peer, so the delivered request can be read back
    // from a separate journal.
    addTarget("data247-310-web", "pst", web.port);
    db->Execute(QStringLiteral("INSERT INTO \"templates\" (\"type\", \"name\", \"settings\", \"subject\", \"body\") "
                               "VALUES (30, 'data247-310-web', '', '', '|msg|%Message%|')"));
    const int id = addMessage("data247", "Rack 7 down");
    sendPass("data247");
    ASSERT_EQ(col(id, "carrier"), "data247-310-web");
    sendPass("data247-310-web");
    const QList<QJsonObject> got = journal("web.jsonl");
    ASSERT_EQ(got.size(), 1) << ownLog().toStdString();
    // The journal stores the body as hex. Decoded, it shows the spaces of the message sent as %20,
    // not as plus signs.
    EXPECT_EQ(QByteArray::fromHex(got[0]["body"].toString().toLatin1()), "msg=Rack%207%20down");
    EXPECT_TRUE(colFlag(id, "sent"));
    EXPECT_FALSE(colFlag(id, "error"));
}

// Counts failures on the carrier row, not only on the message: passes one and two raise its
// counter to 1 and 2, and the third reaches the limit.
TEST_P(Data247Test, AServiceThatNeverAnswersCountsAgainstTheLookupCarrier)
{
    addLookupCarrier(ZlTestPorts::FreePort());  // nothing listens there
    const int id = addMessage("data247", "Rack 7 down");
    for (int pass = 1; pass <= 2; ++pass) {
        // Moves the last attempt far into the past, so the row is due at once and the pass does
        // not skip it while it waits for its retry interval.
        db->Execute("UPDATE \"messages\" SET \"last_try\" = '2000-01-01 00:00:00'");
        sendPass("data247");
        EXPECT_EQ(value("SELECT \"retries\" FROM \"carriers\" WHERE \"carrier\" = 'data247'"), QString::number(pass));
    }
    db->Execute("UPDATE \"messages\" SET \"last_try\" = '2000-01-01 00:00:00'");
    sendPass("data247");
    const QString log = ownLog();
    EXPECT_TRUE(log.contains("Unable to connect to server\r\n"));
    EXPECT_TRUE(log.contains("Carrier retry limit reached. Marking pending messages as bad\r\n"));
    // Reaching the limit also sets the counter back to 0, so messages queued later start with a
    // fresh count. The waiting row is closed as sent with error and is not tried again.
    EXPECT_EQ(value("SELECT \"retries\" FROM \"carriers\" WHERE \"carrier\" = 'data247'"), "0");
    EXPECT_TRUE(colFlag(id, "sent"));
    EXPECT_TRUE(colFlag(id, "error"));
}

}  // namespace
