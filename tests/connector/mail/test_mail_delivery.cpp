// The mail and SNPP delivery runs: the mode table, the recipient id, the
// envelope addresses and the packets of both protocols as tables; then
// SendSMTP2 and SendSNPP in process on both engines through a send pass,
// against aiosmtpd, a scripted SMTP server and the SNPP simulator: rows,
// carrier counters, log lines, file moves and the sound-build refusals; a
// recipient limit of 0 or below cuts nothing; the limits count characters
// (an emoji one, never split); an SNPP message with a refused packet is not
// delivered.
#include "connector/DialFormDb.h"
#include "support/ports/TestPorts.h"
#include "support/CountingReporter.h"
#include "support/DnsmasqPeer.h"
#include "support/FailingFile.h"
#include "support/PythonPeer.h"
#include "support/RealTimePause.h"
#include "support/ScriptedLineServer.h"
#include "support/FloodingLineServer.h"
#include "connector/SnppSimulator.h"

#include "connector/mail/MailDelivery.h"
#include "shared/db/TemplateSettings.h"
#include "shared/registry/mdlZLRegistry.h"
#include "connector/OAuthMailScene.h"

#include <QProcess>
#include <QSslSocket>

#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

namespace {

using namespace MailDelivery;

// Runs each carrier setting through MailModeFor and checks the port, the STARTTLS flag, the choice
// of the mail kit and the log line. Port 587 and 465 take the kit by their number with StartTls
// still false; on port 25 it takes the word STARTTLS in capitals or the template's flag.
TEST(MailMode, TheModeTable)
{
    struct Case {
        const char* settings;
        // The flag has three states, and unset differs from False. "25 STARTTLS" uses TLS with the
        // flag unset and goes plain with it False, while "587" with False stays on STARTTLS. Text
        // that gives no port, such as "x", "0" or nothing, falls back to 25, and "  2525abc" is
        // read as 2525.
        int force;  // -1 not set, 0 False, 1 True
        int port;
        bool startTls;
        bool kit;
        const char* line;
    } cases[] = {
        {"25 STARTTLS", -1, 25, true, true, "Sending via SMTP use STARTTLS on port 25"},
        {"25 starttls", -1, 25, false, false, "Sending via SMTP on port 25"},
        {"587", -1, 587, false, true, "Sending via SMTP using STARTTLS on port 587"},
        {"587", 0, 587, false, true, "Sending via SMTP using STARTTLS on port 587"},
        {"465", -1, 465, false, true, "Sending via SMTP using SSL/TLS on port 465"},
        {"2525", -1, 2525, false, false, "Sending via SMTP on port 2525"},
        {"  2525abc", -1, 2525, false, false, "Sending via SMTP on port 2525"},
        {"", -1, 25, false, false, "Sending via SMTP on port 25"},
        {"0", -1, 25, false, false, "Sending via SMTP on port 25"},
        {"x", -1, 25, false, false, "Sending via SMTP on port 25"},
        {"25", 1, 25, true, true, "Sending via SMTP use STARTTLS on port 25"},
        {"25 STARTTLS", 0, 25, false, false, "Sending via SMTP on port 25"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.settings);
        TemplateFlag force;
        // Maps the table's number to the flag: -1 gives Set false, 0 gives Set true with Value
        // false, 1 gives both true.
        force.Set = c.force >= 0;
        force.Value = c.force == 1;
        const MailMode m = MailModeFor(QString::fromLatin1(c.settings), force);
        EXPECT_EQ(m.Port, c.port);
        EXPECT_EQ(m.StartTls, c.startTls);
        // The second argument is DKIM signing. It is false here so that the kit is chosen by the
        // mode alone.
        EXPECT_EQ(UsesMailKit(m, false), c.kit);
        EXPECT_EQ(ModeLine(m), QString::fromLatin1(c.line));
    }
    // DKIM signing alone takes the kit without TLS.
    EXPECT_TRUE(UsesMailKit(MailModeFor("25", TemplateFlag{}), true));
}

TEST(MailRecipient, IdAndAddresses)
{
    struct IdCase {
        bool adHoc;
        const char *pin, *emailto, *id;
        int maxPin;
        const char *phone, *expected;
    } ids[] = {
        {true, "5551234", "x@y", "77", 0, "pager.example", "5551234@pager.example"},
        {true, "5551234", "", "", 4, "pager.example", "1234@pager.example"},
        {false, "9", "carol@example.test", "77", 0, "pager.example", "carol@example.test"},
        {false, "9", "", "77", 0, "", "77"},
        {false, "9", "", "", 0, "", "9"},
    };
    for (const IdCase& c : ids)
        EXPECT_EQ(MailRecipientId(c.adHoc, c.pin, c.emailto, c.id, c.maxPin, c.phone), QString(c.expected)) << c.expected;

    // A null envFrom or envTo leaves that setting unset. The sender falls from the template's
    // envelope address to the message's sender, then the postmaster, then Zephlink at the domain,
    // and a bare name such as bob gets @example.test. Ad hoc rows append the gateway in emailto to
    // the recipient id, whether or not it brings its own @.
    struct AddrCase {
        const char *envFrom, *sender;
        bool asEmailFalse, friendly, adHoc;
        const char *envTo, *recipientId, *emailto, *postmaster;
        const char *from, *fromName, *to, *toName;
    } addrs[] = {
        {nullptr, "bob", false, false, false, nullptr, "alice@example.test", "", "", "bob@example.test", "",
         "alice@example.test", ""},
        {nullptr, "", false, false, false, nullptr, "a@b", "", "pm@example.test", "pm@example.test", "", "a@b", ""},
        {nullptr, "", false, false, false, nullptr, "a@b", "", "", "Zephlink@example.test", "", "a@b", ""},
        {nullptr, "raw", true, false, false, nullptr, "a@b", "", "", "raw", "", "a@b", ""},
        {"Ops Desk <ops@example.test>", "bob", false, true, false, nullptr, "a@b", "", "", "ops@example.test",
         "Ops Desk", "a@b", "a"},
        {nullptr, "bob", false, true, false, nullptr, "x@y", "", "", "bob@example.test", "bob", "x@y", "x"},
        {nullptr, "bob", false, false, true, nullptr, "5551234", "@pager.example", "", "bob@example.test", "",
         "5551234@pager.example", ""},
        {nullptr, "bob", false, false, true, nullptr, "5551234", "pager.example", "", "bob@example.test", "",
         "5551234@pager.example", ""},
        {nullptr, "bob", false, false, false, "env@to.test", "ignored", "", "", "bob@example.test", "", "env@to.test",
         ""},
    };
    for (const AddrCase& c : addrs) {
        TemplateSettings m;
        m.InternetDomain = {true, "example.test"};
        if (c.envFrom)
            m.EnvelopeFrom = {true, c.envFrom};
        if (c.envTo)
            m.EnvelopeTo = {true, c.envTo};
        if (c.asEmailFalse)
            m.EnvelopeFromAsEmail = {true, false};
        // The first value says whether the setting is present at all, so the rows without friendly
        // names test an absent setting and not one set to False.
        m.SmtpFriendlyNames = {c.friendly, c.friendly};
        m.Sender = c.sender;
        m.RecipientId = c.recipientId;
        const MailAddresses a = BuildMailAddresses(m, c.postmaster, c.adHoc, c.emailto);
        SCOPED_TRACE(c.from);
        EXPECT_EQ(a.From, QString(c.from));
        EXPECT_EQ(a.FromName, QString(c.fromName));
        EXPECT_EQ(a.To, QString(c.to));
        EXPECT_EQ(a.ToName, QString(c.toName));
    }
}

// Follows a typed sender to the address that goes on the envelope. Blanks, quotes and accents
// leave the local part, so the name in zoe becomes ZoeQO'Neil; when nothing usable is left, the
// postmaster's address is next and Zephlink at the domain last. What the address could not carry
// is kept as the display name.
TEST(MailRecipient, TheEnvelopeSenderLosesItsBlanksAndBecomesAnAddress)
{
    const QString zoe = QString::fromUtf8("Zo\xc3\xab \"Q\" O'Neil");
    struct Case {
        QString sender;
        bool friendly, asEmailFalse;
        const char* postmaster;
        const char* from;
        QString fromName;
        // Whether the name must be shown even with friendly names off. "a..b" is sent as a.b and
        // shown as typed, while "John Smith" loses just its blank and is shown when friendly names
        // are on.
        bool shown;
    } cases[] = {
        {"John Smith", false, false, "", "JohnSmith@example.test", "", false},
        {"John Smith", true, false, "", "JohnSmith@example.test", "John Smith", true},
        {"Ops Desk <ops@example.test>", true, false, "", "ops@example.test", "Ops Desk", true},
        {"Ops Desk <ops@example.test>", false, false, "", "ops@example.test", "Ops Desk", true},
        {zoe, false, false, "", "ZoeQO'Neil@example.test", zoe, true},
        {zoe, true, false, "", "ZoeQO'Neil@example.test", zoe, true},
        {QString::fromUtf8("\xe5\xb1\xb1\xe7\x94\xb0"), false, false, "pm@example.test", "pm@example.test",
         QString::fromUtf8("\xe5\xb1\xb1\xe7\x94\xb0"), true},
        {"<>", false, false, "post master", "postmaster@example.test", "", false},
        {"a..b@exa mple.test", false, false, "", "a.b@example.test", "a..b", true},
        {"raw", false, true, "", "raw", "", false},
        {"r a w", false, true, "", "raw", "", false},
        {"", false, true, "", "", "", false},
        {"ops@[127.0.0.1]", false, false, "", "ops@[127.0.0.1]", "", false},
        // A domain outside ASCII keeps its own name in its IDNA form; one
        // that has no such form leaves the postmaster as the sender.
        {QString::fromUtf8("bob@Ex\xc3\xa4mple.com"), false, false, "pm@example.test", "bob@xn--exmple-cua.com", "bob",
         true},
        {QString::fromUtf8("Z\xc3\xb6" "e <z\xc3\xb6" "e@b\xc3\xbcro.example>"), false, false, "", "zoe@xn--bro-hoa.example",
         QString::fromUtf8("Z\xc3\xb6" "e"), true},
        {QString::fromUtf8("bob@ex\xc3\xa4m_ple.com"), false, false, "pm@example.test", "pm@example.test", "bob", true},
        // An ASCII domain is taken as it stands or not at all: without what
        // an address may not hold it would name somebody else's.
        {"alerts@my_corp.com", false, false, "pm@example.test", "pm@example.test", "alerts", true},
        {"Alerts <alerts@my_corp.com>", true, false, "", "Zephlink@example.test", "Alerts", true},
        {"ops@exa..mple.test", false, false, "pm@example.test", "pm@example.test", "ops", true},
        {"o..ps@example.test", false, false, "pm@example.test", "o.ps@example.test", "o..ps", true},
        // An encoded-word look-alike is a valid local part that a reader
        // decodes into another sender: never written raw.
        {"=?utf-8?q?boss=40bank.test?=@evil.test", false, false, "pm@example.test", "pm@example.test",
         "=?utf-8?q?boss=40bank.test?=", true},
        {"Boss <=?utf-8?q?boss=40bank.test?=@evil.test>", true, false, "", "Zephlink@example.test", "Boss", true},
        {"=?x?=", false, true, "", "Zephlink@example.test", "=?x?=", true},
        {"ops=?@example.test", false, false, "=?pm@example.test", "Zephlink@example.test", "ops=?", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sender.toStdString());
        TemplateSettings m;
        m.InternetDomain = {true, "example.test"};
        m.SmtpFriendlyNames = {c.friendly, c.friendly};
        if (c.asEmailFalse)
            m.EnvelopeFromAsEmail = {true, false};
        m.Sender = c.sender;
        m.RecipientId = "alice@example.test";
        const MailAddresses a = BuildMailAddresses(m, c.postmaster, false, "");
        EXPECT_EQ(a.From, QString(c.from));
        EXPECT_EQ(a.FromNameShown, c.shown);
        // The name is compared only where it is shown, so the other rows say nothing about what
        // FromName holds.
        if (c.shown) {
            EXPECT_EQ(a.FromName, c.fromName);
        }
    }
    // The second argument asks for a domain: "local" fails with true and passes with false. A
    // second @ and a leading dot are refused when a domain is asked for.
    EXPECT_TRUE(ValidMailAddress("a.b+c@mail-1.example.test", true));
    EXPECT_FALSE(ValidMailAddress("a@b@", true));
    EXPECT_FALSE(ValidMailAddress(".a@b", true));
    EXPECT_FALSE(ValidMailAddress("local", true));
    EXPECT_TRUE(ValidMailAddress("local", false));
}

// Checks how a text is divided under both page rules. A text that fits goes out whole; once it
// needs more than one page, each page gives up seven characters of its size, and SNPP pages start
// with a counter such as "1of3:".
TEST(MailPackets, BothProtocolsRules)
{
    auto sizes = [](const QStringList& pages) {
        QList<int> out;
        for (const QString& p : pages)
            out << int(p.size());
        return out;
    };
    const QString x400(400, 'x');
    // A size of 160 less 7 leaves 153, so 400 characters become 153, 153 and 94. The next line
    // shows that 160 characters on a page of 160 lose nothing.
    EXPECT_EQ(sizes(PageDivision::DividePages(x400, 160, MailPageRule())), (QList<int>{153, 153, 94}));
    EXPECT_EQ(sizes(PageDivision::DividePages(QString(160, 'x'), 160, MailPageRule())), (QList<int>{160}));
    const QStringList snpp = PageDivision::DividePages(QString(300, 'y'), 120, SnppPageRule());
    ASSERT_EQ(snpp.size(), 3);
    EXPECT_TRUE(snpp[0].startsWith("1of3:"));
    // A size of 120 less 7 leaves 113 characters of text after the five of "1of3:". The third page
    // has the rest: 300 - 2 * 113 = 74.
    EXPECT_EQ(snpp[0].size(), 5 + 113);
    EXPECT_EQ(snpp[2].size(), 5 + 74);
    // A CR breaks SNPP pages but not mail ones.
    const QString crText = QString(140, 'a') + "\r" + QString(100, 'b');
    // The text has 241 characters and a page takes 143 of them. SNPP stops after the CR, at 140 +
    // 1 = 141, plus five for the counter; the mail rule runs on through the CR and fills its 143.
    EXPECT_EQ(PageDivision::DividePages(crText, 150, SnppPageRule()).first().size(), 5 + 141);
    EXPECT_EQ(PageDivision::DividePages(crText, 150, MailPageRule()).first().size(), 143);
    // The break text wins, an empty piece counts.
    EXPECT_EQ(PageDivision::DividePages("a||b|", 160, MailPageRule(), "|"), (QStringList{"a", "", "b"}));
    // Tiny page sizes still end.
    EXPECT_EQ(PageDivision::DividePages(QString(20, 'z'), 3, MailPageRule()).size(), 20);
}

class PacketLimit : public ZlTest {};

// Tests both sides of the page limit, for texts cut by size and for texts cut by a break text. A
// page size of 8 less 7 leaves one character a page, so 2001 letters fill 2001 pages exactly and
// the 2002nd is the first to join the last page and cause the log line.
TEST_F(PacketLimit, PastTwoThousandAndOnePagesTheRestGoesLastWithALine)
{
    ctx().log_level = 3;
    ctx().log_to_disk = true;
    const QString line = "Message exceeds 2001 packets - the rest is sent in the last packet";
    struct Case {
        QString text;
        QString breakText;
        bool logged;
    } cases[] = {
        {QString(2001, 'a'), "", false},
        {QString(2002, 'a'), "", true},
        {QString("x|").repeated(2001), "|", false},
        {QString("x|").repeated(2002), "|", true},
    };
    for (const Case& c : cases) {
        // Emptied for each case, or the line from an earlier case would count for a later one that
        // must not log it.
        mdlZLErrorLogging::OwnLogQueue().clear();
        const QStringList pages = PageDivision::DividePages(c.text, 8, MailPageRule(), c.breakText);
        // The count is the same in all four cases. Past the limit the log line is what tells that
        // the last page holds more than its share.
        EXPECT_EQ(pages.size(), PageDivision::MaxPages);
        EXPECT_EQ(mdlZLErrorLogging::OwnLogQueue().join('\n').contains(line), c.logged) << c.text.size();
    }
    mdlZLErrorLogging::OwnLogQueue().clear();
}

// ---------------------------------------------------------------------------

class MailRun : public DialFormDb {
protected:
    // Prepares what the runs have in common: the protocols, pauses that cost next to nothing, one
    // user and the global template. The tests add their own carriers and rows and then call
    // sendPass with the carrier's key.
    void SetUp() override
    {
        DialFormDb::SetUp();
        // A failed ASSERT in the base SetUp returns from that function alone, so without this
        // check the code below would go on with a form and a database that may not be there.
        if (HasFatalFailure())
            return;
        MailDelivery::RegisterProtocols();
        // Waits run the event loop briefly: the peers served in process
        // answer, and a 30 s time-out costs a moment.
        ctx().pauseHook = [](double) { spinEvents(3); };
        // No name server is asked unless a test sets one, so a run cannot depend on the network of
        // the machine; the MX test puts its own server here.
        form->DnsServer1 = "0.0.0.0";
        form->DnsServer2 = "0.0.0.0";
        // Alice has both an emailto and an id. Mail goes to the emailto, which comes before the
        // id.
        db->Execute("INSERT INTO \"users\" (\"user\", \"full_name\", \"emailto\", \"id\") VALUES "
                    "('alice', 'Alice A', 'alice@example.test', '5551234')");
        db->Execute("INSERT INTO \"templates\" (\"type\", \"name\", \"settings\", \"subject\", \"body\") VALUES "
                    "(0, 'global', 'InternetDomain = example.test', '', '')");
    }
    void TearDown() override
    {
        // The hook is cleared before the base class takes the fixture down, so no pause during the
        // teardown or in a later test runs it.
        ctx().pauseHook = nullptr;
        DialFormDb::TearDown();
    }
    // For a relay of another process: each pause and idle lasts its length
    // in real time unless the socket brings something first.
    static void pausesOnRealTime() { ctx().pauseHook = RealTimePause; }
    // Adds a mail carrier. An empty relay sets relay_mail to FALSE, and the run then has to find
    // the host through MX records. The port is text because it goes into modem_settings, which may
    // also hold words or a number that is no port, such as "70000".
    void mailCarrier(const QString& key, const QString& relay, const QString& port, const QString& user = {},
                     const QString& password = {})
    {
        db->Execute("INSERT INTO \"carriers\" (\"carrier\", \"dial_type\", \"modem_settings\", \"relay_mail\", "
                    "\"relay_server\", \"username\", \"password\", \"message_limit\", \"max_pin_length\", \"maxchars\", "
                    "\"phone_number\") VALUES (?, 'eml', ?, ?, ?, ?, ?, 0, 0, 0, '')",
                    -1, {key, port, !relay.isEmpty(), relay, user, password});
    }
    // Adds an SNPP carrier. The host is in phone_number here, where a mail carrier has it in
    // relay_server. The limit counts packets a session and maxchars is the page size; 0 switches
    // either off.
    void snppCarrier(const QString& key, quint16 port, int limit, int maxchars, const QString& user = {},
                     const QString& password = {})
    {
        db->Execute("INSERT INTO \"carriers\" (\"carrier\", \"dial_type\", \"phone_number\", \"modem_settings\", "
                    "\"username\", \"password\", \"message_limit\", \"max_pin_length\", \"maxchars\") VALUES "
                    "(?, 'snp', '127.0.0.1', ?, ?, ?, ?, 0, ?)",
                    -1, {key, QString::number(port), user, password, limit, maxchars});
    }
    // Stores settings for one carrier: a template of type 30 found by the carrier's own key.
    // Several settings are separated by CR LF. Subject and body stay empty, so tests that need
    // either insert the template themselves.
    void carrierTemplate(const QString& key, const QString& settings)
    {
        db->Execute("INSERT INTO \"templates\" (\"type\", \"name\", \"settings\", \"subject\", \"body\") VALUES "
                    "(30, ?, ?, '', '')",
                    -1, {key, settings});
    }
    // Adds a message that is due and unclaimed: scheduled, not sent, not locked, dialer 0 and a
    // last try long past. The id returned is the highest in the table, which is this row as long
    // as nothing else inserts at the same time.
    int row(const QString& carrier, const QString& text, const QString& user = "alice", const QString& frm = "bob")
    {
        db->Execute("INSERT INTO \"messages\" (\"user\", \"frm\", \"message\", \"carrier\", \"scheduled\", \"sent\", "
                    "\"lock\", \"dialer\", \"last_try\", \"station\", \"retries\") VALUES (?, ?, ?, ?, TRUE, FALSE, "
                    "FALSE, 0, '2000-01-01 00:00:00', 0, 0)",
                    -1, {user, frm, text, carrier});
        return value("SELECT MAX(\"message_id\") FROM \"messages\"").toInt();
    }
    // The carrier's count of failed calls. It is separate from the retries column of a message,
    // and several tests check that one moves while the other does not.
    QString carrierRetries(const QString& key)
    {
        return value("SELECT \"retries\" FROM \"carriers\" WHERE \"carrier\" = '" + key + "'");
    }
    // Reads the recorder's mails, one JSON file each, in the order of their names. Tests that take
    // last() as the newest mail rely on that order being the order of arrival.
    static QList<QJsonObject> spool(const QString& dir)
    {
        QList<QJsonObject> out;
        for (const QString& n : QDir(dir).entryList({"*.json"}, QDir::Files, QDir::Name))
            out << QJsonDocument::fromJson(readFile(dir + "/" + n)).object();
        return out;
    }
};
// Makes each TEST_P below run once for each database engine.
ZL_DB_ENGINES(MailRun);

TEST_P(MailRun, RelayOverThePlainPathDeliversAndWritesTheRow)
{
    if (!PythonPeer::moduleAvailable("aiosmtpd"))
        GTEST_SKIP() << "python3-aiosmtpd missing";
    QTemporaryDir spoolDir;
    PythonPeer smtp;
    ASSERT_TRUE(smtp.start("smtp/smtp_recorder.py", {"--spool", spoolDir.path()}));
    // The recorder is another process and needs real time to answer. With the short hook from
    // SetUp the time-outs would be used up in a moment, before its reply could arrive.
    pausesOnRealTime();
    const QString port = QString::number(smtp.port);
    mailCarrier("mailrelay", "127.0.0.1", port);
    const int id = row("mailrelay", "Server down");
    sendPass("mailrelay");

    // After a delivery the row is sent without error and its lock is released, while dialer and
    // server stay filled in and tell who sent it. The carrier's count of failed calls is 0.
    EXPECT_TRUE(colFlag(id, "sent"));
    EXPECT_FALSE(colFlag(id, "error"));
    EXPECT_FALSE(colFlag(id, "lock"));
    EXPECT_EQ(col(id, "dialer"), "3");
    EXPECT_EQ(col(id, "server"), form->ComputerName);
    EXPECT_EQ(carrierRetries("mailrelay"), "0");
    const QList<QJsonObject> mails = spool(spoolDir.path());
    ASSERT_EQ(mails.size(), 1);
    EXPECT_EQ(mails[0]["mail_from"].toString(), "bob@example.test");
    EXPECT_EQ(mails[0]["rcpt_tos"].toArray().first().toString(), "alice@example.test");
    const QString data = mails[0]["data"].toString();
    EXPECT_TRUE(data.contains("X-Mailer: Zephlink Server 10.0")) << data.toStdString();
    EXPECT_TRUE(data.contains("To: <alice@example.test>")) << data.toStdString();
    EXPECT_TRUE(data.contains("Server down"));
    const QString own = ownLog();
    for (const QString& line : {"Sending via SMTP on port " + port, QString("Trying host: 127.0.0.1"),
                                QString("Message sent"), QString("SUCCESSFUL Stn:0 To:alice Frm:bob DB Msg: Server down Sent Msg: ")})
        EXPECT_TRUE(own.contains(line)) << line.toStdString();
    // This line belongs to a run that found nothing to send, as the Mnone case further down shows,
    // and not to one that has delivered its last row.
    EXPECT_FALSE(own.contains("No more pending messages"));
    EXPECT_FALSE(own.contains("Disconnected from server"));
}

// A success template on a failing disk: the page is delivered, and its
// notice carries what the template gave before its reads failed; the
// handler is never called, so nothing warns, retries or halts.
TEST_P(MailRun, ASuccessTemplateThatCannotBeReadGivesItsNoticeWithWhatWasRead)
{
    if (!PythonPeer::moduleAvailable("aiosmtpd"))
        GTEST_SKIP() << "python3-aiosmtpd missing";
    QTemporaryDir spoolDir;
    PythonPeer smtp;
    ASSERT_TRUE(smtp.start("smtp/smtp_recorder.py", {"--spool", spoolDir.path()}));
    pausesOnRealTime();
    mailCarrier("mailrelay", "127.0.0.1", QString::number(smtp.port));
    // The template breaks off inside a word, after both placeholders. The notice therefore shows
    // that the text read so far was used and that its placeholders were still filled in.
    const FailingFile templ(path("prog/success.mtp"), "Subject: delivered\r\n\r\n%Message% for %NotifyAddress% and th");
    if (!templ.mounted())
        GTEST_SKIP() << "FUSE cannot be mounted here";
    CountingReporter handler(form->errorsub, [this] { return ownLog(); });
    // The counting handler stands in front of the form's own for the length of one pass. It is a
    // local object, so the form's handler has to be put back before the test ends, or the reporter
    // would point to an object that is gone.
    SetErrorReporter(&handler);
    const int id = row("mailrelay", "Server down");
    sendPass("mailrelay");
    SetErrorReporter(&form->errorsub);

    EXPECT_TRUE(colFlag(id, "sent"));
    EXPECT_EQ(spool(spoolDir.path()).size(), 1);
    EXPECT_EQ(handler.calls, 0) << handler.procedures.join(' ').toStdString();
    // Shows that reads did fail. Without it, a handler that was never called would prove nothing.
    EXPECT_GT(templ.failedReads(), 0);
    EXPECT_EQ(notices(), QStringList{"delivered:Server down for ops@example.test and th"});
    EXPECT_FALSE(ownLog().contains("Retrying")) << ownLog().toStdString();
}

TEST_P(MailRun, SendersThatAreNoAddressAndTextsOutsideAsciiArriveAsWritten)
{
    // A name typed where an address belongs and texts outside ASCII: the
    // peer takes every mail, and what a mail reader decodes is what was
    // written, on both paths, with and without friendly names and
    // quoted-printable.
    if (!PythonPeer::moduleAvailable("aiosmtpd"))
        GTEST_SKIP() << "python3-aiosmtpd missing";
    QTemporaryDir spoolDir;
    PythonPeer smtp;
    ASSERT_TRUE(smtp.start("smtp/smtp_recorder.py", {"--spool", spoolDir.path()}));
    pausesOnRealTime();
    const QString zoe = QString::fromUtf8("Zo\xc3\xab \"Q\" O'Neil");
    // The dash, the degree sign and the euro sign all exist in windows-1252, so this text can go
    // out in that charset. The omega in the next text does not, which forces utf-8.
    const QString cold = QString::fromUtf8("K\xc3\xbchlraum \xe2\x80\x93 5 \xc2\xb0" "C\r\nT\xc3\xbcr offen \xe2\x82\xac");
    const QString omega = QString::fromUtf8("Ventil \xce\xa9 zu");
    // One row gives the settings, the sender and text as typed, and what the reader must decode.
    // An empty charset means that the mail names none: the plain path leaves it out for a pure
    // ASCII page, while the mail kit names utf-8 even there.
    struct Case {
        const char* settings;
        QString frm, text;
        const char *mailFrom, *charset, *encoding;
        QString fromName;
    } cases[] = {
        {"", zoe, cold, "ZoeQO'Neil@example.test", "windows-1252", "8bit", zoe},
        {"SmtpFriendlyNames = True", zoe, cold, "ZoeQO'Neil@example.test", "windows-1252", "8bit", zoe},
        {"SMTPQpEncode = True", zoe, cold, "ZoeQO'Neil@example.test", "windows-1252", "quoted-printable", zoe},
        {"SMTPQpEncode = True", "John Smith", omega, "JohnSmith@example.test", "utf-8", "quoted-printable", ""},
        {"SmtpFriendlyNames = True", "John Smith", omega, "JohnSmith@example.test", "utf-8", "8bit", "John Smith"},
        {"", "bob", "plain", "bob@example.test", "", "7bit", ""},
        // A domain outside ASCII goes in its own ASCII form, never as
        // another domain with the accents taken off.
        {"", QString::fromUtf8("bob@ex\xc3\xa4mple.com"), "plain", "bob@xn--exmple-cua.com", "", "7bit", "bob"},
        // A name typed in quotes reads as typed, not with its quotes.
        {"SmtpFriendlyNames = True", "\"O'Brien, Sean\" <sob@example.test>", "plain", "sob@example.test", "",
         "7bit", "O'Brien, Sean"},
        {"SmtpFriendlyNames = True\r\nSMTPUseDkim = True", "\"Pat \\\"PD\\\" Doe\" <pd@example.test>", "plain",
         "pd@example.test", "utf-8", "7bit", "Pat \"PD\" Doe"},
        // The mail kit (DKIM alone, no key): the same envelope sender.
        {"SMTPUseDkim = True", zoe, cold, "ZoeQO'Neil@example.test", "utf-8", "8bit", zoe},
        {"SMTPUseDkim = True", QString::fromUtf8("bob@ex\xc3\xa4mple.com"), "plain", "bob@xn--exmple-cua.com",
         "utf-8", "7bit", "bob"},
        // An ASCII domain an address may not hold is not mended into
        // somebody else's, and an encoded-word look-alike never goes raw:
        // the system's own address sends, the text stays the name.
        {"", "alerts@my_corp.com", "plain", "Zephlink@example.test", "", "7bit", "alerts"},
        {"SMTPUseDkim = True", "alerts@my_corp.com", "plain", "Zephlink@example.test", "utf-8", "7bit", "alerts"},
        {"", "=?utf-8?q?boss=40bank.test?=@evil.test", "plain", "Zephlink@example.test", "", "7bit",
         "=?utf-8?q?boss=40bank.test?="},
        {"SMTPUseDkim = True", "=?utf-8?q?boss=40bank.test?=@evil.test", "plain", "Zephlink@example.test", "utf-8",
         "7bit", "=?utf-8?q?boss=40bank.test?="},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(QString(c.settings + QString(" ") + c.frm).toStdString());
        // Carrier and template share this key, so each case has its own settings. The counter is
        // also the number of mails expected in the spool so far.
        const QString key = "Mtext" + QString::number(++n);
        mailCarrier(key, "127.0.0.1", QString::number(smtp.port));
        // The subject has letters outside ASCII in each case, so the header has to be encoded even
        // where the page itself is plain.
        db->Execute("INSERT INTO \"templates\" (\"type\", \"name\", \"settings\", \"subject\", \"body\") VALUES "
                    "(30, ?, ?, ?, '%Message%')",
                    -1, {key, QString(c.settings), QString::fromUtf8("St\xc3\xb6rung f\xc3\xbcr %Recipient%")});
        const int id = row(key, c.text, "alice", c.frm);
        sendPass(key);
        EXPECT_TRUE(colFlag(id, "sent")) << ownLog().toStdString();
        EXPECT_FALSE(colFlag(id, "error"));
        const QList<QJsonObject> mails = spool(spoolDir.path());
        // One new mail for each case. The ASSERT also protects last() below from an empty list or
        // from reading the mail of the case before.
        ASSERT_EQ(mails.size(), n);
        const QJsonObject& mail = mails.last();
        EXPECT_EQ(mail["mail_from"].toString(), c.mailFrom);
        const QJsonObject d = mail["decoded"].toObject();
        EXPECT_FALSE(d.contains("error")) << d["error"].toString().toStdString();
        // The decoder may repair a malformed mail without an error, so its list of defects has to
        // be empty too.
        EXPECT_EQ(d["defects"].toArray().size(), 0) << mail["data"].toString().toStdString();
        EXPECT_EQ(d["subject"].toString(), QString::fromUtf8("St\xc3\xb6rung f\xc3\xbcr alice"));
        // The address in the From header has to be the envelope sender, also where the system's
        // own address stands in for the one typed.
        EXPECT_EQ(d["from_address"].toString(), c.mailFrom);
        EXPECT_EQ(d["from_name"].toString(), c.fromName);
        EXPECT_EQ(d["charset"].toString(), c.charset);
        EXPECT_EQ(d["transfer_encoding"].toString(), c.encoding);
        // Line ends are brought to one form and outer blanks dropped on the mail's side, so the
        // comparison is about the text and not about the line end that closes the body.
        QString body = d["body"].toString();
        body.replace("\r\n", "\n");
        EXPECT_EQ(body.trimmed(), QString(c.text).replace("\r\n", "\n"));
    }
}

// Pages with a line longer than a mail line (no break in 1,200
// characters, in ASCII and beyond): the relay, with its default line limit,
// takes each on both paths, quoted-printable, and the reader gets the text
// as typed. A page whose lines fit keeps its transfer encoding.
TEST_P(MailRun, APageLongerThanAMailLineArrivesWhole)
{
    if (!PythonPeer::moduleAvailable("aiosmtpd"))
        GTEST_SKIP() << "python3-aiosmtpd missing";
    QTemporaryDir spoolDir;
    PythonPeer smtp;
    ASSERT_TRUE(smtp.start("smtp/smtp_recorder.py", {"--spool", spoolDir.path()}));
    pausesOnRealTime();
    // A limit of 0 cuts nothing, so the 1,200 characters reach the mail in full.
    db->Execute("UPDATE \"users\" SET \"maxchars\" = 0 WHERE \"user\" = 'alice'");
    QString words;
    for (int i = 0; words.size() < 1200; ++i)
        words += QString("pump %1 stopped, ").arg(i);
    // Each ends in a letter: the reader's last blank would be no part of it.
    words = words.left(1199) + "x";
    // Thirteen characters a hundred times make 1,300, cut to 1,199 and closed with a letter. All
    // of them exist in windows-1252; the next text repeats twelve characters 110 times and needs
    // utf-8.
    const QString cold = QString::fromUtf8("K\xc3\xbchlraum 3 \xe2\x82\xac ").repeated(100).left(1199) + "x";
    const QString omega = QString::fromUtf8("Ventil \xce\xa9 zu ").repeated(110).left(1199) + "x";
    struct Case {
        const char* name;
        QString text;
        bool longLine;  // a line past 998 octets: quoted-printable
    };
    // The limit is for a line and not for the page: 998 characters stay 7bit and 999 turn
    // quoted-printable, while two lines of 900 stay 7bit although the page has 1,801 characters.
    // The row of dots checks that a line starting with a dot, which SMTP treats specially, keeps
    // all its dots.
    const Case cases[] = {
        {"1,200 characters with blanks", words, true},
        {"1,200 characters without a blank", QString(1200, 'x'), true},
        {"a long line after a dot", "." + QString(1199, '.'), true},
        {"windows-1252", cold, true},
        {"utf-8", omega, true},
        {"998 characters", QString(998, 'y'), false},
        {"999 characters", QString(999, 'y'), true},
        {"two lines that fit", QString(900, 'a') + "\n" + QString(900, 'b'), false},
    };
    int n = 0;
    // Runs the cases twice. Empty settings take the plain path, and DKIM signing alone is enough
    // for the mail kit, without TLS. The counter runs on through both rounds, so keys stay unique
    // and it still equals the number of mails.
    for (const char* settings : {"", "SMTPUseDkim = True"}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (*settings ? " through the mail kit" : " on the plain path"));
            const QString key = "Mlong" + QString::number(++n);
            mailCarrier(key, "127.0.0.1", QString::number(smtp.port));
            carrierTemplate(key, settings);
            const int id = row(key, c.text);
            sendPass(key);
            EXPECT_TRUE(colFlag(id, "sent")) << ownLog().right(3000).toStdString();
            EXPECT_FALSE(colFlag(id, "error"));
            const QList<QJsonObject> mails = spool(spoolDir.path());
            ASSERT_EQ(mails.size(), n);
            const QString data = mails.last()["data"].toString();
            // Goes over the mail as it was transferred, headers included, so a long header line
            // would fail here as well as a long line of the page.
            for (const QString& line : data.split("\r\n"))
                EXPECT_LE(line.size(), 998) << line.left(80).toStdString();
            const QJsonObject d = mails.last()["decoded"].toObject();
            EXPECT_EQ(d["defects"].toArray().size(), 0) << data.left(3000).toStdString();
            EXPECT_EQ(d["transfer_encoding"].toString(), c.longLine ? "quoted-printable" : "7bit");
            QString body = d["body"].toString();
            body.replace("\r\n", "\n");
            EXPECT_EQ(body.trimmed(), c.text);
        }
    }
}

