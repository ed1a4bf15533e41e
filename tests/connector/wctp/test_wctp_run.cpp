// The WCTP carriers' run in process on both engines against wctpd, the WCTP
// service double, over HTTPS on port 443 (the only port text that means TLS):
// a message in three documents with their own message numbers and the
// truncation warning, a rejection retried (6xx) and one that is permanent, a
// garbage answer in the middle of a message whose retry sends every packet
// again, the censored security code, hostile text in CDATA and plain form,
// the service address from host, path and port text,
// and the request log's lines.
#include "connector/DialFormDb.h"
#include "connector/EchoFilter.h"
#include "connector/wctp/WctpDelivery.h"
#include "support/FixtureModes.h"
#include "support/OwnNetwork.h"
#include "support/PythonPeer.h"
#include "support/TestPki.h"

#include "shared/registry/mdlZLRegistry.h"
#include "shared/text/VbValue.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QJsonObject>

namespace {

// Runs whole send passes from database rows to the service double and compares what each side
// recorded. SetUp prepares the network, a certificate for this test's address, the registry values
// and the recipient. A test then starts the peer with a comma-separated script of answers, adds a
// carrier and messages, and calls sendPass. The peer takes one answer for each request and writes
// one JSON line for it to a journal, which documents() reads back. The tests hold that journal
// against the message columns and the connector's log.
class WctpRunTest : public DialFormDb {
protected:
    // Declared before peer, so it is destroyed after it: the peer goes away while its network
    // still exists.
    std::unique_ptr<OwnNetwork> net_;
    void SetUp() override
    {
        DialFormDb::SetUp();
        // A fatal failure in the base SetUp returns only from that function, so it has to be asked
        // for here before the database is used.
        if (HasFatalFailure())
            return;
        // The service double listens on the fixed port 443, which another
        // program of this machine may hold there.
        net_ = std::make_unique<OwnNetwork>();
        // A skip in SetUp also keeps the test body from running, so no test tries port 443 outside
        // its own network.
        if (!net_->Entered())
            GTEST_SKIP() << net_->Reason();
        WctpDelivery::RegisterProtocols();
        pki = path("pki/");
        FixtureModes::Folder(pki);
        // Must come before the signing step below, which reads ca.pem and ca.key from the same
        // folder.
        ASSERT_TRUE(TestPki::makeServerCertificate(pki));
        // A loopback address besides 127.0.0.1, which the certificate names.
        host = QStringLiteral("127.0.%1.%2").arg(1 + QCoreApplication::applicationPid() % 250).arg(2 + QRandomGenerator::global()->bounded(250));
        // A TLS client that connects to a numeric address looks for it among the certificate's IP
        // entries, so the common name alone would not do. The entry is kept in a file because x509
        // -req takes extensions from -extfile and not from the request.
        writeFile(pki + "wctp.cnf", ("subjectAltName=IP:" + host + "\n").toUtf8());
        // With -nodes the key is written without a passphrase, so the peer can load it unattended.
        ASSERT_TRUE(TestPki::runOpenssl({"req", "-newkey", "rsa:2048", "-nodes", "-keyout", pki + "wctp.key", "-out",
                                         pki + "wctp.csr", "-subj", "/CN=" + host}));
        ASSERT_TRUE(TestPki::runOpenssl({"x509", "-req", "-in", pki + "wctp.csr", "-CA", pki + "ca.pem", "-CAkey",
                                         pki + "ca.key", "-CAcreateserial", "-out", pki + "wctp.pem", "-days", "2",
                                         "-extfile", pki + "wctp.cnf"}));
        mdlZLRegistry::CreateKey(mdlZLRegistry::ProductKey, HKEY_LOCAL_MACHINE);
        // The certificate is signed by the test's own CA, which no system store knows, so the
        // connector is given that CA's file by name.
        mdlZLRegistry::SetValue(mdlZLRegistry::ProductKey, "TLS_CA_File", VbValue(pki + "ca.pem"), REG_SZ);
        // This id is what the documents must carry as recipientID. The limit of 160 is well above
        // the 20 that addWctpCarrier sets by default, so the carrier's limit is the one that
        // splits the test message.
        db->Execute("UPDATE \"users\" SET \"id\" = '5551234', \"maxchars\" = 160 WHERE \"user\" = 'bob'");
    }
    // Returns void because ASSERT_TRUE can only be used in a function without a result.
    void startService(const QString& script)
    {
        ASSERT_TRUE(peer.start("wctp/wctpd.py",
                               {"--journal", path("wctpd.jsonl"), "--script", script, "--cert", pki + "wctp.pem", "--key",
                                pki + "wctp.key", "--host", host},
                               443))
            << peer.errors().toStdString();
    }
    // Adds a carrier and, under the same name, the template of type 30 that holds its settings.
    // The host and path go into phone_number and the port text into modem_settings. The password
    // holds an ampersand and a double quote, which must be escaped inside an XML attribute. With
    // maxchars 0 the tests expect one document for a message.
    void addWctpCarrier(const QString& key, const QString& settings, int maxchars = 20)
    {
        db->Execute(QStringLiteral("INSERT INTO \"carriers\" (\"carrier\", \"dial_type\", \"modem_settings\", "
                                   "\"phone_number\", \"failover\", \"retries\", \"message_limit\", \"max_pin_length\", "
                                   "\"maxchars\", \"username\", \"password\") VALUES (?, 'wct', '443', "
                                   "?, '', 0, 0, 0, ?, 'acct', 'p&w\"1')"),
                    -1, {key, host + "/wctp", maxchars});
        db->Execute(QStringLiteral("INSERT INTO \"templates\" (\"type\", \"name\", \"settings\", \"subject\", \"body\") "
                                   "VALUES (30, ?, ?, '', '')"),
                    -1, {key, settings});
    }
    // Reads the journal from its start on each call, so the list grows over the passes of a test.
    // The split leaves an empty piece after the last line end, which is skipped.
    QList<QJsonObject> documents()
    {
        QList<QJsonObject> out;
        for (const QByteArray& line : readFile(path("wctpd.jsonl")).split('\n'))
            if (!line.isEmpty())
                out << QJsonDocument::fromJson(line).object();
        return out;
    }
    // A missing element or attribute comes back as an empty string, so a wrong document fails the
    // comparison and does not stop the run.
    static QString attribute(const QJsonObject& e, const char* element, const char* name)
    {
        return e["attributes"].toObject()[element].toObject()[name].toString();
    }
    // The peer adds "decoded" for a base64 payload; for the CDATA and plain forms the text of the
    // element is the payload itself.
    static QString payload(const QJsonObject& e)
    {
        return e.contains("decoded") ? e["decoded"].toString()
                                     : e["text"].toObject()["wctp-Alphanumeric"].toString();
    }
    // The own log's lines without their time stamps, joined by LF.
    void makeDue() { db->Execute("UPDATE \"messages\" SET \"last_try\" = '2000-01-01 00:00:00'"); }

