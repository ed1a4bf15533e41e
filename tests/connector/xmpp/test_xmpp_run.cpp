// SendXMPP and the XMPP reply handler in process over a FakeXmppClient (the
// client's contract: State, Connect, the sends and LastError), on both
// engines: the account comparison (reuse, change, first run), the packet
// limit re-entering the opening without a close, "SUBSCRIBE" against
// "Subscribe", the credentials line by log level, the failed login and the
// refused ones (port, address), and incoming stanzas as reply rows.
#include "connector/DialFormDb.h"
#include "connector/EchoFilter.h"

#include "shared/db/mdlDatabaseTemplates.h"
#include "connector/xmpp/XmppClient.h"

#include <QRegularExpression>
#include <QSet>

namespace {

// Record shared by the test and the clients the factory makes. The test holds no handle on a
// client made during a pass, so what clients do and the switches that steer them sit here. Entries
// in calls keep their order, which lets a test compare a whole pass with one list.
struct FakeWorld {
    QStringList calls;
    int made = 0;
    bool refuseLogin = false;
    // The session drops after this many chats (0: never).
    int dropAfter = 0;
    QList<class FakeXmppClient*> live;
};
// A global because the factory takes no argument. It must point to a FakeWorld before a client is
// constructed, as the constructor reads it unchecked; the destructor checks it, since a client may
// outlive the test's record.
FakeWorld* world = nullptr;

class FakeXmppClient : public XmppClient {
public:
    FakeXmppClient() { ++world->made; world->live << this; }
    ~FakeXmppClient() override { if (world) world->live.removeAll(this); }
    // Records the attempt before deciding it, so refused logins count too. The result shows only
    // in State and LastError. A refusal sets the error and leaves state_ as it was.
    void Connect(const QString& host) override
    {
        // The last arg call fills %4 and %5 in one pass, so a percent sign followed by a digit in
        // Login is not taken for a place marker. Security shows as its number, as in "sec2".
        world->calls << QStringLiteral("connect %1:%2 sec%3 %4/%5").arg(host).arg(Port).arg(int(Security)).arg(Login, Resource);
        if (world->refuseLogin) {
            setError(ErrLogin, QStringLiteral("Login failed for ") + Login);
            return;
        }
        state_ = Connected;
        setError(0, QString());
    }
    void Disconnect() override
    {
        world->calls << QStringLiteral("disconnect");
        state_ = Disconnected;
    }
    void SetStatus(int status, const QString&) override { world->calls << QStringLiteral("status %1").arg(status); }
    void RawSend(const QString& stanza) override
    {
        world->calls << QStringLiteral("raw ") + stanza;
        setError(state_ == Connected ? 0 : ErrNotConnected, QString());
    }
    void SendMessage(const QString& to, const XMPPMessage& m) override
    {
        world->calls << QStringLiteral("msg %1 %2").arg(to, m.Text);
        setError(state_ == Connected ? 0 : ErrNotConnected, QStringLiteral("Not connected"));
        // The count is taken from calls, so clearing calls restarts it. The error was set to 0
        // above, before the state changes: the chat that triggers the drop still counts as
        // accepted, and the sender can notice the loss only afterwards. With dropAfter = 1 the
        // first chat goes through, then the session is down and later logins are refused.
        if (world->dropAfter > 0 && world->calls.filter("msg ").size() == world->dropAfter) {
            state_ = Disconnected;
            world->refuseLogin = true;
        }
    }
    // Plays a stanza coming in from the server by emitting the client's own signal, so the
    // connected handler runs without a network.
    void arrive(const QString& from, const QString& type, const QString& body, bool hasBody)
    {
        emit IncomingMessage(from, from.section('/', 0, 0).section('@', 0, 0), type, body, hasBody);
    }
};

class XmppRunTest : public DialFormDb {
protected:
    void SetUp() override
    {
        // The world and the factory have to be in place before the base SetUp, so that a client
        // made in there is a fake one and finds its record.
        world = &w;
        XmppClient::Factory = [] { return std::make_unique<FakeXmppClient>(); };
        DialFormDb::SetUp();
        // A fatal failure in the base SetUp returns only from that function; without this check
        // the lines below would go on with a database that may not be there.
        if (HasFatalFailure())
            return;
        DialDispatch::Register("xmp", [](frmDial& f) { f.SendXMPP(); });
        db->Execute("UPDATE \"users\" SET \"id\" = 'bob@example.test', \"maxchars\" = 0");
        xmppCarrier("X1", "zl@example.test", "pw-One");
    }
    void TearDown() override
    {
        // The base goes first, while clients destroyed in it can still reach w. Clearing world
        // afterwards matters because w is destroyed before the members of the base class, so a
        // client held there until then must not touch it.
        DialFormDb::TearDown();
        XmppClient::Factory = nullptr;
        world = nullptr;
    }
    // The port is stored as text in modem_settings and the host in phone_number. Text matters, as
    // "443" and " 443" lead to different security.
    void xmppCarrier(const QString& key, const QString& user, const QString& password,
                     const QString& port = QStringLiteral("5222"), int limit = 0, int maxchars = 0)
    {
        db->Execute(QStringLiteral("INSERT INTO \"carriers\" (\"carrier\", \"dial_type\", \"modem_settings\", "
                                   "\"phone_number\", \"username\", \"password\", \"retries\", \"message_limit\", "
                                   "\"max_pin_length\", \"maxchars\") VALUES (?, 'xmp', ?, 'xmpp.example.test', ?, ?, "
                                   "0, ?, 0, ?)"),
                    -1, {key, port, user, password, limit, maxchars});
    }
    // Counts the text only where a line ends with it, whatever stands before it: "Connected" does
    // not count "Connected to XMPP server".
    int lines(const QString& text) const { return int(ownLog().count(text + QStringLiteral("\r\n"))); }
    FakeWorld w;
};
ZL_DB_ENGINES(XmppRunTest);

TEST_P(XmppRunTest, AccountComparisonReusesOrRenewsTheClient)
{
    // Clients are counted from this baseline, so those made during SetUp do not matter.
    const int made = w.made;  // the form's own client
    const int a = addMessage("X1", "first");
    sendPass("X1");
    EXPECT_TRUE(colFlag(a, "sent"));
    // First run: the session account is empty, a new client, no change line.
    EXPECT_EQ(w.made, made + 1);
    EXPECT_EQ(lines("Account changes detected - reconnecting"), 0);
    EXPECT_EQ(w.calls, (QStringList{"connect xmpp.example.test:5222 sec2 zl@example.test/zlc3", "status 1",
                                    "msg bob@example.test first"}));
    EXPECT_EQ(form->XmppSessionAccount, (QStringList{"xmpp.example.test", "5222", "zl@example.test", "pw-One"}));

    // The same account while connected: no login, but Connected and presence.
    w.calls.clear();
    addMessage("X1", "second");
    sendPass("X1");
    EXPECT_EQ(w.calls, (QStringList{"status 1", "msg bob@example.test second"}));
    // The log covers both passes: each wrote the line, though only the first logged in.
    EXPECT_EQ(lines("Connected"), 2);
    EXPECT_EQ(w.made, made + 1);

    // Another account: the change line, a goodbye, a new client's login.
    w.calls.clear();
    xmppCarrier("X2", "zl2@example.test", "pw-Two", "443");
    addMessage("X2", "third");
    sendPass("X2");
    EXPECT_EQ(lines("Account changes detected - reconnecting"), 1);
    // The destructor of the fake records nothing, so this "disconnect" comes from a call to
    // Disconnect, made before the new login.
    EXPECT_EQ(w.calls, (QStringList{"disconnect", "connect xmpp.example.test:443 sec3 zl2@example.test/zlc3",
                                    "status 1", "msg bob@example.test third"}));
    EXPECT_EQ(w.made, made + 2);
    EXPECT_FALSE(ownLog().contains("pw-One"));
    EXPECT_FALSE(ownLog().contains("pw-Two"));
}

TEST_P(XmppRunTest, AnEchoingFilterLeavesTheText)
{
    const QString echo = path("echo.txt");
    EchoFilter::Install(path("prog"), echo);
    mdlDatabase::SaveTemplate(30, "X1", EchoFilter::TemplateSettings(echo), "", "", *db);
    const int id = addMessage("X1", EchoFilter::Text());
    sendPass("X1");
    EXPECT_TRUE(colFlag(id, "sent")) << ownLog().toStdString();
    // The list's contains compares whole entries, so one character added or lost on the way
    // through the filter fails here.
    EXPECT_TRUE(w.calls.contains("msg bob@example.test " + EchoFilter::Text())) << w.calls.join('\n').toStdString();
    EXPECT_ECHOED_UNCHANGED(echo, ownLog(), false);
}

TEST_P(XmppRunTest, PacketLimitReentersWithoutAClose)
{
    db->Execute("UPDATE \"carriers\" SET \"message_limit\" = 2, \"maxchars\" = 20");
    // These 30 characters exceed maxchars 20 and go out as three packets. Two reach the limit, the
    // opening is entered again and the third follows, which gives one login but two "status 1" and
    // two "Connected".
    const int id = addMessage("X1", "Server down in rack 7 now ok!!");
    sendPass("X1");
    EXPECT_TRUE(colFlag(id, "sent"));
    // The filter matches substrings, so a "disconnect" entry would count here as well.
    EXPECT_EQ(w.calls.filter("connect").size(), 1);
    EXPECT_EQ(w.calls.filter("disconnect").size(), 0);
    EXPECT_EQ(w.calls.filter("msg ").size(), 3);
    EXPECT_EQ(w.calls.filter("status 1").size(), 2);
    EXPECT_EQ(lines("Carrier message limit reached, Reconnecting..."), 1);
    EXPECT_EQ(lines("Connected"), 2);
    EXPECT_FALSE(ownLog().contains("Disconnected from server"));
    EXPECT_TRUE(w.calls.last().startsWith("msg bob@example.test 3of3:"));
}

TEST_P(XmppRunTest, FailedReloginAtTheLimitIsBounded)
{
    // The session drops after the first packet and no login works again:
    // the re-entries at the limit end, the row gets a later retry.
    db->Execute("UPDATE \"carriers\" SET \"message_limit\" = 1, \"maxchars\" = 20");
    w.dropAfter = 1;
    const int id = addMessage("X1", "Server down in rack 7 now ok!!");
    sendPass("X1");
    EXPECT_EQ(w.calls.filter("msg ").size(), 1);
    // The blank after "connect" keeps "disconnect" entries out of the count.
    EXPECT_EQ(w.calls.filter("connect ").size(), 4);  // the opening and three re-entries
    EXPECT_FALSE(colFlag(id, "sent"));
    EXPECT_FALSE(colFlag(id, "lock"));
    EXPECT_EQ(col(id, "retries"), "1");
    // One line for each refused re-entry; the opening itself had logged in.
    EXPECT_EQ(lines("Unable to connect to carrier - Login failed for zl@example.test"), 3);
}

TEST_P(XmppRunTest, SubscribeSenderAndCredentialsLine)
{
    // The doubled quote is SQL for a single one, so the address ends in /o'k. The subscription
    // stanzas are raw XML with single-quoted attributes and need it as &apos;, while SendMessage
    // takes the address unescaped.
    db->Execute("UPDATE \"users\" SET \"id\" = 'bob@example.test/o''k'");
    db->Execute(QStringLiteral("INSERT INTO \"templates\" (\"type\", \"name\", \"settings\", \"subject\", \"body\") "
                               "VALUES (30, 'X1', 'LogCredentials = True', '', '')"));
    const struct {
        const char* frm;
        int logLevel;
        QStringList calls;
        bool credentialsLine;
    } cases[] = {
        {"SUBSCRIBE", 3,
         {"raw <presence to='bob@example.test/o&apos;k' type='subscribe'/>",
          "raw <presence to='bob@example.test/o&apos;k' type='subscribed' from='zl@example.test'/>"},
         true},
        {"Subscribe", 2, {"msg bob@example.test/o'k hello"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.frm);
        ctx().log_level = c.logLevel;
        form->XMPPControl->Disconnect();  // each case logs in
        w.calls.clear();
        // Without a fresh log the credentials line of the first case would still be found in the
        // second.
        QFile::remove(path("Logs/ZLConnector3.log"));
        addMessage("X1", "hello");
        db->Execute("UPDATE \"messages\" SET \"frm\" = ? WHERE \"sent\" = FALSE", -1, {QString::fromLatin1(c.frm)});
        sendPass("X1");
        // Login and status entries are left out. For "SUBSCRIBE" the list holds no msg entry, so
        // the text "hello" is not sent as a chat.
        EXPECT_EQ(w.calls.filter(QRegularExpression("^(raw|msg) ")), c.calls);
        EXPECT_EQ(ownLog().contains("Using Credentials - Username: zl@example.test\r\n"), c.credentialsLine);
        EXPECT_FALSE(ownLog().contains("pw-One"));
    }
}

TEST_P(XmppRunTest, RefusedLoginPortAndAddress)
{
    w.refuseLogin = true;
    const int a = addMessage("X1", "held");
    sendPass("X1");
    EXPECT_TRUE(ownLog().contains("Unable to connect to carrier - Login failed for zl@example.test\r\n"));
    EXPECT_EQ(col(a, "retries"), "0");  // never claimed
    EXPECT_FALSE(colFlag(a, "lock"));
    // A refused login counts against the carrier, not against the message, which stays free for a
    // later pass.
    EXPECT_EQ(value("SELECT \"retries\" FROM \"carriers\" WHERE \"carrier\" = 'X1'"), "1");
    EXPECT_TRUE(form->XmppSessionAccount.isEmpty());

    // A port that is no number fails the opening, it does not halt.
    w.refuseLogin = false;
    // The row from above is still unsent, so this pass has something to open the carrier for.
    db->Execute("UPDATE \"carriers\" SET \"modem_settings\" = 'x52'");
    sendPass("X1");
    EXPECT_TRUE(ownLog().contains("Unable to connect to carrier - Invalid port\r\n"));

    // An address that is no JID fails the message, a failed attempt.
    db->Execute("UPDATE \"carriers\" SET \"modem_settings\" = '5222', \"retries\" = 0");
    db->Execute("UPDATE \"users\" SET \"id\" = 'bob smith@example.test'");
    sendPass("X1");
    EXPECT_EQ(lines("Message failed - Invalid address"), 1) << ownLog().toStdString();
    EXPECT_EQ(lines("Message not accepted"), 1);
    // Here the attempt counts on the message itself, and the empty msg filter below shows that the
    // address was refused before the client was asked to send.
    EXPECT_EQ(col(a, "retries"), "1");
    EXPECT_FALSE(colFlag(a, "sent"));
    EXPECT_TRUE(w.calls.filter("msg ").isEmpty());
}

TEST_P(XmppRunTest, ReplyPollLogsInOnlyWhenDisconnected)
{
    form->ReplyCarrier = "X1";
    // The leading blanks are dropped and the rest is put before the carrier's host, giving
    // pre.xmpp.example.test.
    form->DialPrefix = "  pre.";
    const struct {
        const char* port;
        QStringList calls;
        const char* line;
    } cases[] = {
        {"5222", {"connect pre.xmpp.example.test:5222 sec2 zl@example.test/zlc3"}, "Connected to XMPP server"},
        // Only "443" itself means TLS from the first byte.
        {" 443", {"connect pre.xmpp.example.test:443 sec2 zl@example.test/zlc3"}, "Connected to XMPP server"},
        {"443", {"connect pre.xmpp.example.test:443 sec3 zl@example.test/zlc3"}, "Connected to XMPP server"},
        {"x1", {}, "Invalid port: x1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.port);
        // A new client starts each case without a session. It comes before the clear so that
        // replacing the old one leaves no entry in the compared list.
        form->NewXmppClient();
        w.calls.clear();
        db->Execute("UPDATE \"carriers\" SET \"modem_settings\" = ?", -1, {QString::fromLatin1(c.port)});
        form->CheckForReplies();
        // A session that is up is left alone.
        form->CheckForReplies();
        // Log lines are queued, so they must be written out before the file is read.
        mdlZLErrorLogging::FlushLogQueues();
        EXPECT_EQ(w.calls, c.calls);
        EXPECT_TRUE(ownLog().contains(QLatin1String(c.line) + QStringLiteral("\r\n")));
    }
    // A login made by the reply poll leaves the session account empty, unlike one made by a send
    // pass.
    EXPECT_TRUE(form->XmppSessionAccount.isEmpty());
    EXPECT_EQ(form->XmppHost, "pre.xmpp.example.test");
}

TEST_P(XmppRunTest, IncomingChatsBecomeReplyRows)
{
    form->ReplyRecipient = "ops";
    form->ReplyCarrier = "X1";
    // The cast holds because the factory makes nothing but fakes; the form keeps ownership.
    auto* c = static_cast<FakeXmppClient*>(form->XMPPControl.get());
    c->arrive("bob@example.test/phone", "chat", "Yes, on my way", true);
    c->arrive("bob@example.test/phone", "error", "bounced", true);
    c->arrive("bob@example.test/phone", "chat", QString(), false);  // a chat state
    c->arrive("bob@example.test", "chat", QString(), true);         // an empty body is a reply
    c->arrive(QString(300, 'q') + "@example.test", "chat", "long", true);
    auto rs = db->OpenRecordset("SELECT \"user\", \"frm\", \"message\", \"creator_name\", \"station\", \"carrier\", "
                                "\"transaction\" FROM \"messages\" ORDER BY \"message_id\"");
    QStringList rows;
    QSet<QString> transactions;
    for (; !rs->Eof(); rs->MoveNext()) {
        // The sender is cut to 20 characters only to keep the expected text short; its stored
        // length is checked below.
        rows << rs->Fields(0).toText() + "|" + rs->Fields(1).toText().left(20) + "|" + rs->Fields(2).toText() + "|" +
                    rs->Fields(3).toText() + "|" + rs->Fields(4).toText() + "|" + rs->Fields(5).toText();
        transactions << rs->Fields(6).toText();
    }
    // Five stanzas give three rows: the bounce and the one without a body are dropped, while the
    // empty body is kept as "ops|bob||".
    EXPECT_EQ(rows, (QStringList{"ops|bob|Yes, on my way|XMPPReply|7|X1", "ops|bob||XMPPReply|7|X1",
                                 "ops|qqqqqqqqqqqqqqqqqqqq|long|XMPPReply|7|X1"}));
    // A set drops duplicates, so three entries mean that each row has its own transaction.
    EXPECT_EQ(transactions.size(), 3);
    // The name part of 300 characters is cut to 255, and the reply is stored all the same.
    EXPECT_EQ(value("SELECT LENGTH(\"frm\") FROM \"messages\" WHERE \"message\" = 'long'"), "255");
    mdlZLErrorLogging::FlushLogQueues();
    EXPECT_TRUE(ownLog().contains("Received XMPP reply - Sender: bob  Message: Yes, on my way\r\n"));
}

}  // namespace