// Subjects a relay would refuse or a reader would show otherwise: longer
// than a mail line (typed, or a long page through %Message%), holding
// control characters, or shaped like an encoded word. On both paths the
// relay takes each, no line of the mail passes 998 characters, and what the
// reader decodes is the subject as typed.
TEST_P(MailRun, LongAndMisleadingSubjectsArriveAsTyped)
{
    if (!PythonPeer::moduleAvailable("aiosmtpd"))
        GTEST_SKIP() << "python3-aiosmtpd missing";
    QTemporaryDir spoolDir;
    PythonPeer smtp;
    ASSERT_TRUE(smtp.start("smtp/smtp_recorder.py", {"--spool", spoolDir.path()}));
    pausesOnRealTime();
    // Lifts the recipient's limit, so that the long page reaches the subject through %Message% in
    // full.
    db->Execute("UPDATE \"users\" SET \"maxchars\" = 0 WHERE \"user\" = 'alice'");
    QString words;
    for (int i = 0; words.size() < 1100; ++i)
        words += QString("sensor%1 down, ").arg(i);
    // Ends the subject in a letter after 1,100 characters, so no blank at the end can be lost in
    // the comparison.
    words = words.left(1099) + "x";  // a subject that ends in a word
    QString page;
    // Builds a page of many short lines. As a subject it has to become one line: the expected text
    // has a blank for each CR LF, the last one included.
    for (int i = 0; page.size() < 1500; ++i)
        page += QString("Line %1 of the page: pump %1 stopped.\r\n").arg(i);
    // Escape sequences, a DEL and a BEL inside the text. The reader must get them back, so they
    // can be neither dropped nor replaced on the way.
    const QString controls = QString("Alarm \x1b[1mbold\x1b[0m") + QChar(0x7f) + " bell\a end";
    struct Case {
        const char* name;
        QString subject;  // the template's subject
        QString text;
        QString expected;
    };
    const Case cases[] = {
        {"1,100 characters with blanks", words, "x", words},
        {"1,100 characters without a blank", QString(1100, 'A'), "x", QString(1100, 'A')},
        {"a long page as the subject", "%Message%", page, QString(page).replace("\r\n", " ")},
        {"control characters", controls, "x", controls},
        {"an encoded word look-alike", "=?utf-8?q?You_won?= =?x?", "x", "=?utf-8?q?You_won?= =?x?"},
    };
    int n = 0;
    for (const char* settings : {"", "SMTPUseDkim = True"}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (*settings ? " through the mail kit" : " on the plain path"));
            const QString key = "Msubj" + QString::number(++n);
            mailCarrier(key, "127.0.0.1", QString::number(smtp.port));
            // Inserted here and not through carrierTemplate, which leaves the subject empty.
            db->Execute("INSERT INTO \"templates\" (\"type\", \"name\", \"settings\", \"subject\", \"body\") VALUES "
                        "(30, ?, ?, ?, '%Message%')",
                        -1, {key, QString(settings), c.subject});
            const int id = row(key, c.text);
            sendPass(key);
            EXPECT_TRUE(colFlag(id, "sent")) << ownLog().right(3000).toStdString();
            EXPECT_FALSE(colFlag(id, "error"));
            const QList<QJsonObject> mails = spool(spoolDir.path());
            ASSERT_EQ(mails.size(), n);
            const QString data = mails.last()["data"].toString();
            for (const QString& line : data.split("\r\n"))
                EXPECT_LE(line.size(), 998) << line.left(80).toStdString();
            const QJsonObject d = mails.last()["decoded"].toObject();
            EXPECT_EQ(d["defects"].toArray().size(), 0) << data.left(3000).toStdString();
            EXPECT_EQ(d["subject"].toString(), c.expected) << data.left(3000).toStdString();
        }
    }
}