    QString pki, host;
    PythonPeer peer;
};
// TEST_P bodies run only for the parameters a suite is instantiated with, here the database
// engines.
ZL_DB_ENGINES(WctpRunTest);

TEST_P(WctpRunTest, PacketsVerdictsAndTheCensoredSecurityCode)
{
    // One pass uses up all five answers in order: the first three go to the packets of the first
    // message, 604 to the second message and 403 to the third.
    startService("accept,accept211,accept,reject:604:Busy,reject:403:Unknown recipient");
    addWctpCarrier("w1", "StripNonPrintable = True\r\nWCTPResponsesTo = none\r\n");
    // These 30 characters exceed the limit of 20. With their five-character prefixes the packets
    // are 17, 15 and 13 characters long: "1of3:Server down ", "2of3:in rack 7 " and "3of3:now
    // ok!!".
    const int sent = addMessage("w1", "Server down in rack 7 now ok!!");
    const int busy = addMessage("w1", "second");
    const int unknown = addMessage("w1", "third");
    sendPass("w1");

    const QList<QJsonObject> got = documents();
    // Three packets and two single documents. This is fatal on failure because the entries are
    // read by index further down.
    ASSERT_EQ(got.size(), 5) << ownLog().toStdString();
    QSet<QString> ids;
    for (const QJsonObject& d : got) {
        EXPECT_TRUE(d["well_formed"].toBool()) << d["error"].toString().toStdString();
        EXPECT_TRUE(d["length_ok"].toBool());
        EXPECT_EQ(d["path"].toString(), "/wctp");
        EXPECT_EQ(d["user_agent"].toString(), "Zephlink/8.1.0");
        EXPECT_EQ(attribute(d, "wctp-Originator", "securityCode"), "p&w\"1");
        EXPECT_EQ(attribute(d, "wctp-Originator", "senderID"), "acct");
        EXPECT_EQ(attribute(d, "wctp-Recipient", "recipientID"), "5551234");
        EXPECT_EQ(attribute(d, "wctp-MessageControl", "allowResponse"), "false");
        ids.insert(attribute(d, "wctp-MessageControl", "messageID"));
        EXPECT_FALSE(d.contains("decoded"));  // StripNonPrintable: plain text
    }
    // A message number used twice, even by two packets of one message, would make the set smaller
    // than five.
    EXPECT_EQ(ids.size(), 5);
    EXPECT_TRUE(payload(got[0]).startsWith("1of3:"));
    EXPECT_TRUE(payload(got[2]).startsWith("3of3:"));

    // The 211 answer to the middle packet is a warning and not a failure, so the message still
    // ends as sent without error.
    EXPECT_TRUE(colFlag(sent, "sent"));
    EXPECT_FALSE(colFlag(sent, "error"));
    // A 6xx rejection leaves the message unsent and counts one retry, while the 403 below sets
    // both sent and error, which closes the message.
    EXPECT_FALSE(colFlag(busy, "sent"));
    EXPECT_EQ(col(busy, "retries"), "1");
    EXPECT_TRUE(colFlag(unknown, "sent"));
    EXPECT_TRUE(colFlag(unknown, "error"));
    // The outcome line shows the packets as they went out.
    EXPECT_TRUE(messageLog().contains("DB Msg:Server down in rack 7 now ok!! Sent Msg:1of3:Server down "
                                      "<13><10><13><10>2of3:in rack 7 <13><10><13><10>3of3:now ok!!\r\n"))
        << messageLog().toStdString();

    const QString log = plainLog();
    EXPECT_TRUE(log.contains("Send using WCTP protocol\n"));
    EXPECT_TRUE(log.contains("Sending message to https://" + host + ":443/wctp\n"));
    EXPECT_TRUE(log.contains("Message broken into 3 packets\n"));
    EXPECT_TRUE(log.contains("Working on packet 2 of 3\n"));
    EXPECT_TRUE(log.contains("WARNING - Message was too long and truncated by the carrier\nMessage sent\n"));
    EXPECT_TRUE(log.contains("Message rejected: 604 Busy\nFailed Attempt Stn:"));
    EXPECT_TRUE(log.contains("Message rejected: 403 Unknown recipient\nPermanent failure. Message will not be retried"));
    EXPECT_TRUE(log.contains("Sent:\n<?xml version=\"1.0\"?>\n"));
    EXPECT_TRUE(log.contains("securityCode=\"(CENSORED)\""));
    EXPECT_TRUE(log.contains("Received:\n"));
    // The logged document is XML text, where the password's ampersand would appear as an entity.
    // Both the escaped and the raw spelling are therefore looked for.
    EXPECT_FALSE(log.contains("p&amp;w"));
    EXPECT_FALSE(log.contains("p&w"));
    EXPECT_FALSE(log.contains("Disconnected from server"));
    EXPECT_FALSE(log.contains("Host "));
}

TEST_P(WctpRunTest, AnEchoingFilterLeavesTheText)
{
    startService("accept");
    const QString echo = path("echo.txt");
    EchoFilter::Install(path("prog"), echo);
    // The first setting ends with its own line break, so the filter's settings start on a new
    // line. Without StripNonPrintable the payload travels as base64, and payload() returns the
    // decoded text.
    addWctpCarrier("wf", "WCTPResponsesTo = none\r\n" + EchoFilter::TemplateSettings(echo), 0);
    const int id = addMessage("wf", EchoFilter::Text());
    sendPass("wf");
    EXPECT_TRUE(colFlag(id, "sent")) << ownLog().toStdString();
    const QList<QJsonObject> got = documents();
    ASSERT_EQ(got.size(), 1);
    EXPECT_EQ(payload(got[0]), EchoFilter::Text());
    EXPECT_ECHOED_UNCHANGED(echo, ownLog(), false);
}

TEST_P(WctpRunTest, AGarbageMiddleAnswerFailsTheMessageAndItsRetrySendsAllPackets)
{
    // The first pass uses accept and garbage. The second pass needs three answers but finds one
    // left; the last answer goes on being given, so all three packets are accepted.
    startService("accept,garbage,accept");
    addWctpCarrier("w1", "WCTPResponsesTo = none\r\n");
    const int id = addMessage("w1", "Server down in rack 7 now ok!!");
    sendPass("w1");
    ASSERT_EQ(documents().size(), 2) << ownLog().toStdString();  // the third packet never went
    EXPECT_FALSE(colFlag(id, "sent"));
    EXPECT_EQ(col(id, "retries"), "1");
    EXPECT_TRUE(plainLog().contains("Invalid response from host\nFailed Attempt Stn:"));

    // Moves last_try far into the past, so that the second pass need not wait for the retry to
    // come due.
    makeDue();
    sendPass("w1");
    const QList<QJsonObject> got = documents();
    // The two documents of the first pass are still in the journal, so the retry's packets are
    // entries 2 to 4. Had it resumed at the failed packet, entry 2 would start with "2of3:".
    ASSERT_EQ(got.size(), 5);
    EXPECT_TRUE(payload(got[2]).startsWith("1of3:"));
    EXPECT_TRUE(payload(got[4]).startsWith("3of3:"));
    EXPECT_TRUE(colFlag(id, "sent"));
    EXPECT_FALSE(colFlag(id, "error"));
}

TEST_P(WctpRunTest, HostileTextArrivesExactlyInCDataPlainAndBase64)
{
    startService("accept");
    // The "]]>" would end a CDATA section early, and "&" and "<" would break plain XML text. The
    // last three bytes are the euro sign, which Windows-1252 has and ASCII lacks.
    const QString hostile = QString::fromUtf8("& ]]> < \"x\" \xe2\x82\xac");
    addWctpCarrier("wc", "WCTPBase64Encode = False\r\n", 0);                // CDATA
    addWctpCarrier("wp", "StripNonPrintable = True\r\n", 0);                 // plain, escaped
    addWctpCarrier("wb", "", 0);                                             // base64
    // One pass for each carrier fixes the journal order, so entries 0, 1 and 2 are the CDATA,
    // plain and base64 forms.
    for (const char* c : {"wc", "wp", "wb"}) {
        addMessage(c, hostile);
        sendPass(c);
    }
    const QList<QJsonObject> got = documents();
    ASSERT_EQ(got.size(), 3) << ownLog().toStdString();
    for (const QJsonObject& d : got) {
        EXPECT_TRUE(d["well_formed"].toBool()) << d["error"].toString().toStdString();
        // The prefix stops before the euro sign, so it holds for the plain form too.
        EXPECT_TRUE(payload(d).startsWith("& ]]> < \"x\" ")) << payload(d).toStdString();
    }
    // StripNonPrintable (the plain form) also makes the text printable ASCII.
    EXPECT_EQ(payload(got[0]), hostile);
    EXPECT_EQ(payload(got[2]), hostile);
    EXPECT_FALSE(got[0].contains("decoded"));
    EXPECT_FALSE(got[1].contains("decoded"));
    EXPECT_TRUE(got[2].contains("decoded"));
}

TEST_P(WctpRunTest, ServiceAddressesAndNoAnswer)
{
    // Nothing listens at these addresses: every packet goes unanswered.
    const struct {
        const char* phone;
        const char* port;
        const char* address;
    } cases[] = {
        {"127.0.0.1/a/b", "443", "https://127.0.0.1:443/a/b"},
        {"127.0.0.1/a", "80", "http://127.0.0.1:80/a"},
        {"127.0.0.1", "443 ", "http://127.0.0.1:443 /"},
        {"127.0.0.1/", "8443", "http://127.0.0.1:8443/"},
        {"127.0.0.1/x", "", "http://127.0.0.1:/x"},
    };
    int n = 0;
    for (const auto& c : cases) {
        // Each case gets its own carrier, a0 to a4, so the unsent message of an earlier case does
        // not belong to the pass of a later one.
        const QString key = QStringLiteral("a%1").arg(n++);
        addWctpCarrier(key, "", 0);
        db->Execute("UPDATE \"carriers\" SET \"phone_number\" = ?, \"modem_settings\" = ? WHERE \"carrier\" = ?", -1,
                    {QString(c.phone), QString(c.port), key});
        const int id = addMessage(key, "page");
        sendPass(key);
        EXPECT_FALSE(colFlag(id, "sent")) << c.address;
        EXPECT_EQ(col(id, "retries"), "1");
        // The log collects the lines of all cases, but the five addresses differ, so a match can
        // only come from the case at hand.
        EXPECT_TRUE(plainLog().contains(QStringLiteral("Sending message to ") + c.address + "\n")) << c.address;
    }
    const QString log = plainLog();
    // With no answer there is no body to log, so the error follows the "Received:" line directly.
    EXPECT_TRUE(log.contains("Received:\nInvalid response from host\n"));
}

TEST_P(WctpRunTest, ThroughTheProxyTheServiceNameNeedsNoLookup)
{
    // wctpd stands in for the proxy: a request in absolute form reaches it.
    PythonPeer proxy;
    // Started without a certificate or a fixed port: the proxy speaks plain HTTP, and the port it
    // got is read from proxy.port below.
    ASSERT_TRUE(proxy.start("wctp/wctpd.py", {"--journal", path("proxy.jsonl"), "--script", "accept"}));
    mdlZLRegistry::SetValue(mdlZLRegistry::ProductKey, "Proxy_Host", VbValue("127.0.0.1"), REG_SZ);
    mdlZLRegistry::SetValue(mdlZLRegistry::ProductKey, "Proxy_Port", VbValue(QString::number(proxy.port)), REG_SZ);
    // The row is added first and then changed, as the helper fixes the host, the port and the
    // password. Names under .invalid never resolve, so the message can only arrive if the
    // connector leaves the name to the proxy. Port 80 keeps the request plain HTTP, which a proxy
    // receives with the full address in its first line.
    addWctpCarrier("w1", "", 0);
    // A control character in the password leaves the document with it; the
    // logged copy still shows no part of it.
    db->Execute("UPDATE \"carriers\" SET \"phone_number\" = 'wctp.example.invalid/wctp', \"modem_settings\" = '80', "
                "\"password\" = ?",
                -1, {QString("se") + QChar(1) + "cr3t"});
    const int id = addMessage("w1", "page");
    sendPass("w1");
    EXPECT_TRUE(colFlag(id, "sent")) << ownLog().toStdString();
    // documents() reads the other peer's journal, so this one is opened here.
    QFile f(path("proxy.jsonl"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QJsonObject got = QJsonDocument::fromJson(f.readLine()).object();
    EXPECT_EQ(got["path"].toString(), "http://wctp.example.invalid:80/wctp");
    // The character U+0001 is not allowed in XML 1.0 and is dropped, which joins "se" and "cr3t".
    EXPECT_EQ(attribute(got, "wctp-Originator", "securityCode"), "secr3t");
    const QString log = plainLog();
    EXPECT_TRUE(log.contains("Via proxy 127.0.0.1: " + QString::number(proxy.port) + "\n"));
    EXPECT_TRUE(log.contains("Characters not allowed in XML removed\n"));
    EXPECT_FALSE(log.contains("secr3t"));
    // Catches a tail left in the log if only the part before the control character were masked.
    EXPECT_FALSE(log.contains("cr3t"));
}

// A line ends at LF with or without CR before it. An empty line in the middle is kept, but a line
// end at the close of the text adds no further line, and empty text logs nothing.
TEST_P(WctpRunTest, RequestLogLines)
{
    const struct {
        const char* text;
        QStringList lines;
    } cases[] = {
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\nb", {"a", "b"}},
        {"a\n\nb\n", {"a", "", "b"}},
        {"", {}},
    };
    for (const auto& c : cases) {
        // Each case starts with a fresh log file, and the queued lines must be flushed before it
        // is read, or the comparison would miss them.
        QFile::remove(path("Logs/ZLConnector3.log"));
        frmDial::SendWCTPToLog(QString::fromLatin1(c.text));
        mdlZLErrorLogging::FlushLogQueues();
        QStringList got = plainLog().split(QLatin1Char('\n'));
        // Splitting "a\nb\n" gives "a", "b" and an empty piece. An empty log still gives one empty
        // piece, so there is always one to remove.
        got.removeLast();  // after the last line end
        EXPECT_EQ(got, c.lines) << c.text;
    }
}

}  // namespace
