// XmppClient against a throw-away prosody: a login over STARTTLS (and over
// direct TLS) trusting the test CA through TLS_CA_File, a chat message that
// the second client receives exactly, its answer and a bounce announced as
// incoming messages; the refusals (a CA that signed nothing, a wrong
// password, a login that is no JID, a closed port) as numbered errors with
// no authentication reaching the server. A table of addresses needs no
// server.
#include "connector/xmpp/XmppClient.h"
#include "support/ports/TestPorts.h"
#include "shared/registry/mdlZLRegistry.h"
#include "support/ZlTest.h"
#include "peers/xmpp/ProsodyFixture.h"

#include <QSignalSpy>

#include <cstring>

namespace {

class XmppClientTest : public ZlTest {
protected:
    void SetUp() override
    {
        ZlTest::SetUp();
        mdlZLRegistry::CreateKey(mdlZLRegistry::ProductKey, HKEY_LOCAL_MACHINE);
        if (!ProsodyFixture::Available())
            GTEST_SKIP() << "prosody (or root) not available";
        ASSERT_TRUE(server.start({"zl:zl pw&1", "bob:bobpw"})) << server.log().toStdString();
        trust(server.caFile());
    }
    static void trust(const QString& ca)
    {
        mdlZLRegistry::SetValue(mdlZLRegistry::ProductKey, "TLS_CA_File", VbValue(ca), REG_SZ);
    }
    void account(XmppClient& c, const QString& password = QStringLiteral("zl pw&1"))
    {
        c.Resource = "zlc3";
        c.Login = "zl@example.test";
        c.Password = password;
        c.Port = server.c2sPort;
    }
    ProsodyFixture server;
};

TEST_F(XmppClientTest, LogsInSendsAndAnnouncesWhatComes)
{
    XmppBot bob;
    ASSERT_TRUE(bob.start(server, "bob@example.test/bot", "bobpw"));
    XmppClient c;
    account(c);
    QStringList library;
    QObject::connect(&c, &XmppClient::LibraryLog, [&](const QString& l) { library << l; });
    c.Connect("127.0.0.1");
    ASSERT_EQ(c.State(), XmppClient::Connected) << c.LastErrorText().toStdString();
    EXPECT_EQ(c.LastError(), 0);
    XMPPMessage m;
    m.Text = "rack 7 <b>&\"' ]]> done";
    c.SendMessage("bob@example.test", m);
    EXPECT_EQ(c.LastError(), 0) << c.LastErrorText().toStdString();
    ASSERT_TRUE(waitFor([&] { return !bob.messages().isEmpty(); }, 30000));
    EXPECT_EQ(bob.messages().first(), "message zl@example.test/zlc3 chat \"rack 7 <b>&\\\"' ]]> done\"");

    QSignalSpy spy(&c, &XmppClient::IncomingMessage);
    bob.command("send zl@example.test Yes, on my way");
    bob.command("error zl@example.test/zlc3 bounced");
    ASSERT_TRUE(waitFor([&] { return spy.count() >= 2; }, 30000)) << spy.count();
    // The bot's two sends may reach the server in either order.
    QStringList seen;
    for (const QList<QVariant>& args : spy)
        seen << args.at(0).toString() + "|" + args.at(1).toString() + "|" + args.at(2).toString() + "|" +
                    args.at(3).toString() + "|" + (args.at(4).toBool() ? "body" : "none");
    seen.sort();
    EXPECT_EQ(seen, (QStringList{"bob@example.test/bot|bob|chat|Yes, on my way|body",
                                 "bob@example.test/bot|bob|error|bounced|body"}));

    c.Disconnect();
    EXPECT_EQ(c.State(), XmppClient::Disconnected);
    for (const QString& l : library)
        EXPECT_FALSE(l.contains("zl pw")) << l.toStdString();

    // Direct TLS from the first byte on the other port.
    XmppClient d;
    account(d);
    d.Port = server.tlsPort;
    d.Security = XmppClient::SecurityImplicit;
    d.Connect("127.0.0.1");
    EXPECT_EQ(d.State(), XmppClient::Connected) << d.LastErrorText().toStdString();
}

TEST_F(XmppClientTest, RefusalsAreNumberedErrors)
{
    struct Case {
        const char* name;
        std::function<void(XmppClient&)> setUp;
        qint32 error;
        const char* textPart;
    };
    const std::vector<Case> cases = {
        {"ca that signed nothing", [&](XmppClient&) { trust(server.otherCaFile()); }, XmppClient::ErrTls,
         "TLS certificate refused: "},
        {"wrong password", [&](XmppClient& c) { c.Password = "wrong"; }, XmppClient::ErrLogin, "Login failed"},
        {"login without domain", [&](XmppClient& c) { c.Login = "zl"; }, XmppClient::ErrLogin,
         "Login is not a JID (user@domain)"},
        {"closed port", [&](XmppClient& c) { c.Port = ZlTestPorts::FreePort(); }, XmppClient::ErrConnect,
         "Unable to connect to 127.0.0.1"},
        // Plain text on the direct-TLS port is never a login in clear.
        {"tls port without tls", [&](XmppClient& c) { c.Port = server.tlsPort; }, 0, ""},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        trust(server.caFile());
        XmppClient c;
        account(c);
        c.ConnectLimitMs = 15000;
        k.setUp(c);
        c.Connect("127.0.0.1");
        EXPECT_EQ(c.State(), XmppClient::Disconnected);
        if (k.error != 0)
            EXPECT_EQ(c.LastError(), k.error) << c.LastErrorText().toStdString();
        else
            EXPECT_NE(c.LastError(), 0);
        EXPECT_TRUE(c.LastErrorText().contains(QLatin1String(k.textPart))) << c.LastErrorText().toStdString();
        XMPPMessage m;
        m.Text = "x";
        c.SendMessage("bob@example.test", m);
        EXPECT_EQ(c.LastError(), XmppClient::ErrNotConnected);
    }
    // Neither the refused certificate nor the plain attempt authenticated.
    EXPECT_FALSE(server.log().contains("Authenticated as zl@example.test")) << server.log().toStdString();
}

TEST(XmppAddressTable, ValidJid)
{
    const std::vector<std::pair<const char*, bool>> jids = {
        {"bob@example.test", true},      {"bob@example.test/phone 1", true}, {"example.test", true},
        {"", false},                     {"@example.test", false},           {"bob@", false},
        {"bob@example.test/", false},    {"b ob@example.test", false},       {"bob@exa mple.test", false},
        {"b'ob@example.test", false},    {"b\"ob@example.test", false},      {"b&ob@example.test", false},
        {"b<ob@example.test", false},    {"b:ob@example.test", false},       {"a@b@example.test", false},
        {"bob\x01@example.test", false}, {"bob@example.test/x\ny", false},
    };
    for (const auto& [jid, ok] : jids)
        EXPECT_EQ(XmppClient::ValidJid(QString::fromUtf8(jid)), ok) << jid;
}

}  // namespace