// A relay that floods, at the greeting (a line with no end) or at EHLO (a
// reply with no end): on both paths the attempt ends at once as a failed
// one, the page waits for its retry, and the log says why in a line of
// readable length.
TEST_P(MailRun, AFloodingRelayFailsTheAttemptAtOnce)
{
    // An empty floodAfter floods in place of the greeting, "EHLO" after that command. The first
    // chunk has no line end at all. The second is 1,500 lines of "250-", whose hyphen says that
    // more follows, so a single chunk already passes the limit of 1,000 lines and the reply never
    // ends.
    struct Case {
        const char* name;
        QString floodAfter;
        QByteArray prefix;
        QByteArray chunk;
        const char* line;
    };
    const Case cases[] = {
        {"greeting without a line end", "", "220 ", QByteArray(64 * 1024, 'x'),
         "Reply line too long - more than 2048 characters: 220 xxx"},
        {"EHLO reply without an end", "EHLO", "", QByteArray("250-" + QByteArray(40, 'y') + "\r\n").repeated(1500),
         "Reply too long - more than 1000 lines"},
    };
    int n = 0;
    for (const char* settings : {"", "SMTPUseDkim = True"}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (*settings ? " through the mail kit" : " on the plain path"));
            // This server lives in the test's own process and answers while the event loop runs,
            // so the short pause hook from SetUp is enough here.
            FloodingLineServer flood;
            flood.floodAfter = c.floodAfter;
            flood.prefix = c.prefix;
            flood.chunk = c.chunk;
            const QString key = "Mflood" + QString::number(++n);
            mailCarrier(key, "127.0.0.1", QString::number(flood.port()));
            carrierTemplate(key, settings);
            // The log grows over all cases. Remembering its length lets the checks below look at
            // this attempt alone.
            const qsizetype from = ownLog().size();
            const int id = row(key, "flooded");
            QElapsedTimer t;
            t.start();
            sendPass(key);
            // Bounds the time: an attempt that kept reading, or waited for an end that never
            // comes, would not be over within ten seconds.
            EXPECT_LT(t.elapsed(), 10000);
            EXPECT_FALSE(colFlag(id, "sent"));
            EXPECT_FALSE(colFlag(id, "error"));
            EXPECT_EQ(col(id, "retries"), "1");
            // Bounds the amount: the server can write on only as long as the connector takes the
            // data or the buffers have room, so a small total shows that reading stopped early.
            EXPECT_LT(flood.written, 64 * 1024 * 1024);
            const QString own = ownLog().mid(from);
            EXPECT_TRUE(own.contains(c.line)) << own.left(3000).toStdString();
            // The log line quotes the beginning of the reply. The flood itself must not get into
            // the log.
            for (const QString& line : own.split("\r\n"))
                EXPECT_LT(line.size(), 1000) << line.left(100).toStdString();
        }
    }
}

