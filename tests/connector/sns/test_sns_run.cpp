// SNS Publish in process on both engines against snsd, an SNS Query API
// double reached as the CONNECT proxy (so sns.us-east-1.amazonaws.com needs
// no name lookup and AWS is never contacted): the request's Signature
// Version 4 checked by botocore, its scope, the exact phone and text, the
// censored credentials line; a wrong secret is refused 403 to the retry
// limit with a bad-message file. No log or notice holds the secret.
#include "connector/DialFormDb.h"
#include "connector/sns/SnsDelivery.h"
#include "support/FixtureModes.h"
#include "support/PythonPeer.h"
#include "support/TestPki.h"

#include "shared/registry/mdlZLRegistry.h"
#include "shared/text/VbValue.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Each test writes a carrier with its template, queues a message for carol, runs the send pass in
// process and compares the message row, the double's journal and the logs. SetUp prepares what
// they share: a test CA, a certificate in the endpoint's name, the running double, and the
// registry values that lead the delivery to it. The double is started with the same key pair that
// the carrier normally gets, so a signature matches only when both sides hold the same secret.
const QString AccessKey = QStringLiteral("AKIDEXAMPLE");
// The slash and the plus sign change under percent-encoding, so the encoded form is a different
// string from the plain one and expectNoSecret has to look for both.
const QString Secret = QStringLiteral("wJalrXUtnFEMI/K7MDENG+bPxRfiCYEXAMPLEKEY");
// The carrier's host, the certificate's name and the expected CONNECT target all come from this
// one value and have to agree.
const QString Endpoint = QStringLiteral("sns.us-east-1.amazonaws.com");

class SnsRunTest : public DialFormDb {
protected:
    void SetUp() override
    {
        DialFormDb::SetUp();
        // A fatal failure in the base SetUp returns only from that function, so without this check
        // the setup would go on with a broken fixture.
        if (HasFatalFailure())
            return;
        if (!PythonPeer::moduleAvailable("botocore"))
            GTEST_SKIP() << "python3-botocore is missing (scripts/install-deps.sh)";
        SnsDelivery::RegisterProtocols();
        const QString pki = path("pki/");
        FixtureModes::Folder(pki);
        ASSERT_TRUE(TestPki::makeServerCertificate(pki));
        // The double's certificate names the real endpoint, signed by the
        // test CA that TLS_CA_File adds.
        writeFile(pki + "sns.cnf", ("subjectAltName=DNS:" + Endpoint + "\n").toUtf8());
        // The key is written without a passphrase, so the double can load it unattended.
        ASSERT_TRUE(TestPki::runOpenssl({"req", "-newkey", "rsa:2048", "-nodes", "-keyout", pki + "sns.key", "-out",
                                         pki + "sns.csr", "-subj", "/CN=" + Endpoint}));
        // The alternative name is given here through the extension file, since signing a request
        // this way does not by itself take extensions from it.
        ASSERT_TRUE(TestPki::runOpenssl({"x509", "-req", "-in", pki + "sns.csr", "-CA", pki + "ca.pem", "-CAkey",
                                         pki + "ca.key", "-CAcreateserial", "-out", pki + "sns.pem", "-days", "2",
                                         "-extfile", pki + "sns.cnf"}));
        // The journal path must be the one requests() reads.
        ASSERT_TRUE(peer.start("sns/snsd.py", {"--journal", path("snsd.jsonl"), "--cert", pki + "sns.pem", "--key",
                                               pki + "sns.key", "--access-key", AccessKey, "--secret", Secret}))
            << peer.errors().toStdString();
        mdlZLRegistry::CreateKey(mdlZLRegistry::ProductKey, HKEY_LOCAL_MACHINE);
        mdlZLRegistry::SetValue(mdlZLRegistry::ProductKey, "TLS_CA_File", VbValue(pki + "ca.pem"), REG_SZ);
        mdlZLRegistry::SetValue(mdlZLRegistry::ProductKey, "Proxy_Host", VbValue("127.0.0.1"), REG_SZ);
        // The port exists only once the peer has started, so this value cannot be set earlier.
        mdlZLRegistry::SetValue(mdlZLRegistry::ProductKey, "Proxy_Port", VbValue(QString::number(peer.port)), REG_SZ);
        // The id is the phone number that Publish must carry, with its plus sign.
        db->Execute("INSERT INTO \"users\" (\"user\", \"full_name\", \"id\") VALUES ('carol', 'Carol C', '+15550001')");
    }
    // The access key goes in as username and the secret as password. The secret is a parameter so
    // that a test can give the carrier one the double does not hold. LogCredentials is switched on
    // so that the credentials line is written and its censoring can be checked.
    void addSnsCarrier(const QString& key, const QString& secret)
    {
        db->Execute(QStringLiteral("INSERT INTO \"carriers\" (\"carrier\", \"dial_type\", \"modem_settings\", "
                                   "\"phone_number\", \"failover\", \"retries\", \"message_limit\", \"max_pin_length\", "
                                   "\"maxchars\", \"username\", \"password\") VALUES (?, 'sns', '443', ?, '', 0, 0, 0, 0, "
                                   "?, ?)"),
                    -1, {key, Endpoint, AccessKey, secret});
        db->Execute(QStringLiteral("INSERT INTO \"templates\" (\"type\", \"name\", \"settings\", \"subject\", \"body\") "
                                   "VALUES (30, ?, 'LogCredentials = True', '', '')"),
                    -1, {key});
    }
    // A delivery through the proxy leaves two entries, the CONNECT and then the request inside the
    // tunnel; a direct one leaves a single entry.
    QList<QJsonObject> requests()
    {
        QList<QJsonObject> out;
        for (const QByteArray& line : readFile(path("snsd.jsonl")).split('\n'))
            if (!line.isEmpty())
                out << QJsonDocument::fromJson(line).object();
        return out;
    }
    // Searches the logs, the bad-message files and the outgoing mail for the secret as it stands,
    // in Base64 and percent-encoded. Call it after the passes, because it sees only what is
    // already on disk.
    void expectNoSecret()
    {
        for (const QString& folder : {path("Logs"), path("Logs/badmsg"), dbDir() + "MailOut"})
            for (const QFileInfo& fi : QDir(folder).entryInfoList(QDir::Files)) {
                const QByteArray bytes = readFile(fi.filePath());
                EXPECT_FALSE(bytes.contains(Secret.toUtf8())) << fi.filePath().toStdString();
                EXPECT_FALSE(bytes.contains(Secret.toUtf8().toBase64())) << fi.filePath().toStdString();
                EXPECT_FALSE(bytes.contains(QUrl::toPercentEncoding(Secret))) << fi.filePath().toStdString();
            }
    }
    PythonPeer peer;
};
ZL_DB_ENGINES(SnsRunTest);