// A received message stanza from its text: sender, the name part replies
// take, type (normal when none) and body; a text that is no message stanza
// gives nothing; bytes past a text's size are never read, even when no NUL
// follows it.
TEST(XmppStanzaText, ReadAsAReceivedMessage)
{
    QString from, name, type, body;
    bool hasBody = false;
    ASSERT_TRUE(XmppClient::ReadMessageStanza("<message from='ops@example.test/desk' type='chat'><body>a &amp; b</body></message>",
                                              from, name, type, body, hasBody));
    EXPECT_EQ(from, "ops@example.test/desk");
    EXPECT_EQ(name, "ops");
    EXPECT_EQ(type, "chat");
    EXPECT_EQ(body, "a & b");
    EXPECT_TRUE(hasBody);
    ASSERT_TRUE(XmppClient::ReadMessageStanza("<message from='example.test'/>", from, name, type, body, hasBody));
    EXPECT_EQ(name, "example.test");
    EXPECT_EQ(type, "normal");
    EXPECT_FALSE(hasBody);
    EXPECT_FALSE(XmppClient::ReadMessageStanza("<presence/>", from, name, type, body, hasBody));
    EXPECT_FALSE(XmppClient::ReadMessageStanza("not xml", from, name, type, body, hasBody));
    static const char bytes[] = "<message from='a@b.test'/><unclosed";
    const QByteArray cut = QByteArray::fromRawData(bytes, qsizetype(std::strlen("<message from='a@b.test'/>")));
    EXPECT_TRUE(XmppClient::ReadMessageStanza(cut, from, name, type, body, hasBody));
    EXPECT_EQ(from, "a@b.test");
}