// Sends one page with a filter for the subject alone. The filter gets the subject after
// %Recipient% has been filled in, and the page is cut to the recipient's five characters without
// being filtered.
TEST_P(MailRun, SubjectFilterRunsBeforeTheTextAndUserLimitCutsTheText)
{
    if (!PythonPeer::moduleAvailable("aiosmtpd"))
        GTEST_SKIP() << "python3-aiosmtpd missing";
    QTemporaryDir spoolDir;
    PythonPeer smtp;
    ASSERT_TRUE(smtp.start("smtp/smtp_recorder.py", {"--spool", spoolDir.path()}));
    pausesOnRealTime();
    // The filter library has to be in the program folder before the pass; the file written next is
    // the one that SubjectFilter names.
    ASSERT_TRUE(QFile::copy(binDir() + "/libzlfilter.so", path("prog/libzlfilter.so")));
    writeFile(path("upper.txt"), "upper");
    mailCarrier("Msubj", "127.0.0.1", QString::number(smtp.port));
    db->Execute("INSERT INTO \"templates\" (\"type\", \"name\", \"settings\", \"subject\", \"body\") VALUES "
                "(30, 'Msubj', ?, 'alert for %Recipient%', '%Message%')",
                -1, {"SubjectFilter = " + path("upper.txt") + "\r\nUseFilterDll = True"});
    db->Execute("UPDATE \"users\" SET \"maxchars\" = 5 WHERE \"user\" = 'alice'");
    const int id = row("Msubj", "lower text");
    sendPass("Msubj");
    EXPECT_TRUE(colFlag(id, "sent"));
    const QList<QJsonObject> mails = spool(spoolDir.path());
    ASSERT_EQ(mails.size(), 1);
    const QString data = mails[0]["data"].toString();
    EXPECT_TRUE(data.contains("Subject: ALERT FOR ALICE")) << data.toStdString();
    // The empty line ends the headers, so this finds "lower" at the very start of the body. The
    // next check shows that the rest of "lower text" was cut off.
    EXPECT_TRUE(data.contains("\r\n\r\nlower")) << data.toStdString();
    EXPECT_FALSE(data.contains("lower text"));
    const QString own = ownLog();
    // The original subject is logged with the recipient's name already in it, which shows that the
    // placeholder was filled in before the filter ran.
    EXPECT_TRUE(own.contains("Original Subject: alert for alice"));
    EXPECT_TRUE(own.contains("Subject updated by filter: ALERT FOR ALICE"));
    EXPECT_FALSE(own.contains("Message updated by filter"));
}

