// The web carriers' runs in process on both engines against the recording
// server httprec: the POST form with hostile values, Basic credentials and
// the response kit (file, batch with the path as one argument, station-7
// row); the success and error texts, a redirect, a silent server, an
// endless body; GET's query, its persistent headers, the censored log line
// and its failure columns.
#include "connector/DialFormDb.h"
#include "connector/http/HttpDelivery.h"
#include "support/FixtureModes.h"
#include "support/PythonPeer.h"

#include "shared/text/Cp1252.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrlQuery>

namespace {

// One request as httprec journaled it. The headers stay a list of pairs, not a map, so a name sent
// twice is still visible to count().
struct Request {
    QString method, target, basic;
    QList<QPair<QString, QString>> headers;
    QByteArray body;
    // Names compare without regard to case, as HTTP field names do; each comparison adds 0 or 1.
    // The tests use it to tell a header sent once from one doubled or left out.
    int count(const QString& name) const
    {
        int n = 0;
        for (const auto& h : headers)
            n += h.first.compare(name, Qt::CaseInsensitive) == 0;
        return n;
    }
    // The first match wins. An absent header and one with an empty value both come back empty, so
    // absence has to be checked with count().
    QString header(const QString& name) const
    {
        for (const auto& h : headers)
            if (h.first.compare(name, Qt::CaseInsensitive) == 0)
                return h.second;
        return {};
    }
};

// The pairs of a form body, decoded over Windows-1252.
QList<QPair<QString, QString>> formPairs(const QByteArray& body)
{
    // The raw body is cut at "&" and at the first "=" before any percent-decoding, so "msg=a%26b"
    // gives one pair, msg and "a&b". A "+" is not turned into a space here: a sender that wrote
    // spaces as "+" would fail the comparison with the message text.
    QList<QPair<QString, QString>> out;
    for (const QByteArray& pair : body.split('&')) {
        const qsizetype eq = pair.indexOf('=');
        out.append({Cp1252::toUnicode(QByteArray::fromPercentEncoding(pair.left(eq))),
                    Cp1252::toUnicode(QByteArray::fromPercentEncoding(pair.mid(eq + 1)))});
    }
    return out;
}

// Fixture for whole sending passes: a test sets up the peer, a carrier, its template and messages,
// calls sendPass(), then compares the journal, the log and the database columns. startPeer() comes
// before addWebCarrier(), because the carrier row stores peer.port.
class HttpRunTest : public DialFormDb {
protected:
    void SetUp() override
    {
        DialFormDb::SetUp();
        // A fatal assertion in the base SetUp() leaves only that function, so without this check
        // the statements below would run on a fixture that was not fully set up.
        if (HasFatalFailure())
            return;
        HttpDelivery::RegisterProtocols();
        // bob's id is what %RecipientId% turns into, in the endpoint as well as in the body:
        // "/hook/%RecipientId%" is requested as "/hook/5551234".
        db->Execute("UPDATE \"users\" SET \"id\" = '5551234', \"maxchars\" = 160 WHERE \"user\" = 'bob'");
    }
    // Starts httprec with the given answers (JSON list).
    void startPeer(const QByteArray& script)
    {
        // The script has to be on disk before the start, since the peer is handed only its path.
        writeFile(path("script.json"), script);
        ASSERT_TRUE(peer.start("http/httprec.py", {"--journal", path("journal.jsonl"), "--script", path("script.json")}))
            << peer.errors().toStdString();
    }
    // For a web carrier modem_settings holds the port and phone_number the host with its path, so
    // the endpoint is given without a port. The retries argument sets the carrier's own count of
    // failed runs, which is separate from the count kept on each message.
    void addWebCarrier(const QString& key, const char* type, const QString& endpoint, int retries = 0,
                       const QString& user = QString(), const QString& password = QString())
    {
        db->Execute(QStringLiteral("INSERT INTO \"carriers\" (\"carrier\", \"dial_type\", \"modem_settings\", "
                                   "\"phone_number\", \"failover\", \"retries\", \"message_limit\", \"max_pin_length\", "
                                   "\"maxchars\", \"username\", \"password\") VALUES (?, ?, ?, ?, '', ?, 0, 0, 160, ?, ?)"),
                    -1, {key, QString::fromLatin1(type), QString::number(peer.port), endpoint, retries, user, password});
    }
    // The template carries the carrier's key as its name, which ties the two together. The
    // settings are "Name = Value" lines ended by CR LF; the body is the pattern the request is
    // built from.
    void addTemplate(const QString& carrier, const QString& settings, const QString& body)
    {
        db->Execute(QStringLiteral("INSERT INTO \"templates\" (\"type\", \"name\", \"settings\", \"subject\", \"body\") "
                                   "VALUES (30, ?, ?, '', ?)"),
                    -1, {carrier, settings, body});
    }
    // Reads the whole journal anew at each call, so the list holds the requests of all passes
    // since the peer started, in the order they were written. A test with several passes must
    // expect running totals.
    QList<Request> journal()
    {
        QList<Request> out;
        for (const QByteArray& line : readFile(path("journal.jsonl")).split('\n')) {
            // The split leaves an empty piece after the last line break; taken as a request it
            // would make every count one too high.
            if (line.isEmpty())
                continue;
            const QJsonObject o = QJsonDocument::fromJson(line).object();
            Request r;
            r.method = o["method"].toString();
            r.target = o["target"].toString();
            r.basic = o["basic"].toString();
            for (const QJsonValue& h : o["headers"].toArray())
                r.headers.append({h.toArray()[0].toString(), h.toArray()[1].toString()});
            // The journal holds the body as hex digits, so bytes that are no valid text, such as
            // 0xFF, come back unchanged.
            r.body = QByteArray::fromHex(o["body"].toString().toLatin1());
            out << r;
        }
        return out;
    }
    // Moves the last try of every message far into the past, so that the wait between attempts
    // does not keep a failed message out of the next pass.
    void makeDue() { db->Execute("UPDATE \"messages\" SET \"last_try\" = '2000-01-01 00:00:00'"); }
    // No log, notice or response file holds the secret or its Base64.
    void expectNoSecret(const QByteArray& secret)
    {
        // Looks at the files directly in the three folders, not in subfolders; a folder that does
        // not exist adds nothing. The Base64 form is that of "gw:" plus the secret, as a Basic
        // header carries it, so the check fits only a carrier whose user name is gw.
        for (const QString& folder : {path("Logs"), dbDir() + "MailOut", path("resp dir")})
            for (const QFileInfo& fi : QDir(folder).entryInfoList(QDir::Files)) {
                const QByteArray bytes = readFile(fi.filePath());
                EXPECT_FALSE(bytes.contains(secret)) << fi.filePath().toStdString();
                EXPECT_FALSE(bytes.contains(("gw:" + secret).toBase64())) << fi.filePath().toStdString();
            }
    }
    PythonPeer peer;
};
ZL_DB_ENGINES(HttpRunTest);

TEST_P(HttpRunTest, PostFormCredentialsAndResponseKit)
{
    startPeer(R"([{"status": 200, "body": "RESULT=OK id=9"}])");
    // The space in the folder name is part of the test: a response path passed on without quoting
    // would reach the batch as several arguments.
    const QString resp = path("resp dir");
    FixtureModes::Folder(resp);
    // The batch writes its argument count and its first argument to args.out beside the response
    // file, where the test reads them back.
    writeFile(resp + "/pstproc.bat", "printf '%s\\n' \"$#\" \"$1\" > \"$(dirname \"$1\")/args.out\"\n");
    addWebCarrier("web", "pst", "127.0.0.1/hook/%RecipientId%", 0, "gw", "s3cret");
    // The escape \061 is a decimal character code, 61 being "=", so the text looked for is
    // "RESULT=OK". Read as octal it would be "1" and the scripted answer would not match. With
    // LogCredentials on, the log must name the user and still censor the password.
    addTemplate("web",
                "HttpSuccessResponse = RESULT\\061OK\r\nResponsePath = " + resp + "\r\nResponseRecipient = ops\r\n"
                "LogCredentials = True\r\nFilter = \r\n",
                "|X-Source|zl|\r\n\r\n|to|%RecipientId%|\r\n|msg|%Message%|");
    // The value holds the form's own "&" and "=", quotes, a line break, something shaped like a
    // pattern entry, a bare percent sign, a macro name and a euro sign. If it were expanded again
    // or split, the body would show a third pair or a changed msg.
    const QString text = QString::fromUtf8("Rack 7 & 8: t=41 \"hot\" 'now'\r\n|to|+1900| 100% %Sender% \xe2\x82\xac");
    const int id = addMessage("web", text);
    sendPass("web");

    const QList<Request> got = journal();
    ASSERT_EQ(got.size(), 1) << ownLog().toStdString();
    EXPECT_EQ(got[0].method, "POST");
    EXPECT_EQ(got[0].target, "/hook/5551234");
    EXPECT_EQ(got[0].basic, "gw:s3cret");
    EXPECT_EQ(got[0].count("X-Source"), 1);
    EXPECT_EQ(got[0].header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(got[0].count("Cookie"), 0);
    EXPECT_EQ(formPairs(got[0].body), (QList<QPair<QString, QString>>{{"to", "5551234"}, {"msg", text}}));
    EXPECT_TRUE(colFlag(id, "sent"));
    EXPECT_FALSE(colFlag(id, "error"));
    const QString log = ownLog();
    EXPECT_TRUE(log.contains("Send using HTTPPOST protocol\r\n"));
    EXPECT_TRUE(log.contains("Sending message to http://127.0.0.1:" + QString::number(peer.port) + "/hook/5551234"));
    EXPECT_TRUE(log.contains("Server returned response: 200\r\n"));
    EXPECT_TRUE(log.contains("HttpSuccessResponse found\r\n"));
    EXPECT_TRUE(log.contains("Using Credentials - Username: gw  Password: (CENSORED)"));
    EXPECT_FALSE(log.contains("Sending message\r\n"));
    EXPECT_FALSE(log.contains("Disconnected from server"));

    // The response file in the POST layout, the batch with its path as one
    // argument, and the station-7 row for ops from bob.
    const QStringList files = QDir(resp).entryList({"ZLConnector3*.txt"}, QDir::Files);
    // The name filter leaves out pstproc.bat and args.out, which lie in the same folder.
    ASSERT_EQ(files.size(), 1);
    const QByteArray file = readFile(resp + "/" + files[0]);
    EXPECT_TRUE(file.startsWith("Status:\r\nOK\r\n\r\nHeaders:\r\n")) << file.toStdString();
    EXPECT_TRUE(file.endsWith("Body:\r\nRESULT=OK id=9\r\n")) << file.toStdString();
    // A count of 1 followed by the full path shows that the space in "resp dir" did not split the
    // argument.
    EXPECT_EQ(readFile(resp + "/args.out"), ("1\n" + resp + "/" + files[0] + "\n").toUtf8());
    EXPECT_TRUE(log.contains("Post-processing file: " + resp + "/" + files[0]));
    // The response row runs the other way from the message: it goes to the ResponseRecipient ops
    // and comes from bob, who was the recipient of the request.
    auto rs = db->OpenRecordset("SELECT \"user\", \"frm\", \"station\", \"scheduled\", \"message\", \"last_recipient\" "
                                "FROM \"messages\" WHERE \"station\" = 7");
    ASSERT_FALSE(rs->Eof());
    EXPECT_EQ(rs->Fields("user").toText(), "ops");
    EXPECT_EQ(rs->Fields("frm").toText(), "bob");
    EXPECT_EQ(rs->Fields("last_recipient").toText(), "bob");
    // value_or(true) makes a value that cannot be read as a flag fail the check instead of passing
    // as false.
    EXPECT_FALSE(rs->Fields("scheduled").toCBool().value_or(true));
    EXPECT_TRUE(rs->Fields("message").toText().startsWith("Status: OK\r\n\r\nHeaders:\r\n"));
    EXPECT_TRUE(rs->Fields("message").toText().endsWith("Body:\r\nRESULT=OK id=9\r\n\r\n"));
    EXPECT_TRUE(log.contains("Response sent to Recipient: ops\r\n"));
    expectNoSecret("s3cret");
}

// The five scripted answers are used up in order, one for each pass: "busy" and "RESULT=OK" go to
// the first message, "FAIL now", the redirect and the silence to the second.
TEST_P(HttpRunTest, SuccessTextsAndBadServers)
{
    startPeer(R"([{"body": "busy"}, {"body": "RESULT=OK"}, {"body": "FAIL now"}, {"status": 302, "location": "http://127.0.0.1:9/x"},
                 {"hang": true}])");
    addWebCarrier("web", "pst", "127.0.0.1/p", 0);
    addTemplate("web", "HttpSuccessResponse = RESULT\\061OK\r\nHttpResponseTimeout = 2\r\n", "|msg|%Message%|");
    const int a = addMessage("web", "first");
    sendPass("web");
    EXPECT_TRUE(ownLog().contains("HttpSuccessResponse not found\r\n"));
    EXPECT_EQ(col(a, "retries"), "1");
    EXPECT_FALSE(colFlag(a, "sent"));
    makeDue();
    sendPass("web");
    EXPECT_TRUE(colFlag(a, "sent"));
    QList<Request> got = journal();
    ASSERT_EQ(got.size(), 2);
    // The retry must build the same body again from the stored message and template.
    EXPECT_EQ(got[0].body, got[1].body);

    // From here only the error list is set. The 302 that follows has no FAIL in its script, so it
    // is the status that makes that attempt fail.
    db->Execute("UPDATE \"templates\" SET \"settings\" = ? WHERE \"name\" = 'web'", -1,
                {QString("HttpErrorResponse = FAIL\r\nHttpResponseTimeout = 2")});
    const int b = addMessage("web", "second");
    sendPass("web");
    EXPECT_TRUE(ownLog().contains("HttpErrorResponse found\r\n"));
    EXPECT_EQ(col(b, "retries"), "1");

    // A redirect is an answer of its own: not followed.
    makeDue();
    sendPass("web");
    // Four requests so far, two for each message. The log writes control characters as decimal
    // codes, so <13><10> is the CR LF after the status text.
    EXPECT_EQ(journal().size(), 4);
    EXPECT_TRUE(ownLog().contains("Received: Found<13><10>"));
    EXPECT_EQ(col(b, "retries"), "2");

    // A silent server: no answer within the time-out.
    db->Execute("UPDATE \"messages\" SET \"retries\" = 0");
    // Both counters go back to 0, so the failures above cannot bring a retry limit into play
    // during the time-out pass.
    db->Execute("UPDATE \"carriers\" SET \"retries\" = 0");
    makeDue();
    QElapsedTimer t;
    t.start();
    sendPass("web");
    // The time covers the whole pass. The lower bound shows that the 2 second time-out was really
    // waited for, the upper one that nothing waited much longer; both leave room for a slow
    // machine.
    EXPECT_LT(t.elapsed(), 15000);
    EXPECT_GE(t.elapsed(), 1500);
    EXPECT_TRUE(ownLog().contains("Unable to connect to server\r\n")) << ownLog().right(1500).toStdString();
    EXPECT_TRUE(ownLog().contains("No answer within 2 seconds\r\n"));
    EXPECT_FALSE(colFlag(b, "sent"));
}

TEST_P(HttpRunTest, EndlessBodyIsCut)
{
    startPeer(R"([{"endless": true}])");
    addWebCarrier("web", "pst", "127.0.0.1", 0);
    // The 20 second time-out leaves room for the size limit of 1048576 bytes (1024 * 1024) to end
    // the reading first.
    addTemplate("web", "HttpResponseTimeout = 20\r\n", "|msg|%Message%|");
    const int id = addMessage("web", "x");
    sendPass("web");
    EXPECT_TRUE(ownLog().contains("Response body cut at 1048576 bytes\r\n")) << ownLog().left(4000).toStdString();
    EXPECT_TRUE(colFlag(id, "sent"));  // a 200 with neither list set
}

TEST_P(HttpRunTest, GetQueryHeadersAndFailure)
{
    // The single scripted answer has to serve both requests of the first pass and those of the
    // second.
    startPeer(R"([{"status": 500, "body": "down"}])");
    addWebCarrier("g", "get", "127.0.0.1/q", 0);
    // A GET pattern has its parameters before the blank line and its headers after it, the reverse
    // of the POST form's order.
    addTemplate("g", "", "|msg|%Message%||password|pw|\r\n\r\n|X-Persist|p|");
    // With a limit of 1 the first failure only counts up; the second one makes the message fail
    // for good.
    form->RetryLimit = 1;
    // The value holds a blank line and a complete header entry. If it were split along with the
    // pattern, X-Evil would become a real header.
    const int a = addMessage("g", "hello\r\n\r\n|X-Evil|1|");
    const int b = addMessage("g", "two");
    sendPass("g");
    QList<Request> got = journal();
    // Two requests in one pass: a 500 for the first message does not keep the second from being
    // tried.
    ASSERT_EQ(got.size(), 2);
    EXPECT_EQ(got[0].method, "GET");
    // CR LF became %0D%0A and "|" became %7C, so the value stays inside the query.
    EXPECT_EQ(got[0].target, "/q?msg=hello%0D%0A%0D%0A%7CX-Evil%7C1%7C&password=pw");
    EXPECT_EQ(got[0].count("X-Evil"), 0);
    EXPECT_EQ(got[0].header("X-Persist"), "p");
    EXPECT_EQ(got[1].header("X-Persist"), "p");
    const QString log = ownLog();
    EXPECT_TRUE(log.contains("Send using HTTPGET protocol\r\n"));
    EXPECT_TRUE(log.contains("password: (CENSORED)\r\n"));
    EXPECT_FALSE(log.contains("password: pw"));
    EXPECT_TRUE(log.contains("Server returned error: 500\r\n"));
    EXPECT_EQ(col(a, "retries"), "1");
    makeDue();
    sendPass("g");
    // A message given up has both flags set and its retries back at 0, so sent alone does not mean
    // delivered; it has to be read together with error.
    EXPECT_TRUE(colFlag(a, "sent"));
    EXPECT_TRUE(colFlag(a, "error"));
    EXPECT_EQ(col(a, "retries"), "0");
    EXPECT_EQ(col(b, "retries"), "0");
    EXPECT_TRUE(messageLog().contains("FAILED Stn:1 To:bob Frm:alice DB Msg:two"));
}

// Every answer a 500, message retry limit 1: the missing recipient fails at
// once with its stored text, the others fail attempts and the carrier counts
// one failed run; in the next run bob fails at his limit, dave goes to his
// failover erin, and the carrier at its limit gives up what is left.
TEST_P(HttpRunTest, FailureRoad)
{
    startPeer(R"([{"status": 500, "body": "down"}])");
    // dave has a failover and bob has none set here, so the same limit leads to two different
    // ends.
    db->Execute("INSERT INTO \"users\" (\"user\", \"full_name\", \"id\", \"failover\") VALUES ('dave', 'Dave', '2', 'erin')");
    addWebCarrier("web", "pst", "127.0.0.1", 0);
    addTemplate("web", "", "|msg|%Message%|");
    form->RetryLimit = 1;
    const int bob = addMessage("web", "to bob");
    const int dave = addMessage("web", "to dave", 0, QString(), "dave");
    const int ghost = addMessage("web", "to ghost", 0, QString(), "ghost");
    sendPass("web");
    EXPECT_TRUE(messageLog().contains("FAILED Stn:1 To:ghost Frm:alice Msg:to ghost")) << messageLog().toStdString();
    EXPECT_TRUE(colFlag(ghost, "error"));
    EXPECT_EQ(col(bob, "retries"), "1");
    EXPECT_EQ(col(dave, "retries"), "1");
    // Three messages failed in this run, yet the carrier counts 1: its counter goes by run, not by
    // message.
    EXPECT_EQ(value("SELECT \"retries\" FROM \"carriers\" WHERE \"carrier\" = 'web'"), "1");
    // Queued between the runs, this message brings no failed attempt from the first one. At a
    // message limit of 1 it is therefore the carrier's limit that has to mark it bad.
    const int late = addMessage("web", "late");

    makeDue();
    sendPass("web");
    const QString log = ownLog(), messages = messageLog();
    EXPECT_TRUE(log.contains("Message retry limit reached\r\n"));
    EXPECT_TRUE(messages.contains("Recipient Failover: message redirected from: dave to: erin"));
    EXPECT_TRUE(colFlag(bob, "error"));
    // The failover rewrites the recipient in the same row, which stays unsent for erin.
    EXPECT_EQ(col(dave, "user"), "erin");
    EXPECT_FALSE(colFlag(dave, "sent"));
    EXPECT_TRUE(log.contains("Carrier retry limit reached. Marking pending messages as bad\r\n")) << log.toStdString();
    EXPECT_TRUE(colFlag(late, "error"));
    EXPECT_TRUE(messages.contains("FAILED Stn:1 To:bob Frm:alice Msg:late"));
    EXPECT_FALSE(log.contains("Message not accepted"));
    EXPECT_FALSE(log.contains("Sending message\r\n"));
}

// SendMessageFile posts a regular file of the drop-file folder and moves it;
// a name outside it makes no request. The answer, a body with a NUL and SQL,
// is stored as data in the response row.
TEST_P(HttpRunTest, MessageFileAndHostileAnswer)
{
    startPeer(R"([{"status": 200, "body": "ok\u0000'); DROP TABLE \"users\"; --"}])");
    addWebCarrier("web", "pst", "127.0.0.1/up", 0);
    addTemplate("web", "HttpPostType = headbody\r\nSendMessageFile = True\r\nResponseRecipient = ops\r\n", "%Message%");
    // The bytes 0x01 and 0xFF would show any text conversion on the way, because the request body
    // must equal the file byte for byte.
    writeFile(path("ascii/page.bin"), QByteArray("file \x01\xff bytes"));
    writeFile(path("outside.bin"), "secret");
    const int good = addMessage("web", path("ascii/page.bin"));
    // This name starts with the drop-file folder's own path and leaves it through "..", so a
    // comparison of prefixes alone would accept it.
    const int refused = addMessage("web", path("ascii/../outside.bin"));
    sendPass("web");
    const QList<Request> got = journal();
    ASSERT_EQ(got.size(), 1);
    EXPECT_EQ(got[0].body, QByteArray("file \x01\xff bytes"));
    EXPECT_TRUE(colFlag(good, "sent"));
    EXPECT_FALSE(QFile::exists(path("ascii/page.bin")));
    EXPECT_TRUE(messageLog().contains(" Sent Msg: Contents of "));
    EXPECT_FALSE(colFlag(refused, "sent"));
    // A refused file counts as a failed attempt although no request was made.
    EXPECT_EQ(col(refused, "retries"), "1");
    EXPECT_TRUE(ownLog().contains("File not found: "));
    // The users table still has its one row, so the SQL in the answer was not run.
    EXPECT_EQ(value("SELECT COUNT(*) FROM \"users\""), "1");
    const QString row = value("SELECT \"message\" FROM \"messages\" WHERE \"station\" = 7");
    // Passes whether or not the NUL survives storing; what must be there is the whole SQL text as
    // plain data.
    EXPECT_TRUE(row.contains(QString("ok") + QChar(0) + "'); DROP TABLE \"users\"; --") ||
                row.contains("'); DROP TABLE \"users\"; --"))
        << row.toStdString();
}

TEST_P(HttpRunTest, NoServerAndBadPort)
{
    addWebCarrier("web", "pst", "127.0.0.1", 0);  // nothing listens on the free port
    const int a = addMessage("web", "x");
    sendPass("web");
    EXPECT_TRUE(ownLog().contains("Unable to connect to server\r\n"));
    EXPECT_EQ(col(a, "retries"), "1");
    EXPECT_EQ(value("SELECT \"retries\" FROM \"carriers\" WHERE \"carrier\" = 'web'"), "1");

    // Port and host are both wrong, and the single pass below must log a text for each.
    db->Execute("UPDATE \"carriers\" SET \"modem_settings\" = 'abc', \"phone_number\" = 'bad host!/x'");
    makeDue();
    sendPass("web");
    EXPECT_TRUE(ownLog().contains("Invalid port: abc\r\n"));
    // The host may be logged percent-encoded or as it was typed; either form passes.
    EXPECT_TRUE(ownLog().contains("Invalid host: bad%20host%21") || ownLog().contains("Invalid host: bad host!"));
    EXPECT_EQ(col(a, "retries"), "2");
}

}  // namespace