TEST_P(SnsRunTest, PublishIsSignedAsAwsChecksItThroughTheProxy)
{
    addSnsCarrier("sns1", Secret);
    // The literal is split before the e because a hex escape takes every hex digit that follows,
    // and would read 9fe as one value. The umlaut, ampersand, percent, equals and plus signs each
    // break a form body that is not encoded properly.
    const QString text = QString::fromUtf8("Gr\xc3\xbc\xc3\x9f" "e & 50% off = deal+");
    const int id = addMessage("sns1", text, 0, QString(), "carol");
    sendPass("sns1");

    const QList<QJsonObject> got = requests();
    ASSERT_EQ(got.size(), 2) << ownLog().toStdString();
    EXPECT_EQ(got[0]["connect"].toString(), Endpoint + ":443");
    const QJsonObject& r = got[1];
    EXPECT_TRUE(r["signature_ok"].toBool()) << QJsonDocument(r).toJson().toStdString();
    EXPECT_TRUE(r["headers_signed_ok"].toBool());
    EXPECT_EQ(r["signed_headers"].toString(), "content-type;host;x-amz-date");
    // Service and region are the first two labels of the host, sns and us-east-1, put in the scope
    // as region, then service. The date is the UTC one, not the local one.
    EXPECT_EQ(r["scope"].toString(), QDateTime::currentDateTimeUtc().toString("yyyyMMdd") + "/us-east-1/sns/aws4_request");
    EXPECT_EQ(r["Action"].toString(), "Publish");
    EXPECT_EQ(r["Version"].toString(), "2010-03-31");
    EXPECT_EQ(r["PhoneNumber"].toString(), "+15550001");
    EXPECT_EQ(r["Message"].toString(), text);
    EXPECT_TRUE(colFlag(id, "sent"));
    EXPECT_FALSE(colFlag(id, "error"));

    const QString log = ownLog();
    // The line end is part of the text searched for, so nothing may follow on the line.
    EXPECT_TRUE(log.contains("Send using AwsSns protocol\r\n"));
    EXPECT_TRUE(log.contains("Sending message to " + Endpoint + ":443\r\n"));
    EXPECT_TRUE(log.contains("Via proxy 127.0.0.1:" + QString::number(peer.port) + "\r\n"));
    EXPECT_TRUE(log.contains("Using Credentials - AccessKey: AKIDEXAMPLE  SecretKey: (CENSORED)\r\n"));
    EXPECT_TRUE(log.contains("Server returned response: 200\r\n"));
    expectNoSecret();
}