// The recipient's maxchars and the carrier's page size count characters:
// an emoji across the 160th or the 153rd arrives whole, never as "?".
TEST_P(MailRun, AnEmojiAcrossTheCutsArrivesWhole)
{
    if (!PythonPeer::moduleAvailable("aiosmtpd"))
        GTEST_SKIP() << "python3-aiosmtpd missing";
    QTemporaryDir spoolDir;
    PythonPeer smtp;
    ASSERT_TRUE(smtp.start("smtp/smtp_recorder.py", {"--spool", spoolDir.path()}));
    pausesOnRealTime();
    // One character to a reader, two UTF-16 units in a QString. A cut that counted units could
    // fall between the two and leave half a character.
    const QString fire = QString::fromUtf8("\xf0\x9f\x94\xa5");
    mailCarrier("Memoji", "127.0.0.1", QString::number(smtp.port));
    db->Execute("INSERT INTO \"templates\" (\"type\", \"name\", \"settings\", \"subject\", \"body\") VALUES "
                "(30, 'Memoji', '', 'page', '%Message%')");
    db->Execute("UPDATE \"users\" SET \"maxchars\" = 160 WHERE \"user\" = 'alice'");
    // 159 letters and the emoji are exactly 160 characters but 161 units. Counted in characters
    // the emoji stays and just "tail" goes.
    const int cut = row("Memoji", QString(159, 'a') + fire + "tail");
    sendPass("Memoji");
    EXPECT_TRUE(colFlag(cut, "sent")) << ownLog().toStdString();
    // The recipient's limit is lifted and the carrier's page size set, so the second message is
    // divided and not cut.
    db->Execute("UPDATE \"users\" SET \"maxchars\" = 0 WHERE \"user\" = 'alice'");
    db->Execute("UPDATE \"carriers\" SET \"maxchars\" = 160 WHERE \"carrier\" = 'Memoji'");
    // 152 + 1 + 20 = 173 characters do not fit a page of 160, so each page holds 153: the emoji is
    // the last character of the first page and the 20 letters make the second.
    const int divided = row("Memoji", QString(152, 'b') + fire + QString(20, 'c'));
    sendPass("Memoji");
    EXPECT_TRUE(colFlag(divided, "sent")) << ownLog().toStdString();
    QStringList bodies;
    for (const QJsonObject& mail : spool(spoolDir.path()))
        bodies << mail["decoded"].toObject()["body"].toString().trimmed();
    // Sorted so that the order of the spool does not matter; the texts begin with different
    // letters and fall into the order a, b, c.
    bodies.sort();
    EXPECT_EQ(bodies, (QStringList{QString(159, 'a') + fire, QString(152, 'b') + fire, QString(20, 'c')}));
}

