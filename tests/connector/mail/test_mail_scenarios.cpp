// The mail and SNPP roads with the real programs, on both engines: a row
// queued for a recipient is routed by zlsched, its carrier handed to
// zlconnector1, and delivered by SendSMTP2 to aiosmtpd over the plain path
// or by SendSNPP to the SNPP simulator across the message limit. The spool,
// the simulator's pages, the row, the logs and the monitor's datagrams show
// each step.
#include "connector/DeliveryRoad.h"
#include "support/DnsmasqPeer.h"
#include "support/PythonPeer.h"
#include "support/ScriptedLineServer.h"
#include "connector/SnppSimulator.h"

#include "shared/db/mdlDatabase.h"
#include "support/Wait.h"
#include "connector/OAuthMailScene.h"

#include <QHostInfo>
#include <QSslSocket>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

namespace {

// Sends pages through the running programs to local peers and checks four kinds of delivery: a
// fixed relay, hosts found by MX lookup, STARTTLS with OAuth refresh and DKIM, and SNPP paging.
// Each test brings up its peer first, because the carrier row needs the peer's port, then inserts
// the carrier and user rows, calls startRoad and queues a page. The sent flag in the database row
// is the first thing waited for; what the peer received and what the connector logged are read
// after it.
class MailRoad : public DeliveryRoad {
protected:
    // The list belongs to the caller and grows with each call, so a datagram that arrives while
    // another is awaited is still found by a later call. Calls about the same run must therefore
    // share one list.
    bool datagram(const QString& prefix, const QString& suffix, QStringList& seen)
    {
        seen << datagrams();
        // The whole list is searched again, not just the new arrivals. The suffix is compared
        // after trimming, so a line end after the last field does not spoil the match.
        for (const QString& d : seen)
            if (d.startsWith(prefix) && d.trimmed().endsWith(suffix))
                return true;
        return false;
    }
};
ZL_DB_ENGINES(MailRoad);

TEST_P(MailRoad, RelayOverThePlainPath)
{
    if (!PythonPeer::moduleAvailable("aiosmtpd"))
        GTEST_SKIP() << "python3-aiosmtpd missing";
    QTemporaryDir spoolDir;
    PythonPeer smtp;
    ASSERT_TRUE(smtp.start("smtp/smtp_recorder.py", {"--spool", spoolDir.path()}));
    const QString port = QString::number(smtp.port);
    // The SMTP port travels as text in modem_settings. With relay_mail TRUE the host is
    // relay_server, so no MX lookup takes part here.
    db->Execute("INSERT INTO \"carriers\" (\"carrier\", \"dial_type\", \"modem_settings\", \"relay_mail\", "
                "\"relay_server\", \"phone_number\", \"retries\", \"message_limit\", \"max_pin_length\", \"maxchars\") "
                "VALUES ('mailrelay', 'eml', ?, TRUE, '127.0.0.1', '', 0, 0, 0, 0)",
                -1, {port});
    db->Execute("INSERT INTO \"users\" (\"user\", \"full_name\", \"emailto\", \"carrier\", \"priority\") VALUES "
                "('alice', 'Alice A', 'alice@example.test', 'mailrelay', 5)");
    startRoad();
    const int id = queue("alice", "bob", "Server down");

    ASSERT_TRUE(waitFor([&] { return msgFlag(id, "sent"); }, 30000))
        << log("ZLSched.log").toStdString() << log("ZLConnector1.log").toStdString();
    // The queue call names just recipient, sender and text, so the carrier and the priority 5 can
    // only come from alice's user row.
    EXPECT_EQ(msg(id, "carrier"), "mailrelay");
    EXPECT_EQ(msg(id, "priority"), "5");
    EXPECT_FALSE(msgFlag(id, "error"));
    EXPECT_FALSE(msgFlag(id, "lock"));
    EXPECT_EQ(msg(id, "dialer"), "1");
    // The row holds at most the first 40 characters of the host name, so a longer local name is
    // cut before comparing.
    EXPECT_EQ(msg(id, "server"), QHostInfo::localHostName().left(40));

    // The recorder leaves one JSON file per accepted mail. The count is asserted before mails[0]
    // is read: it catches a double delivery and keeps the index valid.
    QStringList mails = QDir(spoolDir.path()).entryList({"*.json"}, QDir::Files);
    ASSERT_EQ(mails.size(), 1);
    const QJsonObject mail = QJsonDocument::fromJson(readFile(spoolDir.path() + "/" + mails[0])).object();
    // The page was queued from plain "bob"; the domain is added on the way to the envelope.
    EXPECT_EQ(mail["mail_from"].toString(), "bob@example.test");
    EXPECT_EQ(mail["rcpt_tos"].toArray().first().toString(), "alice@example.test");
    const QString data = mail["data"].toString();
    EXPECT_TRUE(data.contains("X-Mailer: Zephlink Server 10.0"));
    EXPECT_TRUE(data.contains("To: <alice@example.test>"));
    EXPECT_TRUE(data.contains("\r\n\r\nServer down"));

    // The sent flag does not prove that the closing log line is written yet, so the log gets its
    // own wait before it is copied.
    ASSERT_TRUE(waitFor([&] { return log("ZLConnector1.log").contains("SUCCESSFUL"); }, 5000));
    const QString own = log("ZLConnector1.log");
    // The loop can deduce the braced list only if its elements share one type, hence the QString
    // around the plain literals.
    for (const QString& line : {"Sending via SMTP on port " + port, QString("Trying host: 127.0.0.1"),
                                QString("Message sent"),
                                QString("SUCCESSFUL Stn:0 To:alice Frm:bob DB Msg: Server down Sent Msg: ")})
        EXPECT_TRUE(own.contains(line)) << line.toStdString() << "\n" << own.toStdString();
    // Shared by both waits, since the first may already take in the connector's datagram.
    QStringList seen;
    EXPECT_TRUE(waitFor([&] { return datagram("ZLSched|", "|pending|1", seen); }, 5000)) << seen.join('\n').toStdString();
    EXPECT_TRUE(waitFor([&] { return datagram("ZLConnector1|", "|good|", seen); }, 5000)) << seen.join('\n').toStdString();
}

TEST_P(MailRoad, MxHostsFromTheSettingsNameServer)
{
    if (!PythonPeer::moduleAvailable("aiosmtpd"))
        GTEST_SKIP() << "python3-aiosmtpd missing";
    DnsmasqPeer dns;
    if (!dns.start({"example.test,127.0.0.3,10", "example.test,127.0.0.1,20"}))
        GTEST_SKIP() << "dnsmasq not available";
    QTemporaryDir spoolDir;
    PythonPeer smtp;
    ASSERT_TRUE(smtp.start("smtp/smtp_recorder.py", {"--spool", spoolDir.path()}));
    db->Execute("UPDATE \"settings\" SET \"dns1\" = ?, \"dns2\" = '0.0.0.0'", -1, {dns.server()});
    // Two carriers with equal settings keep the counts apart: the failed call must show on mxdead,
    // whatever happened on mx. With relay_mail FALSE and no relay_server, the host has to come
    // from DNS.
    for (const char* key : {"mx", "mxdead"})
        db->Execute("INSERT INTO \"carriers\" (\"carrier\", \"dial_type\", \"modem_settings\", \"relay_mail\", "
                    "\"relay_server\", \"phone_number\", \"retries\", \"message_limit\", \"max_pin_length\", "
                    "\"maxchars\") VALUES (?, 'eml', ?, FALSE, '', '', 0, 0, 0, 0)",
                    -1, {QString(key), QString::number(smtp.port)});
    // The template bears the carrier's name, which ties these settings to mx. The 2 is in seconds
    // and bounds the wait for a first host that stays silent.
    db->Execute("INSERT INTO \"templates\" (\"type\", \"name\", \"settings\", \"subject\", \"body\") VALUES "
                "(30, 'mx', 'SMTPConnectTimeout = 2', '', '')");
    db->Execute("INSERT INTO \"users\" (\"user\", \"emailto\", \"carrier\", \"priority\") VALUES "
                "('carol', 'carol@example.test', 'mx', 5), ('dave', 'dave@nowhere.test', 'mxdead', 5)");
    startRoad();
    const int id = queue("carol", "bob", "via mx");
    ASSERT_TRUE(waitFor([&] { return msgFlag(id, "sent"); }, 30000)) << log("ZLConnector1.log").toStdString();
    EXPECT_FALSE(msgFlag(id, "error"));
    EXPECT_EQ(QDir(spoolDir.path()).entryList({"*.json"}, QDir::Files).size(), 1);
    ASSERT_TRUE(waitFor([&] { return log("ZLConnector1.log").contains("SUCCESSFUL"); }, 5000));
    QString own = log("ZLConnector1.log");
    EXPECT_TRUE(own.contains("MX host list received from " + dns.server() + " and 0.0.0.0 :")) << own.toStdString();
    EXPECT_TRUE(own.contains("Looking up mailserver for example.test"));
    // A missing text gives -1, which fails the check for 0 or more. The second search starts at
    // the first hit, so it proves the order as well as the presence.
    const qsizetype first = own.indexOf("Trying host: 127.0.0.3");
    EXPECT_GE(first, 0);
    EXPECT_GT(own.indexOf("Trying host: 127.0.0.1", first), first);

    // A domain the name server does not know: no host, one failed attempt
    // and one failed call.
    const int dead = queue("dave", "bob", "no mx");
    ASSERT_TRUE(waitFor([&] { return msg(dead, "retries") == "1"; }, 30000)) << log("ZLConnector1.log").toStdString();
    // The carrier's own counter is separate from the row's and may change later, so it is waited
    // for too.
    EXPECT_TRUE(waitFor([&] {
        return value("SELECT \"retries\" FROM \"carriers\" WHERE \"carrier\" = 'mxdead'") == "1";
    }, 5000));
    EXPECT_FALSE(msgFlag(dead, "sent"));
    EXPECT_TRUE(waitFor([&] { return log("ZLConnector1.log").contains("No MX records found for destination domain"); },
                             5000));
}

TEST_P(MailRoad, StartTlsOAuthRefreshAndDkim)
{
    if (!OAuthMailScene::available())
        GTEST_SKIP() << "TLS, aiosmtpd, python3-dkim or openssl missing";
    OAuthMailScene scene;
    ASSERT_TRUE(scene.start(home() + "/", path("prog/zl-dkim-keys.txt")));
    // Set before startRoad, so that the programs find the scene's CA file when they check the
    // server's certificate.
    reg(mdlZLRegistry::ProductKey, "TLS_CA_File", scene.caFile());
    db->Execute("INSERT INTO \"carriers\" (\"carrier\", \"dial_type\", \"modem_settings\", \"relay_mail\", "
                "\"relay_server\", \"username\", \"password\", \"phone_number\", \"retries\", \"message_limit\", "
                "\"max_pin_length\", \"maxchars\") VALUES ('sec', 'eml', ?, TRUE, '127.0.0.1', 'svc', 'pw', '', 0, 0, 0, 0)",
                -1, {scene.smtpPort()});
    db->Execute("INSERT INTO \"templates\" (\"type\", \"name\", \"settings\", \"subject\", \"body\") VALUES "
                "(30, 'sec', ?, '', '')",
                -1, {scene.carrierSettings()});
    db->Execute("INSERT INTO \"users\" (\"user\", \"emailto\", \"carrier\", \"priority\") VALUES "
                "('alice', 'alice@example.test', 'sec', 5)");
    startRoad();
    const int id = queue("alice", "bob", "Server down");
    ASSERT_TRUE(waitFor([&] { return msgFlag(id, "sent"); }, 30000)) << log("ZLConnector1.log").toStdString();
    EXPECT_FALSE(msgFlag(id, "error"));
    ASSERT_TRUE(waitFor([&] { return log("ZLConnector1.log").contains("SUCCESSFUL"); }, 5000));
    const QString own = log("ZLConnector1.log");
    for (const QString& line : scene.refreshedDeliveryLines())
        EXPECT_TRUE(own.contains(line)) << line.toStdString();
    // The refreshed tokens must be written back to the template row; otherwise the next delivery
    // would start from the old ones.
    const QString stored = value("SELECT \"settings\" FROM \"templates\" WHERE \"type\" = 30 AND \"name\" = 'sec'");
    EXPECT_TRUE(stored.contains("AuthToken = TOKNEW2")) << stored.toStdString();
    EXPECT_TRUE(stored.contains("AuthRefreshToken = RT2")) << stored.toStdString();
    // Searches the logs of the whole folder, not just the connector's, for tokens and passwords.
    const QString logs = OAuthMailScene::allLogs(path("Logs"));
    for (const QString& secret : OAuthMailScene::secrets())
        EXPECT_FALSE(logs.contains(secret)) << secret.toStdString();
    const QStringList mails = scene.mails();
    ASSERT_EQ(mails.size(), 1);
    QString tags;
    EXPECT_TRUE(scene.dkimVerifies(mails[0], &tags)) << tags.toStdString();
    EXPECT_TRUE(tags.contains("mail.example.test")) << tags.toStdString();
}

TEST_P(MailRoad, SnppAcrossTheMessageLimit)
{
    SnppSimulator snpp;
    snpp.login = "u p";
    // A message_limit of 2 allows two pages per session, and maxchars 40 forces the text to be
    // split.
    db->Execute("INSERT INTO \"carriers\" (\"carrier\", \"dial_type\", \"phone_number\", \"modem_settings\", "
                "\"username\", \"password\", \"retries\", \"message_limit\", \"max_pin_length\", \"maxchars\") VALUES "
                "('snpp1', 'snp', '127.0.0.1', ?, 'u', 'p', 0, 2, 0, 40)",
                -1, {QString::number(snpp.port())});
    db->Execute("INSERT INTO \"users\" (\"user\", \"full_name\", \"id\", \"carrier\", \"priority\") VALUES "
                "('pager1', 'Pager One', '5551234', 'snpp1', 5)");
    startRoad();
    // 99 characters make three pages of 33. With the five characters of "1of3:" each is 38 long,
    // within the 40 allowed.
    const QString text = QString(33, 'a') + QString(33, 'b') + QString(33, 'c');
    const int id = queue("pager1", "", text);

    ASSERT_TRUE(waitFor([&] { return msgFlag(id, "sent"); }, 30000)) << log("ZLConnector1.log").toStdString();
    EXPECT_FALSE(msgFlag(id, "error"));
    ASSERT_EQ(snpp.pages.size(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(snpp.pages[i].text, QString("%1of3:").arg(i + 1) + QString(33, QChar('a' + i)));
        EXPECT_EQ(snpp.pages[i].pagerId, "5551234");
    }
    ASSERT_TRUE(waitFor([&] { return log("ZLConnector1.log").contains("SUCCESSFUL"); }, 5000));
    const QString own = log("ZLConnector1.log");
    // Three pages at two per session need two sessions: pages 1 and 2, one reconnect, then page 3.
    // Hence one limit line, but two session starts, two logins and two masked login lines.
    EXPECT_EQ(own.count("Carrier message limit reached, Reconnecting..."), 1);
    EXPECT_EQ(own.count("SNPP Session Started"), 2);
    EXPECT_EQ(own.count("Login accepted"), 2);
    EXPECT_EQ(own.count("Sent: (CENSORED)"), 2);
    // The comparison is case-sensitive, so "Login accepted" does not match; a login command
    // written out in the log would.
    EXPECT_FALSE(own.contains("LOGI"));
    EXPECT_TRUE(own.contains("DB Msg:" + text + " Sent Msg:1of3:")) << own.toStdString();
}

}  // namespace
