// The connector program against a throw-away prosody, on both engines, with
// bot.py as the recipient bob. A three-packet message under message_limit 2
// reconnects once without a close, a "SUBSCRIBE" row sends the subscription
// stanzas, a carrier with another account reconnects, and chats arriving on
// the session become reply rows (a bounce none). TLS: a CA that signed
// nothing claims no row and reaches no authentication; "443" (through socat)
// is direct TLS, "0443" is not. A body with a control byte and XML specials
// arrives without the control byte and the stream carries the next row.
// No log or datagram holds a password.
#include "connector/gsm/GsmProgram.h"
#include "peers/xmpp/ProsodyFixture.h"
#include "support/OwnNetwork.h"

#include <QRandomGenerator>
#include <QTcpSocket>

namespace {

// The GSM program fixture gives the row, carrier and connector helpers.
class XmppProgram : public GsmProgram {
protected:
    std::unique_ptr<OwnNetwork> net_;
    void SetUp() override
    {
        GsmProgram::SetUp();
        if (HasFatalFailure())
            return;
        if (!ProsodyFixture::Available())
            GTEST_SKIP() << "prosody (or root) not available";
        // The direct TLS road is port 443, which another program of this
        // machine may hold there.
        net_ = std::make_unique<OwnNetwork>();
        if (!net_->Entered())
            GTEST_SKIP() << net_->Reason();
        ASSERT_TRUE(server.start({"zl:zlpw-Sec1", "zl2:zl2pw-Sec2", "bob:bobpw"})) << server.log().toStdString();
        trust(server.caFile());
        db->Execute(QStringLiteral("UPDATE \"settings\" SET \"retries\" = 2, \"retry_interval\" = 2, "
                                   "\"dialers_reply_poll\" = 1"));
        addRecipient("bob", "bob@example.test");
        ASSERT_TRUE(bob.start(server, "bob@example.test/bot", "bobpw"));
    }
    void TearDown() override
    {
        GsmProgram::TearDown();
        if (socat.state() != QProcess::NotRunning) {
            socat.kill();
            socat.waitForFinished(3000);
        }
    }
    static void trust(const QString& ca)
    {
        mdlZLRegistry::SetValue(mdlZLRegistry::ProductKey, "TLS_CA_File", VbValue(ca), REG_SZ);
    }
    void xmppCarrier(const QString& key, const QString& user, const QString& password, const QString& port,
                     int limit = 0, int maxchars = 0, const QString& host = QStringLiteral("127.0.0.1"))
    {
        db->Execute(QStringLiteral("INSERT INTO \"carriers\" (\"carrier\", \"dial_type\", \"modem_settings\", "
                                   "\"phone_number\", \"username\", \"password\", \"retries\", \"message_limit\", "
                                   "\"max_pin_length\", \"maxchars\", \"init_string\") VALUES (?, 'xmp', ?, ?, ?, ?, 0, ?, "
                                   "0, ?, '')"),
                    -1, {key, port, host, user, password, limit, maxchars});
    }
    QString c2s() const { return QString::number(server.c2sPort); }
    bool sent(int id) { return flag(id, "sent"); }
    QStringList replyRows()
    {
        QStringList out;
        auto rs = db->OpenRecordset(QStringLiteral("SELECT \"user\", \"frm\", \"message\", \"creator_name\", \"station\" "
                                                   "FROM \"messages\" WHERE \"station\" = 7 ORDER BY \"message_id\""));
        for (; !rs->Eof(); rs->MoveNext())
            out << rs->Fields(0).toText() + "|" + rs->Fields(1).toText() + "|" + rs->Fields(2).toText() + "|" +
                       rs->Fields(3).toText() + "|" + rs->Fields(4).toText();
        return out;
    }
    int linesEqual(const QString& text)
    {
        int n = 0;
        for (const QString& l : logLines("ZLConnector3.log"))
            if (l.endsWith(QStringLiteral(" ") + text) || l == text)
                ++n;
        return n;
    }
    void expectNoSecrets()
    {
        const QString all = log("ZLConnector3.log") + datagrams().join("\n");
        for (const char* secret : {"zlpw-Sec1", "zl2pw-Sec2"}) {
            EXPECT_FALSE(all.contains(QLatin1String(secret))) << secret;
            EXPECT_FALSE(all.contains(QString::fromLatin1(QByteArray(secret).toBase64()))) << secret;
        }
    }
    // The forward listens on port 443 of a loopback address besides
    // 127.0.0.1. The certificate names the account's domain, not the host.
    bool forward443()
    {
        host443 = QStringLiteral("127.0.%1.%2")
                      .arg(1 + QCoreApplication::applicationPid() % 250)
                      .arg(2 + QRandomGenerator::global()->bounded(250));
        socat.start("/usr/bin/socat", {"TCP-LISTEN:443,bind=" + host443 + ",reuseaddr,fork",
                                       "TCP:127.0.0.1:" + QString::number(server.tlsPort)});
        return socat.waitForStarted(5000) && waitFor([&] {
                   QTcpSocket s;
                   s.connectToHost(host443, 443);
                   return s.waitForConnected(1000);
               });
    }
    QString host443;