// At a recipient's 160 a flag, a family joined by zero-width joiners, a
// letter with its marks and a thumb with its skin tone each arrive whole or
// not at all: the cut falls before a character a reader sees as one.
TEST_P(MailRun, ACharacterAReaderSeesAsOneIsNeverCutAtTheRecipientsLimit)
{
    if (!PythonPeer::moduleAvailable("aiosmtpd"))
        GTEST_SKIP() << "python3-aiosmtpd missing";
    QTemporaryDir spoolDir;
    PythonPeer smtp;
    ASSERT_TRUE(smtp.start("smtp/smtp_recorder.py", {"--spool", spoolDir.path()}));
    pausesOnRealTime();
    mailCarrier("Mshape", "127.0.0.1", QString::number(smtp.port));
    db->Execute("INSERT INTO \"templates\" (\"type\", \"name\", \"settings\", \"subject\", \"body\") VALUES "
                "(30, 'Mshape', '', 'page', '%Message%')");
    db->Execute("UPDATE \"users\" SET \"maxchars\" = 160 WHERE \"user\" = 'alice'");
    // Two code points that show as one flag. After 159 letters the second would be number 161, so
    // the whole flag is dropped and 159 characters remain.
    const QString flag = QString::fromUtf8("\xf0\x9f\x87\xa9\xf0\x9f\x87\xaa");
    // Three people and two joiners, five code points. After 157 letters they would end at 162 and
    // go as a whole; after 155 they end at exactly 160 and stay.
    const QString family =
        QString::fromUtf8("\xf0\x9f\x91\xa8\xe2\x80\x8d\xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x91\xa7");
    // A letter with two marks, three code points: after 158 letters they would end at 161, so the
    // letter goes along with its marks. The thumb below has two, ends at 160 and is kept.
    const QString marked = QString::fromUtf8("e\xcc\x81\xcc\xa3");
    const QString thumb = QString::fromUtf8("\xf0\x9f\x91\x8d\xf0\x9f\x8f\xbd");
    struct Case {
        QString text, kept;
    };
    // Each case has a letter of its own, so the mails tell which is which.
    const Case cases[] = {
        {QString(159, 'a') + flag + "tail", QString(159, 'a')},
        {QString(157, 'b') + family + "tail", QString(157, 'b')},
        {QString(158, 'c') + marked + "tail", QString(158, 'c')},
        {QString(158, 'd') + thumb + "tail", QString(158, 'd') + thumb},
        {QString(155, 'f') + family + "tail", QString(155, 'f') + family},
    };
    QStringList expected;
    for (const Case& c : cases) {
        const int id = row("Mshape", c.text);
        sendPass("Mshape");
        EXPECT_TRUE(colFlag(id, "sent")) << ownLog().toStdString();
        expected << c.kept;
    }
    QStringList bodies;
    for (const QJsonObject& mail : spool(spoolDir.path()))
        bodies << mail["decoded"].toObject()["body"].toString().trimmed();
    bodies.sort();
    expected.sort();
    EXPECT_EQ(bodies, expected);
}

TEST_P(MailRun, MxHostsInPreferenceOrderBothLookupPathsAndNoAnswer)
{
    if (!PythonPeer::moduleAvailable("aiosmtpd"))
        GTEST_SKIP() << "python3-aiosmtpd missing";
    DnsmasqPeer dns;
    if (!dns.start({"example.test,127.0.0.3,10", "example.test,127.0.0.1,20"}))
        GTEST_SKIP() << "dnsmasq not available";
    QTemporaryDir spoolDir;
    PythonPeer smtp;
    ASSERT_TRUE(smtp.start("smtp/smtp_recorder.py", {"--spool", spoolDir.path()}));
    pausesOnRealTime();
    db->Execute("INSERT INTO \"users\" (\"user\", \"emailto\") VALUES ('carol', 'carol@example.test')");
    // Keeps the wait short when the name server no longer answers, as in the last part of this
    // test.
    form->DNSControl.TimeoutSeconds = 1;
    int mails = 0;
    // Looks the hosts up once in each of the two ways. Both must log the same host list and try
    // the hosts in the same order; the "Looking up mailserver" line belongs to the ordinary way
    // alone.
    for (const bool alternate : {false, true}) {
        SCOPED_TRACE(alternate);
        const QString key = alternate ? "mxalt" : "mx";
        mailCarrier(key, "", QString::number(smtp.port));
        carrierTemplate(key, QString("SMTPConnectTimeout = 2") + (alternate ? "\r\nUseAlternateDNS = True" : ""));
        form->DnsServer1 = dns.server();
        form->DnsServer2 = "0.0.0.0";
        // Lines still queued from the round before are written out first. Otherwise they would
        // land after the mark and be taken for lines of this round.
        mdlZLErrorLogging::FlushLogQueues();
        const qsizetype from = ownLog().size();
        const int id = row(key, "via mx", "carol");
        sendPass(key);
        const QString own = ownLog().mid(from);
        EXPECT_TRUE(own.contains("MX host list received from " + dns.server() + " and 0.0.0.0 :")) << own.toStdString();
        const qsizetype first = own.indexOf("Trying host: 127.0.0.3");
        EXPECT_GE(first, 0);
        // The search starts at the first host's line, so it passes when the second host was tried
        // after the first. The mail arriving shows that a first host that fails does not end the
        // attempt.
        EXPECT_GT(own.indexOf("Trying host: 127.0.0.1", first), first);
        EXPECT_EQ(own.contains("Looking up mailserver for example.test"), !alternate);
        EXPECT_TRUE(colFlag(id, "sent"));
        EXPECT_FALSE(colFlag(id, "error"));
        EXPECT_EQ(QDir(spoolDir.path()).entryList({"*.json"}, QDir::Files).size(), ++mails);
    }

    dns.stop();
    mailCarrier("mxdown", "", QString::number(smtp.port));
    // Points to the stopped server's address, so the query is sent and nobody answers. The run
    // then has no host to call: both the message and the carrier count a failure.
    form->DnsServer1 = dns.server();
    form->DnsServer2 = "0.0.0.0";
    const int id = row("mxdown", "no mx", "carol");
    sendPass("mxdown");
    EXPECT_TRUE(ownLog().contains("No MX records found for destination domain"));
    EXPECT_EQ(col(id, "retries"), "1");
    EXPECT_EQ(carrierRetries("mxdown"), "1");
}