TEST_P(SnsRunTest, AWrongSecretIsRefusedToTheRetryLimit)
{
    addSnsCarrier("sns1", "not-the-secret");
    const int id = addMessage("sns1", "page", 0, QString(), "carol");
    for (int pass = 0; pass < 3; ++pass) {
        // Moving the last try far into the past makes the row due again at once, so the passes
        // need no real waiting.
        db->Execute("UPDATE \"messages\" SET \"last_try\" = '2000-01-01 00:00:00'");
        sendPass("sns1");
    }
    for (const QJsonObject& r : requests())
        if (!r.contains("connect")) {
            EXPECT_FALSE(r["signature_ok"].toBool());
        }
    EXPECT_TRUE(colFlag(id, "sent"));
    EXPECT_TRUE(colFlag(id, "error"));
    // The first two passes raise the count to 1 and then 2, each with a Failed Attempt line; the
    // third gives up and leaves it at 2.
    EXPECT_EQ(col(id, "retries"), "2");  // the give-up keeps the count
    // Three refusals leave one bad-message file, since only the give-up writes it.
    EXPECT_EQ(badFiles().size(), 1);
    const QString log = ownLog();
    EXPECT_TRUE(log.contains("Received: Forbidden<13><10>"));
    EXPECT_TRUE(log.contains("SignatureDoesNotMatch"));
    EXPECT_EQ(log.count("Failed Attempt Stn:"), 2);
    EXPECT_TRUE(messageLog().contains("FAILED Stn:1 To:carol"));
    expectNoSecret();
}

TEST_P(SnsRunTest, PlainHttpAHostWithoutDotsAndThePathSent)
{
    // Straight to snsd (no proxy, no TLS for a port other than 443): the
    // scope has no service or region, and the path sent is the one signed.
    mdlZLRegistry::SetValue(mdlZLRegistry::ProductKey, "Proxy_Host", VbValue(""), REG_SZ);
    addSnsCarrier("sns1", Secret);
    // The helper always stores the real endpoint and port 443, so the row is changed afterwards.
    // What follows the first slash of the host field is the path, here /sns/eu.
    db->Execute("UPDATE \"carriers\" SET \"phone_number\" = 'localhost/sns/eu', \"modem_settings\" = ?", -1,
                {QString::number(peer.port)});
    const int id = addMessage("sns1", "page", 0, QString(), "carol");
    sendPass("sns1");
    const QList<QJsonObject> got = requests();
    ASSERT_EQ(got.size(), 1) << ownLog().toStdString();
    EXPECT_EQ(got[0]["target"].toString(), "/sns/eu");
    // Region and service are empty but their slashes stay, hence three in a row after the date.
    EXPECT_EQ(got[0]["scope"].toString(), QDateTime::currentDateTimeUtc().toString("yyyyMMdd") + "///aws4_request");
    EXPECT_TRUE(got[0]["signature_ok"].toBool()) << QJsonDocument(got[0]).toJson().toStdString();
    EXPECT_TRUE(colFlag(id, "sent"));
}

TEST_P(SnsRunTest, AMissingRecipientRowIsFailedWithRetriesZero)
{
    addSnsCarrier("sns1", Secret);
    // The row starts with one retry counted, so the 0 expected below shows that the count was
    // reset and not merely left alone.
    const int id = addMessage("sns1", "page", 1, QString(), "nobody");
    sendPass("sns1");
    EXPECT_TRUE(colFlag(id, "error"));
    EXPECT_EQ(col(id, "retries"), "0");
    // Not even a CONNECT was made: the row fails before the network is touched.
    EXPECT_TRUE(requests().isEmpty());
}

}  // namespace