    ProsodyFixture server;
    XmppBot bob;
    QProcess socat;
};
ZL_DB_ENGINES(XmppProgram);

TEST_P(XmppProgram, PacketsSubscriptionAccountChangeAndReplies)
{
    xmppCarrier("x1", "zl@example.test", "zlpw-Sec1", c2s(), 2, 20);
    xmppCarrier("x2", "zl2@example.test", "zl2pw-Sec2", c2s());
    addTemplate(30, "x1", "LogCredentials = True\r\n");
    dedicate(3, "x1|x2");
    db->Execute(QStringLiteral("UPDATE \"dialers\" SET \"gsm_replies\" = TRUE, \"reply_recipient\" = 'ops', "
                               "\"reply_carrier\" = 'x1' WHERE \"num\" = 3"));
    const int m1 = addMessage("x1", "Server down in rack 7 now ok!!", "bob", "desk");
    const int m2 = addMessage("x1", "sub", "bob", "SUBSCRIBE");
    startConnector(3);
    ASSERT_TRUE(waitFor([&] { return sent(m1) && sent(m2); }, 60000)) << log("ZLConnector3.log").toStdString();
    ASSERT_TRUE(waitFor([&] { return bob.journal().filter(" subscribe").size() == 1; }, 20000))
        << bob.journal().join('\n').toStdString();
    const QStringList chats = bob.messages();
    ASSERT_EQ(chats.size(), 3) << chats.join('\n').toStdString();
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(chats[i].startsWith(QStringLiteral("message zl@example.test/zlc3 chat \"%1of3:").arg(i + 1)))
            << chats[i].toStdString();
    EXPECT_TRUE(bob.journal().filter("presence zl@example.test subscribe").size() == 1)
        << bob.journal().join('\n').toStdString();
    // The log reaches the disk at the connector's flushes, a line of it
    // maybe one flush after another: every line looked for is waited for.
    ASSERT_TRUE(waitFor([&] {
        return linesEqual("Using Credentials - Username: zl@example.test") >= 1 && linesEqual("Connected") >= 2 &&
               linesEqual("Carrier message limit reached, Reconnecting...") >= 1;
    }, 20000)) << log("ZLConnector3.log").toStdString();
    EXPECT_EQ(linesEqual("Connected"), 2);
    EXPECT_EQ(linesEqual("Carrier message limit reached, Reconnecting..."), 1);
    EXPECT_EQ(linesEqual("Using Credentials - Username: zl@example.test"), 1);
    EXPECT_TRUE(flag(m1, "sent") && !flag(m1, "error"));

    // Chats on the session become replies; a bounce does not.
    bob.command("send zl@example.test Yes, on my way");
    bob.command("error zl@example.test/zlc3 bounced");
    bob.command("send zl@example.test second");
    ASSERT_TRUE(waitFor([&] { return replyRows().size() == 2; }, 30000)) << log("ZLConnector3.log").toStdString();
    EXPECT_EQ(replyRows(), (QStringList{"ops|bob|Yes, on my way|XMPPReply|7", "ops|bob|second|XMPPReply|7"}));
    EXPECT_TRUE(waitFor([&] {
        return log("ZLConnector3.log").contains("Received XMPP reply - Sender: bob  Message: Yes, on my way");
    }));

    const int m3 = addMessage("x2", "from the second account", "bob", "desk");
    ASSERT_TRUE(waitFor([&] { return sent(m3); }, 60000)) << log("ZLConnector3.log").toStdString();
    EXPECT_TRUE(waitFor([&] { return linesEqual("Account changes detected - reconnecting") == 1; }))
        << log("ZLConnector3.log").toStdString();
    ASSERT_TRUE(waitFor([&] { return bob.messages().size() == 4; }, 20000));
    EXPECT_EQ(bob.messages().last(), "message zl2@example.test/zlc3 chat \"from the second account\"");
    expectNoSecrets();
}

TEST_P(XmppProgram, TlsRefusalPortsAndHostileText)
{
    trust(server.otherCaFile());
    xmppCarrier("x1", "zl@example.test", "zlpw-Sec1", c2s());
    dedicate(3, "x1");
    const int m1 = addMessage("x1", "a\x01" "b <b>&\"]]> end", "bob", "desk");
    QProcess* connector = startConnector(3);
    ASSERT_TRUE(waitFor([&] { return value("SELECT \"retries\" FROM \"carriers\" WHERE \"carrier\" = 'x1'") == "1"; },
                        60000))
        << log("ZLConnector3.log").toStdString();
    // An orderly stop writes the log out; the carrier may have failed once
    // more meanwhile, below its limit.
    db->Execute(QStringLiteral("UPDATE \"settings\" SET \"retries\" = 9"));
    db->Execute(QStringLiteral("UPDATE \"dialers\" SET \"run\" = FALSE WHERE \"num\" = 3"));
    ASSERT_TRUE(connector->waitForFinished(60000));
    EXPECT_TRUE(log("ZLConnector3.log").contains("Unable to connect to carrier - TLS certificate refused: "))
        << log("ZLConnector3.log").toStdString();
    EXPECT_EQ(msg(m1, "retries"), "0");
    EXPECT_FALSE(flag(m1, "lock"));
    EXPECT_FALSE(server.log().contains("Authenticated as zl@example.test"));

    // The right CA: the control byte goes, the specials arrive as they are,
    // and the stream still carries the next row.
    trust(server.caFile());
    db->Execute(QStringLiteral("UPDATE \"carriers\" SET \"retries\" = 0"));
    db->Execute(QStringLiteral("UPDATE \"settings\" SET \"retries\" = 2"));
    const int m2 = addMessage("x1", "after", "bob", "desk");
    dedicate(3, "x1");
    startConnector(3);
    ASSERT_TRUE(waitFor([&] { return sent(m1) && sent(m2); }, 60000)) << log("ZLConnector3.log").toStdString();
    ASSERT_TRUE(waitFor([&] { return bob.messages().size() == 2; }, 20000)) << bob.journal().join('\n').toStdString();
    EXPECT_EQ(bob.messages()[0], "message zl@example.test/zlc3 chat \"ab <b>&\\\"]]> end\"");
    EXPECT_EQ(bob.messages()[1], "message zl@example.test/zlc3 chat \"after\"");
    EXPECT_TRUE(waitFor([&] { return log("ZLConnector3.log").contains("Characters not allowed in XML removed"); }));

    // "443" is TLS from the first byte; "0443" is the same port without it.
    ASSERT_TRUE(forward443());
    xmppCarrier("x443", "zl2@example.test", "zl2pw-Sec2", "443", 0, 0, host443);
    xmppCarrier("x0443", "zl2@example.test", "zl2pw-Sec2", "0443", 0, 0, host443);
    dedicate(3, "x443|x0443");
    const int m443 = addMessage("x443", "over 443", "bob", "desk");
    ASSERT_TRUE(waitFor([&] { return sent(m443); }, 60000)) << log("ZLConnector3.log").toStdString();
    const int m0443 = addMessage("x0443", "over 0443", "bob", "desk");
    ASSERT_TRUE(waitFor([&] { return value("SELECT \"retries\" FROM \"carriers\" WHERE \"carrier\" = 'x0443'") == "1"; },
                        60000))
        << log("ZLConnector3.log").toStdString();
    EXPECT_FALSE(sent(m0443));
    EXPECT_EQ(bob.messages().filter("over").size(), 1);
    expectNoSecrets();
}

}  // namespace