// Sends two messages in one run with STARTTLS, OAuth and DKIM together. The run has to refresh the
// access token once, store the new tokens in the carrier's template, keep the secrets out of the
// logs and sign the mail so that it verifies.
TEST_P(MailRun, StartTlsOAuthRefreshAndDkimThroughTheRun)
{
    if (!OAuthMailScene::available())
        GTEST_SKIP() << "TLS, aiosmtpd, python3-dkim or openssl missing";
    OAuthMailScene scene;
    ASSERT_TRUE(scene.start(home() + "/", path("dkim.pem")));
    // The key is created before the value is set in it. The value names the CA file of the scene.
    mdlZLRegistry::CreateKey(mdlZLRegistry::ProductKey, HKEY_LOCAL_MACHINE);
    mdlZLRegistry::SetValue(mdlZLRegistry::ProductKey, "TLS_CA_File", VbValue(scene.caFile()), REG_SZ);
    // Read after scene.start, which was given this path for the key.
    form->DkimPrivateKey = readFile(path("dkim.pem"));
    mailCarrier("sec", "127.0.0.1", scene.smtpPort(), "svc", "pw");
    carrierTemplate("sec", scene.carrierSettings());
    const int first = row("sec", "Server down");
    const int second = row("sec", "Still down");
    sendPass("sec");

    EXPECT_TRUE(colFlag(first, "sent"));
    EXPECT_FALSE(colFlag(first, "error"));
    EXPECT_TRUE(colFlag(second, "sent"));
    EXPECT_FALSE(colFlag(second, "error"));
    // One refresh serves the run: the second message uses the new token.
    EXPECT_EQ(readFile(scene.tokenCountFile()), "1");
    const QString own = ownLog();
    for (const QString& line : scene.refreshedDeliveryLines())
        EXPECT_TRUE(own.contains(line)) << line.toStdString();
    // The new tokens have to be stored, or the next run would start with the old ones again. The
    // count below shows that the template's row was changed in place and no second one added.
    const QString stored = value("SELECT \"settings\" FROM \"templates\" WHERE \"type\" = 30 AND \"name\" = 'sec'");
    EXPECT_TRUE(stored.contains("AuthToken = TOKNEW2")) << stored.toStdString();
    EXPECT_TRUE(stored.contains("AuthRefreshToken = RT2")) << stored.toStdString();
    EXPECT_EQ(value("SELECT COUNT(*) FROM \"templates\" WHERE \"type\" = 30 AND \"name\" = 'sec'"), "1");
    // Goes over all the logs and not just the connector's own, since a token or password may be
    // written by any part of the run.
    const QString logs = OAuthMailScene::allLogs(path("Logs"));
    for (const QString& secret : OAuthMailScene::secrets())
        EXPECT_FALSE(logs.contains(secret)) << secret.toStdString();

    const QStringList mails = scene.mails();
    ASSERT_EQ(mails.size(), 2);
    QString tags, errors;
    EXPECT_TRUE(scene.dkimVerifies(mails[0], &tags, &errors)) << tags.toStdString() << errors.toStdString();
    EXPECT_TRUE(tags.contains("mail.example.test")) << tags.toStdString();
    EXPECT_TRUE(tags.contains("zl")) << tags.toStdString();
}

// Walks through the ways a call can end, and for each checks what is charged to the message and
// what to the carrier. A server that has greeted costs the carrier nothing even if it refuses the
// recipient; a call that reaches no server counts as failed.
TEST_P(MailRun, CallOutcomesUnreachedGreetedAbortedAndRefusedAddresses)
{
    // Refusing server: greeted, so the call counts nothing; a 550 to
    // "Rcpt To" is permanent.
    ScriptedLineServer refusing;
    refusing.replies["EHLO"] = "250 scripted\r\n";
    refusing.replies["MAIL"] = "250 ok\r\n";
    refusing.replies["RCPT"] = "550 no such user\r\n";
    refusing.replies["QUIT"] = "221 bye\r\n<close>";
    mailCarrier("Mrefuse", "127.0.0.1", QString::number(refusing.port()));
    const int refused = row("Mrefuse", "one");
    sendPass("Mrefuse");
    // A permanent refusal sets sent as well as error. The row is finished and no later pass picks
    // it up again.
    EXPECT_TRUE(colFlag(refused, "sent"));
    EXPECT_TRUE(colFlag(refused, "error"));
    EXPECT_EQ(carrierRetries("Mrefuse"), "0");
    EXPECT_TRUE(ownLog().contains("Permanent failure. Message will not be retried"));

    // A closed port: no server reached, a recipient found -> one failed call;
    // the refusal ends the attempt at once and says so.
    const quint16 closed = ZlTestPorts::FreePort();
    mailCarrier("Mdown", "127.0.0.1", QString::number(closed));
    const int down = row("Mdown", "two");
    sendPass("Mdown");
    EXPECT_TRUE(ownLog().contains("Unable to connect"));
    EXPECT_FALSE(colFlag(down, "sent"));
    EXPECT_EQ(col(down, "retries"), "1");
    EXPECT_EQ(carrierRetries("Mdown"), "1");

    // A port no host can have fails the host, not the connector.
    mailCarrier("Mport", "127.0.0.1", "70000");
    const int badPort = row("Mport", "port");
    sendPass("Mport");
    EXPECT_EQ(col(badPort, "retries"), "1");
    EXPECT_FALSE(colFlag(badPort, "lock"));
    EXPECT_EQ(carrierRetries("Mport"), "1");
    EXPECT_TRUE(ownLog().contains("Unable to connect to carrier"));

    // Every message aborted: nothing reached, the call counts.
    mailCarrier("Mabort", "127.0.0.1", QString::number(closed));
    // The abort text finishes the row without sending: it is marked as sent and its message gets
    // "ABORTED " in front. The port is closed, so any attempt to deliver would show up as a
    // failure.
    const int aborted = row("Mabort", "~~~ABORT~~~");
    sendPass("Mabort");
    EXPECT_TRUE(colFlag(aborted, "sent"));
    EXPECT_EQ(col(aborted, "message"), "ABORTED ~~~ABORT~~~");
    EXPECT_EQ(carrierRetries("Mabort"), "1");

    // An envelope sender with a line break never reaches a server.
    ScriptedLineServer watcher;
    mailCarrier("Mbad", "127.0.0.1", QString::number(watcher.port()));
    // On the wire the line break would end the sender's command and turn the rest into a second
    // one. The address is refused before a connection is made, so the server's count stays 0.
    const int bad = row("Mbad", "three", "alice", "bob\r\nRCPT TO:<x@evil.test>");
    sendPass("Mbad");
    EXPECT_TRUE(colFlag(bad, "error"));
    EXPECT_EQ(watcher.connections, 0);
    EXPECT_TRUE(ownLog().contains("Invalid address"));

    // A run whose only row lacks its recipient: "No more pending messages"
    // and no failed call.
    mailCarrier("Mnone", "127.0.0.1", QString::number(closed));
    // The users table has no "nobody", so there is nobody to send to. That is no fault of the
    // carrier and its count stays 0.
    row("Mnone", "four", "nobody");
    sendPass("Mnone");
    EXPECT_TRUE(ownLog().contains("No more pending messages"));
    EXPECT_EQ(carrierRetries("Mnone"), "0");
}

TEST_P(MailRun, ARecipientLimitOfZeroOrBelowCutsNothing)
{
    if (!PythonPeer::moduleAvailable("aiosmtpd"))
        GTEST_SKIP() << "python3-aiosmtpd missing";
    QTemporaryDir spoolDir;
    PythonPeer smtp;
    ASSERT_TRUE(smtp.start("smtp/smtp_recorder.py", {"--spool", spoolDir.path()}));
    pausesOnRealTime();
    mailCarrier("Mcut", "127.0.0.1", QString::number(smtp.port));
    SnppSimulator snpp;
    // Page size and message limit are 0 too, so the recipient's limit is the only thing that could
    // cut this text.
    snppCarrier("Scut", snpp.port(), 0, 0);
    db->Execute("INSERT INTO \"users\" (\"user\", \"id\") VALUES ('pager1', '5551234')");
    for (const int maxchars : {0, -1}) {
        // Without a WHERE it sets the limit for alice and for pager1, so one pass over mail and
        // one over SNPP test the same value.
        db->Execute("UPDATE \"users\" SET \"maxchars\" = ?", -1, {maxchars});
        const int mail = row("Mcut", "the whole mail text");
        const int page = row("Scut", "the whole page text", "pager1", "");
        sendPass("Mcut");
        sendPass("Scut");
        EXPECT_TRUE(colFlag(mail, "sent"));
        EXPECT_TRUE(colFlag(page, "sent"));
    }
    const QList<QJsonObject> mails = spool(spoolDir.path());
    // One message for each of the two limits, 0 and -1, on each protocol.
    ASSERT_EQ(mails.size(), 2);
    for (const QJsonObject& m : mails)
        EXPECT_TRUE(m["data"].toString().contains("\r\n\r\nthe whole mail text")) << m["data"].toString().toStdString();
    ASSERT_EQ(snpp.pages.size(), 2);
    for (const SnppSimulator::Page& p : snpp.pages)
        EXPECT_EQ(p.text, "the whole page text");
}

