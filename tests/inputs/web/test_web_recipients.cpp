// Who receives a web-form file, on both engines: the list path (the user
// first, then its subject list; a multi-page or group-list user's list
// alone; refused tokens with their bad copy), the tokenizer's separators
// and cuts, the ad-hoc path (PINs, PINs that are recipient keys, the black
// list), the black list's own reading of its lines, and the web-form
// gateway accepting exactly the recipients the interface then queues.
#include "WebTest.h"
#include "support/Plantings.h"

#include "inputs/web/WebRecipients.h"
#include "servers/cgi/CgiRunner.h"
#include "shared/webpages/WebPages.h"

namespace {

using namespace ZLGWeb;

TEST(WebBlackList, LinesReadAsNumbers)
{
    const struct {
        const char* line;
        const char* prefix;
    } cases[] = {
        {"055", "55"},       {"", "0"},          {"55-12", "55"}, {"  4 4x", "44"},
        {"abc", "0"},        {"1.50", "1.5"},    {"-7", "-7"},    {"1234567890123456", "1.23456789012346E+15"},
        {"999999999999999", "999999999999999"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BlackListPrefix(QLatin1String(c.line)), QLatin1String(c.prefix)) << c.line;
    const QStringList list{QStringLiteral("55"), QStringLiteral("0")};
    EXPECT_TRUE(InBlackList(list, QStringLiteral("551")));
    EXPECT_TRUE(InBlackList(list, QStringLiteral("055")));
    EXPECT_FALSE(InBlackList(list, QStringLiteral("5")));
    EXPECT_FALSE(InBlackList(list, QStringLiteral("123")));
    EXPECT_FALSE(InBlackList({QStringLiteral("1.23456789012346E+15")}, QStringLiteral("1234567890123456")));
}

class WebRecipientsTest : public WebTest {
protected:
    QString rowsText()
    {
        QStringList out;
        for (const WebRow& r : rows())
            out << r["user"] + QLatin1Char('|') + r["pin"] + QLatin1Char('|') + r["original_recipient"] + QLatin1Char('|') +
                       r["carrier"];
        return out.join(QLatin1Char('\n'));
    }
    void run(const QByteArray& user, const QByteArray& subject)
    {
        clearRows();
        QFile::remove(path(QStringLiteral("Logs/ZLGWeb.log")));
        dropForm(QStringLiteral("%1.msg").arg(++n), form4(user, subject, "desk", "Call ops"));
        ASSERT_TRUE(pass());
    }
    int n = 0;
};

TEST_P(WebRecipientsTest, ListPath)
{
    for (const char* u : {"alice", "bob", "carol"})
        addUser({QLatin1String(u)});
    // Keys a restore or an import keeps with letters outside A-Z.
    addUser({QString::fromUtf8("m\xc3\xbcller")});
    addUser({QString::fromUtf8("\xc3\x86ON")});
    addUser({QStringLiteral("team"), true, false, true});
    addUser({QStringLiteral("list"), true, false, false, true});
    addUser({QStringLiteral("pagers"), true, true});
    addUser({QStringLiteral("folder"), true, false, false, false, true});
    failureNotices();
    const struct {
        const char* user;
        const char* subject;
        const char* rows;
    } cases[] = {
        {"alice", "bob, carol", "alice||alice|\nbob||bob|\ncarol||carol|"},
        {"team", "bob;carol", "bob||bob|\ncarol||carol|"},
        {"list", "bob\tcarol", "bob||bob|\ncarol||carol|"},
        {"alice", "", "alice||alice|"},
        // Tokens are queued under the key their users row stores, so the
        // routing finds them on either engine, and are not de-duplicated.
        {"alice", "Bob bob", "alice||alice|\nbob||bob|\nbob||bob|"},
        {"\xc3\x86on", "M\xc3\x9cLLER \xc3\x86ON", "\xc3\x86ON||\xc3\x86ON|\nm\xc3\xbcller||m\xc3\xbcller|\n\xc3\x86ON||\xc3\x86ON|"},
        // Refused tokens: a multi-page or ad-hoc recipient, a folder, an
        // unknown key; the rest is still queued.
        {"alice", "team pagers folder ghost", "alice||alice|"},
    };
    for (const auto& c : cases) {
        run(c.user, c.subject);
        EXPECT_EQ(rowsText(), QString::fromUtf8(c.rows)) << c.user << " / " << c.subject;
    }
    const QString l = log();
    EXPECT_EQ(l.count(QStringLiteral("Not a valid recipient")), 2);  // team, pagers; a folder is no entry
    EXPECT_TRUE(l.contains(QStringLiteral("Message rejected. Recipient: ghost Sender: desk")));
    // One transaction per file.
    run("alice", "bob carol");
    QStringList t = column(QStringLiteral("transaction"));
    t.removeDuplicates();
    EXPECT_EQ(t.size(), 1);
    // A group-list user without a list: nobody.
    run("list", "");
    EXPECT_TRUE(rows().isEmpty());
    EXPECT_TRUE(log().contains(QStringLiteral("No valid recipients in message")));
}

TEST_P(WebRecipientsTest, TokenCutsAndLimits)
{
    addUser({QStringLiteral("alice")});
    run("alice", QByteArray(45, 'k'));
    EXPECT_EQ(rowsText(), QStringLiteral("alice||alice|"));
    EXPECT_TRUE(log().contains(QStringLiteral("Recipient not found")));
    // The user and 1200 names: a thousand tokens and the rest as one
    // (unknown) more.
    QByteArray many;
    for (int i = 0; i < 1200; ++i)
        many += "alice ";
    run("alice", many);
    EXPECT_EQ(rows().size(), 1000);
    EXPECT_EQ(log().count(QStringLiteral("Recipient not found")), 1);
}

TEST_P(WebRecipientsTest, AdHocPath)
{
    addUser({QStringLiteral("pagers"), true, true});
    addUser({QStringLiteral("alice")});
    addUser({QStringLiteral("noweb"), false});
    addUser({QStringLiteral("loc"), true, false, false, false, false, true, QStringLiteral("loc-carrier")});
    failureNotices();
    state->BlackList = {QStringLiteral("55")};
    run("PAGERS", "101 202 551 055 alice loc noweb ALICE");
    EXPECT_EQ(rowsText(), QStringLiteral("pagers|101|pagers-101|\npagers|202|pagers-202|\npagers|055|pagers-055|\n"
                                         "alice||alice|\nloc||loc|loc-carrier\nalice||alice|"));
    const QString l = log();
    EXPECT_TRUE(l.contains(QStringLiteral("Ad-hoc PIN/ID is a recipient with web service disabled: noweb")));
    EXPECT_TRUE(l.contains(QStringLiteral("Message accepted. Recipient: pagers-101 Sender: desk")));
    EXPECT_EQ(mailOut().size(), 1);
    for (const char* subject : {"", "551 559"}) {
        run("pagers", subject);
        EXPECT_TRUE(rows().isEmpty()) << subject;
        EXPECT_TRUE(log().contains(QStringLiteral("No valid ad-hoc pin numbers in message"))) << subject;
    }
}

TEST_P(WebRecipientsTest, BlackListFileIsFoundCaseBlind)
{
    writeFile(dbDir() + QStringLiteral("BlackList"), "055\r\n\r\n55-12\n");
    EXPECT_EQ(GetBlackList(dbDir()), (QStringList{QStringLiteral("55"), QStringLiteral("0"), QStringLiteral("55")}));
    QFile::remove(dbDir() + QStringLiteral("BlackList"));
    EXPECT_TRUE(GetBlackList(dbDir()).isEmpty());
}

// A list another account could have written blocks nobody: each planting is
// passed over with its line (and a FIFO holds nothing up); the list of the
// service's own still blocks.
TEST_P(WebRecipientsTest, BlackListPlantedIsPassedOver)
{
    const QString file = dbDir() + QStringLiteral("blacklist");
    for (const PlantingCase& c : PlantingCases()) {
        ASSERT_TRUE(Plant(c.kind, file, "55\r\n", path(QStringLiteral("aside")))) << c.name;
        EXPECT_TRUE(GetBlackList(dbDir()).isEmpty()) << c.name;
        const QString l = log();
        EXPECT_TRUE(l.contains(QStringLiteral("File %1 - passed over: %2").arg(QLatin1String(c.why), file))) << c.name << l.toStdString();
    }
    ASSERT_TRUE(Sound(file, "55\r\n"));
    EXPECT_EQ(GetBlackList(dbDir()), QStringList{QStringLiteral("55")});
}

// formdock answers "MESSAGE ACCEPTED!" for a USER exactly when the
// interface then queues that recipient's row: both match the posted name to
// a key by one rule, so no accepted form is set aside afterwards.
TEST_P(WebRecipientsTest, TheGatewayAcceptsWhatTheInterfaceQueues)
{
    addUser({QStringLiteral("sam")});
    addUser({QString::fromUtf8("σam")});
    db->Execute(QStringLiteral("UPDATE \"settings\" SET \"zoveracgi_path\" = ?"), -1, {state->CgiFolder});
    WebPages::UpdateCgiUserList(*db);
    ASSERT_TRUE(QFile::exists(state->CgiFolder + QStringLiteral("formdock.usr")));
    const struct {
        QByteArray posted;
        const char* queued;  // nullptr: refused by both
    } cases[] = {
        {"sam", "sam"},       {"SAM", "sam"},      {"%C5%BFam", nullptr} /* long s */,
        {"%CE%A3AM", "σam"}, {"%CF%82am", nullptr} /* final sigma */, {"%CF%83am", "σam"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.posted.constData());
        clearRows();
        const QByteArray body = "USER=" + c.posted + "&FRM=desk&MSG=hi";
        const CgiResult r = RunCgi(program(QStringLiteral("formdock")), state->CgiFolder, PostEnv(body), body);
        const bool accepted = r.page().contains("MESSAGE ACCEPTED!");
        EXPECT_EQ(accepted, c.queued != nullptr) << r.out.constData();
        // A form formdock refused, had it come: the interface sets it aside.
        if (!accepted)
            dropForm(QStringLiteral("refused.msg"), form4(QByteArray::fromPercentEncoding(c.posted), "", "desk", "hi"));
        ASSERT_TRUE(pass());
        const auto queued = rows();
        ASSERT_EQ(queued.size(), accepted ? 1 : 0) << rowsText().toStdString();
        if (accepted) {
            EXPECT_EQ(queued.first()["user"], QString::fromUtf8(c.queued));
        }
        for (const QString& f : QDir(state->CgiFolder).entryList({QStringLiteral("*.msg")}, QDir::Files))
            QFile::remove(state->CgiFolder + f);
    }
}

ZL_DB_ENGINES(WebRecipientsTest);

}  // namespace