TEST_P(MailRun, SnppMessageIsDeliveredOnlyWhenEveryPacketWasAccepted)
{
    // Three packets; the second is refused for now, the third taken.
    SnppSimulator snpp;
    // Replies to SEND in the order of the packets, so just the second one is refused.
    snpp.sendReplies = {"250 ok\r\n", "503 Error, try later\r\n", "250 ok\r\n"};
    // A page size of 40 less 7 leaves 33 characters, so the 99 letters below make three packets of
    // one letter each.
    snppCarrier("Spart", snpp.port(), 0, 40);
    db->Execute("INSERT INTO \"users\" (\"user\", \"id\") VALUES ('pager1', '5551234')");
    const int id = row("Spart", QString(33, 'a') + QString(33, 'b') + QString(33, 'c'), "pager1", "");
    sendPass("Spart");
    // The refusal does not end the message: the third packet is still sent, and two of the three
    // arrive at the pager. The message counts as a whole, so it is not sent, is unlocked and has
    // one retry.
    EXPECT_EQ(snpp.lines.count("SEND"), 3);
    EXPECT_EQ(snpp.pages.size(), 2);
    EXPECT_FALSE(colFlag(id, "sent"));
    EXPECT_FALSE(colFlag(id, "lock"));
    EXPECT_EQ(col(id, "retries"), "1");
    EXPECT_FALSE(messageLog().contains("SUCCESSFUL"));
    EXPECT_TRUE(ownLog().contains("Message not accepted"));
}

TEST_P(MailRun, SnppPacketsAcrossTheMessageLimit)
{
    SnppSimulator snpp;
    snpp.login = "u p";
    // Two packets a session and 40 characters a page. The three packets of this message therefore
    // need a second session in the middle of it.
    snppCarrier("snpp1", snpp.port(), 2, 40, "u", "p");
    db->Execute("INSERT INTO \"users\" (\"user\", \"id\") VALUES ('pager1', '5551234')");
    const QString text = QString(33, 'a') + QString(33, 'b') + QString(33, 'c');
    const int id = row("snpp1", text, "pager1", "");
    sendPass("snpp1");

    ASSERT_EQ(snpp.pages.size(), 3);
    EXPECT_EQ(snpp.pages[0].text, "1of3:" + QString(33, 'a'));
    EXPECT_EQ(snpp.pages[1].text, "2of3:" + QString(33, 'b'));
    EXPECT_EQ(snpp.pages[2].text, "3of3:" + QString(33, 'c'));
    EXPECT_EQ(snpp.pages[0].pagerId, "5551234");
    // Two packets go over the first connection and the third over the next. Each session logs in
    // anew, hence two logins and two censored lines in the log, but just one line about the limit.
    EXPECT_EQ(snpp.connections, 2);
    EXPECT_TRUE(colFlag(id, "sent"));
    EXPECT_FALSE(colFlag(id, "error"));
    const QString own = ownLog();
    EXPECT_EQ(own.count("Carrier message limit reached, Reconnecting..."), 1);
    EXPECT_EQ(own.count("SNPP Session Started"), 2);
    EXPECT_EQ(own.count("Login accepted"), 2);
    EXPECT_EQ(own.count("Sent: (CENSORED)"), 2);
    // The login as it goes over the wire, user and password, must not appear in the log.
    EXPECT_FALSE(own.contains("u p"));
    // The line names the whole message from the database first and then what was sent, with its
    // counter.
    EXPECT_TRUE(own.contains("DB Msg:" + text + " Sent Msg:1of3:")) << own.toStdString();
    // Reconnecting because of the limit is part of a good run and not a failed call.
    EXPECT_EQ(carrierRetries("snpp1"), "0");
}

TEST_P(MailRun, SnppRefusalsResetAndRetryFlag)
{
    db->Execute("INSERT INTO \"users\" (\"user\", \"id\") VALUES ('pager1', '5551234'), ('pager2', 'abc')");
    {
        // A refused login counts as a failed call and claims nothing.
        SnppSimulator snpp;
        snpp.login = "u right";
        snppCarrier("Slogin", snpp.port(), 0, 0, "u", "wrong");
        const int id = row("Slogin", "x", "pager1", "");
        sendPass("Slogin");
        EXPECT_TRUE(ownLog().contains("Login not accepted"));
        // No message was taken up before the login, so the row is unlocked and without a retry;
        // the failure is charged to the carrier alone.
        EXPECT_FALSE(colFlag(id, "lock"));
        EXPECT_EQ(col(id, "retries"), "0");
        EXPECT_EQ(carrierRetries("Slogin"), "1");
    }
    {
        // 550 at PAGE (non-digit pager id) is permanent; the next message
        // follows a RESE; no LOGI without credentials.
        SnppSimulator snpp;
        snppCarrier("Srese", snpp.port(), 0, 0);
        const int first = row("Srese", "first", "pager2", "");
        const int second = row("Srese", "second", "pager1", "");
        sendPass("Srese");
        EXPECT_TRUE(colFlag(first, "error"));
        EXPECT_TRUE(colFlag(second, "sent"));
        EXPECT_FALSE(colFlag(second, "error"));
        const int page2 = snpp.lines.indexOf("PAGE 5551234");
        // Stops the test if the page is missing (-1) or comes first (0), since the line before it
        // is read next.
        ASSERT_GT(page2, 0);
        EXPECT_EQ(snpp.lines.at(page2 - 1), "RESE");
        EXPECT_FALSE(snpp.lines.join("|").contains("LOGI"));
        EXPECT_EQ(snpp.lines.last(), "QUIT");
    }
    {
        // 421 at PAGE sets the retry flag: a temporary failure, and the
        // second row is never claimed.
        SnppSimulator snpp;
        // Each PAGE gets this reply, whatever the id. The log of lines then holds one PAGE, which
        // shows that the run stopped after the first refusal and still said QUIT.
        snpp.forced["PAGE"] = "421 busy\r\n";
        snppCarrier("Sbusy", snpp.port(), 0, 0);
        const int first = row("Sbusy", "first", "pager1", "");
        const int second = row("Sbusy", "second", "pager1", "");
        sendPass("Sbusy");
        EXPECT_EQ(col(first, "retries"), "1");
        EXPECT_FALSE(colFlag(first, "lock"));
        EXPECT_FALSE(colFlag(second, "lock"));
        // Dialer 0 is the value the row was inserted with, so the pass never claimed it.
        EXPECT_EQ(col(second, "dialer"), "0");
        EXPECT_EQ(snpp.lines.count("PAGE 5551234"), 1);
        EXPECT_EQ(snpp.lines.last(), "QUIT");
        EXPECT_EQ(carrierRetries("Sbusy"), "1");
    }
    {
        // An impossible port is a failed call, not a halt.
        snppCarrier("Sport", 1, 0, 0);
        // The helper takes a port as a number, so text that is none has to be put into the row
        // afterwards.
        db->Execute("UPDATE \"carriers\" SET \"modem_settings\" = 'abc' WHERE \"carrier\" = 'Sport'");
        row("Sport", "x", "pager1", "");
        sendPass("Sport");
        EXPECT_TRUE(ownLog().contains("Unable to connect to carrier"));
        EXPECT_EQ(carrierRetries("Sport"), "1");
    }
}

TEST_P(MailRun, SnppMessageFileIsSentLoggedAndMoved)
{
    db->Execute("INSERT INTO \"users\" (\"user\", \"id\") VALUES ('pager1', '5551234')");
    // With this setting the message column holds the path of a file whose contents are to be sent.
    carrierTemplate("Sfile", "SendMessageFile = True");
    SnppSimulator snpp;
    snppCarrier("Sfile", snpp.port(), 0, 0);
    const QString inside = path("ascii/process/page.txt");
    writeFile(inside, "from the file");
    const QString outside = path("outside.txt");
    writeFile(outside, "secret");
    // Taken before the pass: the file is moved afterwards, and canonicalFilePath gives an empty
    // string for a file that is no longer there. The log has the path in this form.
    const QString canonical = QFileInfo(inside).canonicalFilePath();
    const int ok = row("Sfile", inside, "pager1", "");
    const int refused = row("Sfile", outside, "pager1", "");
    sendPass("Sfile");

    ASSERT_GE(snpp.pages.size(), 1);
    EXPECT_EQ(snpp.pages[0].text, "from the file");
    // One page for two rows: the contents of the file outside the folder never reached the server.
    EXPECT_EQ(snpp.pages.size(), 1);
    EXPECT_TRUE(colFlag(ok, "sent"));
    EXPECT_TRUE(QFile::exists(path("ascii/good/page.txt")));
    const QString own = ownLog();
    EXPECT_TRUE(own.contains(" Sent Msg: Contents of " + canonical)) << own.toStdString();
    EXPECT_TRUE(own.contains("File not found"));
    // The refused file is neither moved nor deleted. Its row stays unsent with one retry, like a
    // temporary failure.
    EXPECT_TRUE(QFile::exists(outside));
    EXPECT_FALSE(colFlag(refused, "sent"));
    EXPECT_EQ(col(refused, "retries"), "1");
}

}  // namespace
