// The transport-free dialogues of the SMTP and POP3 servers fed line by
// line: the commands per state, AUTH's refusals, the recipient limit, data
// over the cap, outside x-ts lines, the block checks a RSET cannot skip,
// unsafe mailbox names and names a MailIn file would carry as another, a mail
// cut by the stop, a failing copy that leaves nothing behind, and the
// POP3 message list (DELE, RSET order, TOP, byte-stuffing, a vanished file),
// the DNS block list's findings against dnsmasq, the spam and virus
// mailboxes, names outside ASCII read and answered in the client's code
// page, the lists judged by the key mail is filed under, and no login for a
// name RCPT refuses.
#include "support/DnsmasqPeer.h"
#include "servers/common/ServerLog.h"
#include "servers/mail/MailFiles.h"
#include "servers/mail/MailFilters.h"
#include "servers/mail/MailSettings.h"
#include "servers/mail/PopSession.h"
#include "servers/mail/SmtpSession.h"
#include "shared/text/mdlZLCommonScramble.h"
#include "support/Chattr.h"
#include "support/FixtureModes.h"
#include "support/ZlTest.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QMessageAuthenticationCode>

#include <functional>

#include <unistd.h>

namespace {

class DialogueTest : public ZlTest {
protected:
    void SetUp() override
    {
        ZlTest::SetUp();
        s.DB_Dir = path(QStringLiteral("Database/"));
        s.Log_Dir = path(QStringLiteral("Logs/"));
        s.ServerDomain = QStringLiteral("example.test");
        for (const QString& d : {s.MailInDir(), s.MailOutDir(), s.MailBoxesDir() + QStringLiteral("user")})
            FixtureModes::Folder(d);
        writeFile(s.MailBoxesDir() + QStringLiteral("user/password"),
                  mdlZLCommon::Scramble(QStringLiteral("secret")).toLatin1() + "\r\n");
        MailSettingsStore::Publish(s);
        MailFilters::Publish(lists);
    }
    // Feeds lines to a fresh session; returns every reply, in order.
    QStringList smtp(const QList<QByteArray>& lines, const QString& ip = QStringLiteral("127.0.0.1"))
    {
        MailSettingsStore::Publish(s);
        MailFilters::Publish(lists);
        SmtpSession session(ip, log, spam);
        QStringList replies;
        SmtpSession::Out out;
        session.Greet(out);
        for (const QByteArray& l : lines) {
            if (out.close)
                break;
            session.Line(l, out);
        }
        for (const QByteArray& r : out.replies)
            replies << QString::fromLatin1(r);
        closed = out.close;
        return replies;
    }
    QStringList files(const QString& dir) const { return QDir(dir).entryList(QDir::Files, QDir::Name); }

    MailSettings s;
    MailLists lists;
    TLog log{QStringLiteral("SMTPin")};
    TLog spam{QStringLiteral("SPAM")};
    bool closed = false;
};

}  // namespace

TEST_F(DialogueTest, SmtpCommandsPerState)
{
    struct Case {
        QList<QByteArray> lines;
        const char* last;
    } cases[] = {
        {{"MAIL FROM:<a@b.c>"}, "500 The MAIL Command Is Not Valid Now"},
        {{"RCPT TO:<a@b.c>"}, "500 The RCPT Command Is Not Valid Now"},
        {{"DATA"}, "500 The DATA Command Is Not Valid Now"},
        {{"AUTH LOGIN"}, "500 The AUTH Command Is Not Valid Now"},
        {{""}, "500 Invalid Command"},
        {{"VRFY x"}, "500 Invalid Command"},
        {{"HELO c", "MAIL FROM:<a@b.c>", "HELO c"}, "500 The HELO Command Is Not Valid Now"},
        {{"HELO c", "MAIL FROM:<a@b.c>", "AUTH PLAIN"}, "500 The AUTH Command Is Not Valid Now"},
        {{"HELO c", "mail from:<a@b.c>"}, "250 Sender <a@b.c> Accepted"},
        {{"HELO c", "MAIL TO:<a@b.c>"}, "500 Invalid Command"},
        {{"HELO c", "MAIL FROM:<a@b.c>", "RCPT TO:"}, "550 No Recipient Was Provided"},
        {{"RSET", "MAIL FROM:<a@b.c>"}, "250 Sender <a@b.c> Accepted"},
        {{"HELO c", "AUTH PLAIN"}, "535 Authentication failed"},
        {{"HELO c", "AUTH LOGIN", "*"}, "501 Authentication aborted"},
        {{"HELO c", "AUTH NTLM x"}, "504 Unrecognized authentication type"},
        {{"HELO c", "AUTH CRAM-MD5", "bm9ib2R5IDAwMDA="}, "535 Authentication failed"},
        {{"HELO c", "AUTH LOGIN dXNlcg==", "c2VjcmV0", "AUTH LOGIN"}, "503 Already Authenticated"},
        {{"NOOP"}, "250 OK"},
        {{"QUIT"}, "221 Zephlink SMTP Server Disconnected"},
    };
    for (const Case& c : cases) {
        const QStringList r = smtp(c.lines);
        EXPECT_EQ(r.value(r.size() - 1), QLatin1String(c.last)) << c.lines.last().constData();
    }
    const QStringList ehlo = smtp({"EHLO c"});
    EXPECT_EQ(ehlo.mid(1), (QStringList{"250-example.test welcomes c (127.0.0.1)", "250-AUTH CRAM-MD5 LOGIN PLAIN",
                                        "250 HELP"}));
    s.SMTP_Auth = 0;
    s.SmtpAuthAbsent = false;
    EXPECT_EQ(smtp({"EHLO c"}).size(), 3);  // the greeting, the welcome, "250 HELP"
    EXPECT_FALSE(log.Messages.join('\n').contains(QStringLiteral("dXNlcg==")));
    EXPECT_FALSE(log.Messages.join('\n').contains(QStringLiteral("c2VjcmV0")));
}

TEST_F(DialogueTest, RefusedRecipientsEndTheSessionAndTheLimitDoesNot)
{
    lists.BlockedRecipients = {QStringLiteral("@blocked.test")};
    QStringList r = smtp({"HELO c", "MAIL FROM:<a@ext.test>", "RCPT TO:<x@BLOCKED.test>"});
    EXPECT_EQ(r.mid(r.size() - 2), (QStringList{"553 Recipient Blocked", "221 Zephlink SMTP Server Disconnected"}));
    r = smtp({"HELO c", "MAIL FROM:<a@ext.test>", "RCPT TO:<b@other.test>"});
    EXPECT_EQ(r.value(r.size() - 2), QStringLiteral("530 Authentication required to relay"));

    QList<QByteArray> many = {"HELO c", "MAIL FROM:<a@ext.test>"};
    for (int i = 0; i < 502; ++i)
        many << "RCPT TO:<u" + QByteArray::number(i) + "@example.test>";
    r = smtp(many);
    EXPECT_EQ(r.value(r.size() - 2), QStringLiteral("250 Recipient <u500@example.test> Accepted"));
    EXPECT_EQ(r.last(), QStringLiteral("522 Too Many Recipients"));
    EXPECT_FALSE(closed);

    // RSET before HELO still meets the block list at MAIL.
    lists.BlockedIps = {QStringLiteral("10.9.9.9")};
    r = smtp({"RSET", "MAIL FROM:<a@ext.test>"}, QStringLiteral("10.9.9.9"));
    EXPECT_EQ(r.value(r.size() - 2), QStringLiteral("550 Connection refused for  (10.9.9.9)"));
    EXPECT_TRUE(closed);
}

TEST_F(DialogueTest, DataIsFiledStuffedFilteredAndCapped)
{
    QStringList r = smtp({"HELO c", "MAIL FROM:<a@ext.test>", "RCPT TO:<user@example.test>",
                          "RCPT TO:<User@Example.test>", "DATA", "X-TSTo: <evil@x.test>", " folded x-ts part",
                          "Subject: s", "", "..two dots", ".x", "X-TSTo: body line stays", "."});
    EXPECT_EQ(r.last(), QStringLiteral("250 Message Accepted"));
    const QStringList in = files(s.MailInDir());
    ASSERT_EQ(in.size(), 1) << in.join(' ').toStdString();  // one file for the address given twice
    const QByteArray mail = readFile(s.MailInDir() + in.first());
    EXPECT_FALSE(mail.contains("evil"));
    EXPECT_FALSE(mail.contains("folded"));
    EXPECT_TRUE(mail.contains("\r\n.two dots\r\nx\r\nX-TSTo: body line stays\r\n")) << mail.constData();
    EXPECT_EQ(files(s.MailBoxesDir() + QStringLiteral("user")).size(), 2);  // password and the copy

    // Over the cap: 552, goodbye, no work file left.
    QList<QByteArray> big = {"HELO c", "MAIL FROM:<a@ext.test>", "RCPT TO:<user@example.test>", "DATA"};
    const QByteArray line(16000, 'a');
    for (int i = 0; i < 700; ++i)
        big << line;
    r = smtp(big);
    EXPECT_EQ(r.value(r.size() - 2), QStringLiteral("552 End Of Message Data Not Found"));
    EXPECT_TRUE(closed);
    EXPECT_EQ(files(s.MailInDir()).size(), 1);
}

TEST_F(DialogueTest, NamesNoMailboxCanHaveAreRefusedAtRcpt)
{
    for (const char* name : {".", "..", "../etc", "a/b", "a\\b", "c:d", "x..y"}) {
        const QByteArray to = "RCPT TO:<" + QByteArray(name) + "@example.test>";
        const QStringList r = smtp({"HELO c", "MAIL FROM:<a@ext.test>", to});
        EXPECT_EQ(r.last(), QStringLiteral("550 Recipient <") + QLatin1String(name) +
                                QStringLiteral("@example.test> Names No Mailbox"))
            << name;
        EXPECT_FALSE(closed) << name;
    }
    // The refused one leaves the session going; the good one is filed alone,
    // and nothing lands in the mailboxes' root.
    const QStringList r = smtp({"HELO c", "MAIL FROM:<a@ext.test>", "RCPT TO:<.@example.test>", "RCPT TO:<user@example.test>", "DATA",
              "x", "."});
    EXPECT_EQ(r.last(), QStringLiteral("250 Message Accepted"));
    EXPECT_EQ(files(s.MailInDir()).size(), 1);
    EXPECT_TRUE(files(s.MailBoxesDir()).isEmpty());
}

// The mail input pages the recipient that a MailIn file's name carries, up
// to its first "$" and trimmed: a local part that would read back as another
// name is refused as naming no mailbox, whatever the lists say of it, and so
// is one with a NUL or a CR, which the echo shows as a blank.
TEST_F(DialogueTest, ALocalPartThatWouldBePagedAsAnotherNameIsRefused)
{
    lists.BlockedRecipients = {QStringLiteral("kim@example.test"), QStringLiteral("@closed.example.test")};
    lists.AllowedRecipients = {QStringLiteral("ann@closed.example.test")};
    lists.DomainAliases = {QStringLiteral("closed.example.test")};
    struct Case {
        QByteArray to;
        const char* reply;
    } cases[] = {
        {"kim@example.test", "553 Recipient Blocked"},
        {"KIM@example.test", "553 Recipient Blocked"},
        {"$kim@example.test", "553 Recipient Blocked"},
        {"kim$x@example.test", "550 Recipient <kim$x@example.test> Names No Mailbox"},
        {"KIM$@example.test", "550 Recipient <KIM$@example.test> Names No Mailbox"},
        {"kim @example.test", "550 Recipient <kim @example.test> Names No Mailbox"},
        {"kim@ example.test", "550 Recipient <kim@ example.test> Names No Mailbox"},
        {"kim@example.test x", "550 Recipient <kim@example.test x> Names No Mailbox"},
        {QByteArray("kim\0@example.test", 17), "550 Recipient <kim @example.test> Names No Mailbox"},
        {QByteArray("k\0im@example.test", 17), "550 Recipient <k im@example.test> Names No Mailbox"},
        {"k\rim@example.test", "550 Recipient <k im@example.test> Names No Mailbox"},
        {"kim\r@example.test", "550 Recipient <kim @example.test> Names No Mailbox"},
        {"k\x1bim@example.test", "550 Recipient <k\x1bim@example.test> Names No Mailbox"},
        {"k\x7fim@example.test", "550 Recipient <k\x7fim@example.test> Names No Mailbox"},
        // The allow list is judged on the same name: "bob$" would page bob.
        {"ann@closed.example.test", "250 Recipient <ann@closed.example.test> Accepted"},
        {"bob$ann@closed.example.test", "550 Recipient <bob$ann@closed.example.test> Names No Mailbox"},
        {"bob@closed.example.test", "553 Recipient Blocked"},
        {"kimberly@example.test", "250 Recipient <kimberly@example.test> Accepted"},
    };
    for (const Case& c : cases) {
        const QStringList r = smtp({"HELO c", "MAIL FROM:<a@ext.test>", "RCPT TO:<" + c.to + ">"});
        EXPECT_EQ(r.value(3).toStdString(), c.reply) << c.to.toPercentEncoding().constData();
    }
    // None of the refused reaches a file: the accepted ones are filed alone.
    QList<QByteArray> lines = {"HELO c", "MAIL FROM:<a@ext.test>"};
    for (const Case& c : cases)
        if (!QByteArray(c.reply).startsWith("553"))  // a block ends the session
            lines << "RCPT TO:<" + c.to + ">";
    lines << "DATA" << "x" << ".";
    const QStringList r = smtp(lines);
    EXPECT_EQ(r.last(), QStringLiteral("250 Message Accepted"));
    QStringList in = files(s.MailInDir());
    std::sort(in.begin(), in.end());
    ASSERT_EQ(in.size(), 2) << in.join(' ').toStdString();
    EXPECT_TRUE(in.at(0).startsWith(QStringLiteral("ann$closed.example.test$"))) << in.at(0).toStdString();
    EXPECT_TRUE(in.at(1).startsWith(QStringLiteral("kimberly$example.test$"))) << in.at(1).toStdString();
}

// The stop in the middle of a mail's data refuses it with 421 and files
// nothing; a peer that went away mid-data is answered nothing at all.
TEST_F(DialogueTest, AMailCutByTheStopIsRefusedWith421AndNotFiled)
{
    MailSettingsStore::Publish(s);
    MailFilters::Publish(lists);
    const QList<QByteArray> lines = {"HELO c", "MAIL FROM:<a@ext.test>", "RCPT TO:<user@example.test>", "DATA",
                                     "Subject: s", "", "half a mail"};
    for (const bool stop : {true, false}) {
        log.Messages.clear();
        SmtpSession session(QStringLiteral("127.0.0.1"), log, spam);
        SmtpSession::Out out;
        for (const QByteArray& l : lines)
            session.Line(l, out);
        EXPECT_TRUE(session.InData());
        out = {};
        if (stop)
            session.ReadFailed(SmtpSession::ReadFailure::TimedOut, {}, true, out);
        else
            session.ReadFailed(SmtpSession::ReadFailure::Closed, "par", false, out);
        EXPECT_TRUE(out.close);
        QStringList replies;
        for (const QByteArray& r : out.replies)
            replies << QString::fromLatin1(r);
        EXPECT_EQ(replies.join(QLatin1Char('|')).toStdString(),
                  stop ? "421 example.test Zephlink SMTP Server Shutting Down" : "");
        EXPECT_EQ(log.Messages.filter(QStringLiteral("> 421")).size(), stop ? 1 : 0);
        EXPECT_FALSE(session.InData());
        EXPECT_TRUE(files(s.MailInDir()).isEmpty()) << files(s.MailInDir()).join(' ').toStdString();
    }
}

TEST_F(DialogueTest, ARecipientGivenAgainCountsOnce)
{
    QList<QByteArray> lines = {"HELO c", "MAIL FROM:<a@ext.test>"};
    for (int i = 0; i < 600; ++i)
        lines << (i % 2 ? "RCPT TO:<User@example.test>" : "RCPT TO:Joe <user@EXAMPLE.test>");
    lines << "RCPT TO:<second@example.test>" << "DATA" << "x" << ".";
    const QStringList r = smtp(lines);
    EXPECT_EQ(r.filter(QStringLiteral("522")).size(), 0);
    EXPECT_EQ(r.value(r.size() - 3), QStringLiteral("250 Recipient <second@example.test> Accepted"));
    EXPECT_EQ(r.last(), QStringLiteral("250 Message Accepted"));
    EXPECT_EQ(files(s.MailInDir()).size(), 2);  // user and second, once each
    EXPECT_EQ(files(s.MailBoxesDir() + QStringLiteral("user")).size(), 2);  // password and one copy
}

TEST_F(DialogueTest, FailedLoginsAreAnsweredLateAndTheThirdEndsTheSession)
{
    MailSettingsStore::Publish(s);
    MailFilters::Publish(lists);
    SmtpSession smtpSession(QStringLiteral("127.0.0.1"), log, spam);
    SmtpSession::Out out;
    smtpSession.Line("HELO c", out);
    for (int i = 1; i <= 3; ++i) {
        out = SmtpSession::Out();
        smtpSession.Line("AUTH PLAIN AHVzZXIAd3Jvbmc=", out);  // user / wrong
        EXPECT_EQ(out.delayMs, 2000) << i;
        EXPECT_EQ(QString::fromLatin1(out.replies.value(0)), QStringLiteral("535 Authentication failed"));
        EXPECT_EQ(out.close, i == 3) << i;
    }
    // A right password after two wrong ones still gets in, without delay.
    SmtpSession second(QStringLiteral("127.0.0.1"), log, spam);
    second.Line("HELO c", out);
    for (const QByteArray& l : {QByteArray("AUTH PLAIN AHVzZXIAd3Jvbmc="), QByteArray("AUTH PLAIN AHVzZXIAd3Jvbmc="),
                                QByteArray("AUTH PLAIN AHVzZXIAc2VjcmV0")}) {
        out = SmtpSession::Out();
        second.Line(l, out);
    }
    EXPECT_EQ(QString::fromLatin1(out.replies.value(0)), QStringLiteral("235 Authentication successful"));
    EXPECT_EQ(out.delayMs, 0);
    EXPECT_FALSE(out.close);
}

TEST_F(DialogueTest, AFailingCopyRemovesTheMessagesCopiesAndSays451)
{
    // Two alias targets: one fine, one a folder where nothing can be made
    // (even by root: it is immutable). The failing copy takes every copy of
    // the message. (A link there is no mailbox folder at all: it is refused
    // before any copy.)
    FixtureModes::Folder(s.MailBoxesDir() + QStringLiteral("fine"));
    const QString broken = s.MailBoxesDir() + QStringLiteral("broken");
    FixtureModes::Folder(broken, 0500);
    const ImmutableFile frozen(broken);
    if (::geteuid() == 0 && !frozen.set())
        GTEST_SKIP() << "no chattr here: root could write the folder";
    writeFile(s.MailBoxesDir() + QStringLiteral("user/alias"), "fine\r\nbroken\r\n");
    QStringList r = smtp({"HELO c", "MAIL FROM:<a@ext.test>", "RCPT TO:<user@example.test>", "DATA", "x", "."});
    EXPECT_EQ(r.last(), QStringLiteral("451 Requested action aborted: local error in processing"));
    EXPECT_TRUE(files(s.MailBoxesDir() + QStringLiteral("fine")).isEmpty());
    EXPECT_TRUE(files(s.MailInDir()).isEmpty());
    // A missing alias folder is a logged skip: the MailIn copy stands.
    writeFile(s.MailBoxesDir() + QStringLiteral("user/alias"), "fine\r\nmissing\r\n");
    r = smtp({"HELO c", "MAIL FROM:<a@ext.test>", "RCPT TO:<user@example.test>", "DATA", "x", "."});
    EXPECT_EQ(r.last(), QStringLiteral("250 Message Accepted"));
    EXPECT_EQ(files(s.MailBoxesDir() + QStringLiteral("fine")).size(), 1);
    EXPECT_EQ(files(s.MailInDir()).size(), 1);
}

// A copy the filing must make and cannot, for whatever stands in its way
// (no folder where a folder must be, MailOut missing, a write that fails),
// answers 451 and leaves no copy of the message anywhere, so that the
// client's retry files it once; the copies made only where a folder exists
// (a mailbox's, the spam and virus boxes) are spared when there is none.
TEST_F(DialogueTest, ACopyTheFilingCannotMakeSays451AndLeavesNothing)
{
    const QString boxes = s.MailBoxesDir();
    const auto noFolder = [](QString at) {
        if (at.endsWith(QLatin1Char('/')))
            at.chop(1);
        QDir(at).removeRecursively();
        ZlTest::writeFile(at, "no folder");
    };
    const struct {
        const char* name;
        std::function<void()> setUp;
        QStringList recipients;
        bool spamListed;
        bool executable;
        bool accepted;
        int filed;  // .msg files in MailIn, MailOut and every mailbox afterwards
        QString notFiled;  // the recipient and the folder the refusal names
    } cases[] = {
        {"a mailbox that is no folder", [&] { noFolder(boxes + QStringLiteral("kim")); },
         {QStringLiteral("<kim@example.test>")}, false, false, false, 0, "kim not filed in " + boxes + "kim/"},
        {"a second recipient's mailbox that is no folder", [&] { noFolder(boxes + QStringLiteral("kim")); },
         {QStringLiteral("<user@example.test>"), QStringLiteral("<kim@example.test>")}, false, false, false, 0,
         "kim not filed in " + boxes + "kim/"},
        {"an alias target that is no folder",
         [&] {
             noFolder(boxes + QStringLiteral("kim"));
             ZlTest::writeFile(boxes + QStringLiteral("user/alias"), "kim\r\n");
         },
         {QStringLiteral("<user@example.test>")}, false, false, false, 0, "user not filed in " + boxes + "kim/"},
        {"MailOut no folder", [&] { noFolder(s.MailOutDir()); },
         {QStringLiteral("<user@example.test>"), QStringLiteral("<bob@ext.test>")}, false, false, false, 0,
         "bob@ext.test not filed in " + s.MailOutDir() + ": folder refused"},
        {"MailOut missing", [&] { QDir(s.MailOutDir()).removeRecursively(); },
         {QStringLiteral("<user@example.test>"), QStringLiteral("<bob@ext.test>")}, false, false, false, 0,
         "bob@ext.test not filed in " + s.MailOutDir() + ": folder is missing"},
        {"the spam box no folder", [&] { noFolder(boxes + QStringLiteral("spam")); },
         {QStringLiteral("<user@example.test>")}, true, false, false, 0, "spam not filed in " + boxes + "spam/"},
        {"the virus box no folder", [&] { noFolder(boxes + QStringLiteral("virus")); },
         {QStringLiteral("<user@example.test>")}, false, true, false, 0, "virus not filed in " + boxes + "virus/"},
        // Made only where the folder exists.
        {"a mailbox missing", [] {}, {QStringLiteral("<kim@example.test>")}, false, false, true, 1, {}},
        {"the spam box missing", [] {}, {QStringLiteral("<user@example.test>")}, true, false, true, 0, {}},
        {"every folder there", [] {}, {QStringLiteral("<user@example.test>"), QStringLiteral("<bob@ext.test>")},
         false, false, true, 3, {}},
    };
    const auto filed = [&] {
        int n = 0;
        for (const QString& dir : {s.MailInDir(), s.MailOutDir()})
            n += int(QDir(dir).entryList({QStringLiteral("*.msg")}, QDir::Files).size());
        for (const QString& box : QDir(boxes).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            n += int(QDir(boxes + box).entryList({QStringLiteral("*.msg")}, QDir::Files).size());
        return n;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(QDir(s.DB_Dir).removeRecursively());
        for (const QString& d : {s.MailInDir(), s.MailOutDir(), boxes + QStringLiteral("user")})
            FixtureModes::Folder(d);
        c.setUp();
        const QString work = path(QStringLiteral("work.tmp"));
        writeFile(work, "Subject: hi\r\n\r\nbody\r\n");
        MailFiles::SmtpEnvelope env;
        env.Sender = QStringLiteral("<a@ext.test>");
        env.Recipients = c.recipients;
        env.SpamListed = c.spamListed;
        log.Messages.clear();
        QFile in(work);
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        EXPECT_EQ(MailFiles::FileMessage(env, in.handle(), c.executable, s, lists, log, spam),
                  c.accepted ? QStringLiteral("250 Message Accepted")
                             : QStringLiteral("451 Requested action aborted: local error in processing"));
        EXPECT_EQ(filed(), c.filed);
        // A refused mail's log says what failed, and accepts nobody.
        const QString said = log.Messages.join(QLatin1Char('\n'));
        EXPECT_EQ(said.contains(QStringLiteral("- Message not filed: a copy failed")), !c.accepted);
        EXPECT_EQ(said.contains(QStringLiteral("Message Accepted for ")), c.accepted && !c.spamListed && !c.executable)
            << said.toStdString();
        if (!c.accepted) {
            EXPECT_TRUE(said.contains(QStringLiteral("- Message for ") + c.notFiled)) << said.toStdString();
        }
    }
    // A write that fails (a folder even root cannot write into) fails the
    // relay copy too, after the local ones were made.
    ASSERT_TRUE(QDir(s.DB_Dir).removeRecursively());
    for (const QString& d : {s.MailInDir(), s.MailOutDir(), boxes + QStringLiteral("user")})
        FixtureModes::Folder(d);
    const ImmutableFile frozen(s.MailOutDir());
    if (!frozen.set())
        GTEST_SKIP() << "no chattr here";
    const QString work = path(QStringLiteral("work.tmp"));
    writeFile(work, "Subject: hi\r\n\r\nbody\r\n");
    MailFiles::SmtpEnvelope env;
    env.Sender = QStringLiteral("<a@ext.test>");
    env.Recipients = {QStringLiteral("<user@example.test>"), QStringLiteral("<bob@ext.test>")};
    QFile in(work);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    log.Messages.clear();
    EXPECT_EQ(MailFiles::FileMessage(env, in.handle(), false, s, lists, log, spam),
              QStringLiteral("451 Requested action aborted: local error in processing"));
    EXPECT_EQ(filed(), 0);
    EXPECT_TRUE(log.Messages.join(QLatin1Char('\n'))
                    .contains(QStringLiteral("- Message for bob@ext.test not filed in ") + s.MailOutDir() + QStringLiteral(": ")))
        << log.Messages.join(QLatin1Char('\n')).toStdString();
}

TEST_F(DialogueTest, PopCommandsPerStateAndTheMessageList)
{
    const QString box = s.MailBoxesDir() + QStringLiteral("user/");
    writeFile(box + QStringLiteral("1001.msg"), "Subject: one\r\n\r\n.\r\n..x\r\nbody\r\n");
    writeFile(box + QStringLiteral("1002.msg"), "Subject: two\r\n\r\nb2\r\n");
    writeFile(box + QStringLiteral("1003.msg"), "Subject: three\r\n\r\nb3\r\n");
    TLog popLog(QStringLiteral("POPout"));
    PopSession p(s.MailBoxesDir(), popLog);
    QByteArray streamed;
    const PopSession::Writer write = [&](const QByteArray& b) { streamed += b; };
    const auto say = [&](const QByteArray& line) {
        PopSession::Out out;
        p.Line(line, out, write);
        QStringList r;
        for (const QByteArray& l : out.lines)
            r << QString::fromLatin1(l);
        return r;
    };
    EXPECT_EQ(say("PASS x"), QStringList{"-ERR The PASS Command Is Not Valid Now"});
    EXPECT_EQ(say("STAT"), QStringList{"-ERR The STAT Command Is Not Valid Now"});
    EXPECT_EQ(say("USER "), QStringList{"-ERR No Mailbox Was Provided"});
    EXPECT_EQ(say("CAPA"), QStringList{"-ERR Invalid Command"});
    EXPECT_EQ(say("USER ../user"), QStringList{"+OK Please Send The PASS Command"});
    // An unknown mailbox and a wrong password sound the same; only the log
    // tells them apart.
    EXPECT_EQ(say("PASS secret"), QStringList{"-ERR Invalid Mailbox or Password"});
    say("USER User");
    EXPECT_EQ(say("PASS wrong"), QStringList{"-ERR Invalid Mailbox or Password"});
    EXPECT_TRUE(popLog.Messages.join('\n').contains(QStringLiteral("../user: Maibox Folder Not Found")));
    EXPECT_TRUE(popLog.Messages.join('\n').contains(QStringLiteral("user: Invalid Password")));
    EXPECT_EQ(say("PASS secret"), QStringList{"-ERR The PASS Command Is Not Valid Now"});
    say("USER User");
    EXPECT_EQ(say("PASS secret"), QStringList{"+OK user Has 3 Message(s)"});
    EXPECT_TRUE(QFile::exists(box + QStringLiteral("lock")));
    EXPECT_EQ(say("DELE 2"), QStringList{"+OK Message 2 Deleted"});
    EXPECT_EQ(say("DELE 2"), QStringList{"-ERR Invalid Message Number"});
    EXPECT_EQ(say("RETR 01"), QStringList{"-ERR Invalid Message Number"});
    EXPECT_EQ(say("RSET"), QStringList{"+OK 0 Messages Marked For Removal"});
    const QStringList list = say("LIST");
    ASSERT_EQ(list.size(), 5);
    EXPECT_EQ(list.at(1).section(' ', 0, 0) + list.at(2).section(' ', 0, 0) + list.at(3).section(' ', 0, 0),
              QStringLiteral("132"));
    EXPECT_EQ(say("TOP 1"), QStringList{"-ERR Invalid Number Of Lines Requested"});
    streamed.clear();
    say("TOP 1 0");
    EXPECT_EQ(streamed, QByteArray("+OK\r\nSubject: one\r\n\r\n.\r\n"));
    streamed.clear();
    say("RETR 1");
    EXPECT_EQ(streamed, QByteArray("+OK Message Follows\r\nSubject: one\r\n\r\n..\r\n...x\r\nbody\r\n.\r\n"));
    QFile::remove(box + QStringLiteral("1003.msg"));
    EXPECT_EQ(say("RETR 3"), QStringList{"-ERR Invalid Message Number"});  // gone since the login
    say("DELE 1");
    EXPECT_EQ(say("QUIT").last(), QStringLiteral("+OK Zephlink POP3 Server Disconnected"));
    EXPECT_FALSE(QFile::exists(box + QStringLiteral("1001.msg")));
    EXPECT_TRUE(QFile::exists(box + QStringLiteral("1002.msg")));
    EXPECT_FALSE(QFile::exists(box + QStringLiteral("lock")));
    EXPECT_TRUE(popLog.Messages.contains(QStringLiteral("< PASS ********")));
    EXPECT_FALSE(popLog.Messages.join('\n').contains(QStringLiteral("secret")));
}

TEST_F(DialogueTest, APopPasswordOutsideAsciiLogsInInUtf8AndInTheCodePage)
{
    // As the mail page writes it: the scramble of the password's characters.
    writeFile(s.MailBoxesDir() + QStringLiteral("user/password"),
              mdlZLCommon::Scramble(QStringLiteral("pässwort€")).toLatin1() + "\r\n");
    TLog popLog(QStringLiteral("POPout"));
    const PopSession::Writer write = [](const QByteArray&) {};
    struct Case {
        const char* what;
        QByteArray pass;
        const char* reply;
    } cases[] = {
        {"UTF-8", "PASS " + QStringLiteral("pässwort€").toUtf8(), "+OK user Has 0 Message(s)"},
        {"Windows-1252", QByteArray("PASS p\xe4sswort\x80"), "+OK user Has 0 Message(s)"},
        {"another password", "PASS " + QStringLiteral("passwort€").toUtf8(), "-ERR Invalid Mailbox or Password"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PopSession p(s.MailBoxesDir(), popLog);
        PopSession::Out out;
        p.Line("USER user", out, write);
        out = PopSession::Out();
        p.Line(c.pass, out, write);
        ASSERT_FALSE(out.lines.isEmpty());
        EXPECT_EQ(QString::fromLatin1(out.lines.first()), QLatin1String(c.reply));
        out = PopSession::Out();
        p.Line("QUIT", out, write);
    }
}

// A client types its mailbox's name and password in UTF-8 or in its
// single-byte code page, and either opens the mailbox on every road of a
// login: POP3, and SMTP AUTH by LOGIN (also with an initial response),
// PLAIN and CRAM-MD5. Bytes that name another mailbox in one code page name
// it on every road.
TEST_F(DialogueTest, ALoginNameOutsideAsciiOpensItsMailboxOnEveryRoad)
{
    FixtureModes::Folder(s.MailBoxesDir() + QStringLiteral("übersee"));
    writeFile(s.MailBoxesDir() + QStringLiteral("übersee/password"),
              mdlZLCommon::Scramble(QStringLiteral("grüße")).toLatin1() + "\r\n");
    TLog popLog(QStringLiteral("POPout"));
    // The reply to the login's last line, on one road.
    const auto login = [&](const QString& road, const QByteArray& name, const QByteArray& password) -> QByteArray {
        if (road == QLatin1String("POP3")) {
            const PopSession::Writer write = [](const QByteArray&) {};
            PopSession p(s.MailBoxesDir(), popLog);
            PopSession::Out out;
            p.Line("USER " + name, out, write);
            out = PopSession::Out();
            p.Line("PASS " + password, out, write);
            const QByteArray reply = out.lines.value(0);
            p.Line("QUIT", out, write);
            return reply.startsWith("+OK") ? QByteArray("OK") : reply;
        }
        MailSettingsStore::Publish(s);
        MailFilters::Publish(lists);
        SmtpSession session(QStringLiteral("127.0.0.1"), log, spam);
        SmtpSession::Out out;
        session.Line("HELO c", out);
        const auto say = [&](const QByteArray& line) {
            out = SmtpSession::Out();
            session.Line(line, out);
            return out.replies.value(0);
        };
        QByteArray reply;
        if (road == QLatin1String("LOGIN")) {
            say("AUTH LOGIN");
            say(name.toBase64());
            reply = say(password.toBase64());
        } else if (road == QLatin1String("LOGIN initial")) {
            say("AUTH LOGIN " + name.toBase64());
            reply = say(password.toBase64());
        } else if (road == QLatin1String("PLAIN")) {
            reply = say("AUTH PLAIN " + (QByteArray(1, '\0') + name + QByteArray(1, '\0') + password).toBase64());
        } else {
            // The digest is keyed with the password's bytes as the server
            // stores them.
            const QByteArray challenge = QByteArray::fromBase64(say("AUTH CRAM-MD5").mid(4));
            const QByteArray digest =
                QMessageAuthenticationCode::hash(challenge, QByteArray("gr\xfc\xdf" "e"), QCryptographicHash::Md5).toHex();
            reply = say((name + ' ' + digest).toBase64());
        }
        return reply == "235 Authentication successful" ? QByteArray("OK") : reply;
    };
    const QByteArray utf8Name = QStringLiteral("Übersee").toUtf8(), ansiName("\xdc" "bersee");
    const QByteArray utf8Password = QStringLiteral("grüße").toUtf8(), ansiPassword("gr\xfc\xdf" "e");
    // A name that is "übersee" only to a reader of the wrong code page.
    const QByteArray otherName = QString::fromLatin1(utf8Name).toUtf8();
    const struct {
        const char* what;
        QByteArray name, password;
        bool opens;
    } cases[] = {
        {"UTF-8", utf8Name, utf8Password, true},
        {"Windows-1252", ansiName, ansiPassword, true},
        {"a UTF-8 name, a Windows-1252 password", utf8Name, ansiPassword, true},
        {"another name", otherName, ansiPassword, false},
    };
    for (const char* road : {"POP3", "LOGIN", "LOGIN initial", "PLAIN", "CRAM-MD5"}) {
        for (const auto& c : cases) {
            if (QLatin1String(road) == QLatin1String("CRAM-MD5") && c.password != ansiPassword)
                continue;  // the digest carries no password of its own
            SCOPED_TRACE(std::string(road) + ", " + c.what);
            const QByteArray reply = login(QLatin1String(road), c.name, c.password);
            EXPECT_EQ(reply == "OK", c.opens) << reply.constData();
        }
    }
}

TEST_F(DialogueTest, APopReplyNamesTheMailboxInTheClientsCodePage)
{
    FixtureModes::Folder(s.MailBoxesDir() + QStringLiteral("šárka"));
    writeFile(s.MailBoxesDir() + QStringLiteral("šárka/password"),
              mdlZLCommon::Scramble(QStringLiteral("pw")).toLatin1() + "\r\n");
    TLog popLog(QStringLiteral("POPout"));
    const PopSession::Writer write = [](const QByteArray&) {};
    struct Case {
        const char* what;
        QByteArray user;
        QByteArray reply;
    } cases[] = {
        {"UTF-8", "USER " + QStringLiteral("Šárka").toUtf8(), "+OK " + QStringLiteral("šárka").toUtf8() + " Has 0 Message(s)"},
        {"Windows-1252", QByteArray("USER \x8a\xe1rka"), QByteArray("+OK \x9a\xe1rka Has 0 Message(s)")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PopSession p(s.MailBoxesDir(), popLog);
        PopSession::Out out;
        p.Line(c.user, out, write);
        out = PopSession::Out();
        p.Line("PASS pw", out, write);
        EXPECT_EQ(out.lines, QList<QByteArray>{c.reply});
        out = PopSession::Out();
        p.Line("QUIT", out, write);
    }
}

TEST_F(DialogueTest, MailToAMailboxByItsOwnNameInUtf8OrTheCodePageReachesIt)
{
    for (const QString& box : {QStringLiteral("übersee"), QStringLiteral("šárka")})
        FixtureModes::Folder(s.MailBoxesDir() + box);
    struct Case {
        const char* what;
        QByteArray to;
        QString folder;
        QString mailIn;  // how the mail input's copy names its recipient
    } cases[] = {
        {"UTF-8", QStringLiteral("Übersee").toUtf8(), QStringLiteral("übersee"), QStringLiteral("Übersee")},
        {"Windows-1252", QByteArray("\xdc" "bersee"), QStringLiteral("übersee"), QStringLiteral("Übersee")},
        {"UTF-8 Š", QStringLiteral("Šárka").toUtf8(), QStringLiteral("šárka"), QStringLiteral("Šárka")},
        {"Windows-1252 Š", QByteArray("\x8a\xe1rka"), QStringLiteral("šárka"), QStringLiteral("Šárka")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QByteArray rcpt = "RCPT TO:<" + c.to + "@example.test>";
        MailSettingsStore::Publish(s);
        MailFilters::Publish(lists);
        SmtpSession session(QStringLiteral("127.0.0.1"), log, spam);
        SmtpSession::Out out;
        for (const QByteArray& l : {QByteArray("HELO c"), QByteArray("MAIL FROM:<a@ext.test>"), rcpt,
                                    QByteArray("DATA"), QByteArray("x"), QByteArray(".")})
            session.Line(l, out);
        // The recipient is echoed in the bytes it came in.
        EXPECT_TRUE(out.replies.contains("250 Recipient <" + c.to + "@example.test> Accepted"));
        EXPECT_EQ(out.replies.last(), "250 Message Accepted");
        const QString folder = s.MailBoxesDir() + c.folder;
        EXPECT_EQ(files(folder).size(), 1);
        for (const QString& f : files(folder))
            QFile::remove(folder + QLatin1Char('/') + f);
        const QStringList in = files(s.MailInDir());
        ASSERT_EQ(in.size(), 1);
        EXPECT_TRUE(in.first().startsWith(c.mailIn + QStringLiteral("$example.test$"))) << in.first().toStdString();
        QFile::remove(s.MailInDir() + in.first());
    }
}

TEST_F(DialogueTest, ABlockedRecipientOutsideAsciiIsBlockedInEitherCodePage)
{
    FixtureModes::Folder(s.DB_Dir + QStringLiteral("Filters"));
    writeFile(s.DB_Dir + QStringLiteral("Filters/BlockedRecipients"), QStringLiteral("Šárka@example.test\r\n").toUtf8());
    MailFilters::LoadRecipientLists(lists, s.DB_Dir);
    for (const QByteArray& to : {QStringLiteral("šárka").toUtf8(), QByteArray("\x8a\xe1rka")}) {
        const QStringList r = smtp({"HELO c", "MAIL FROM:<a@ext.test>", "RCPT TO:<" + to + "@example.test>"});
        EXPECT_TRUE(r.contains(QStringLiteral("553 Recipient Blocked"))) << r.join(QLatin1Char('|')).toStdString();
    }
}

// "ſ" folds to "s" and the mail is filed by the folded key: the lists judge
// that key, so "ſam" is sam to the block list as it is to sam's folder.
TEST_F(DialogueTest, TheListsJudgeAnAddressByTheKeyItIsFiledUnder)
{
    lists.BlockedRecipients = {QStringLiteral("sam@example.test"), QStringLiteral("@shop.test")};
    lists.AllowedRecipients = {QStringLiteral("sue@shop.test")};
    lists.BlockedSenders = {QStringLiteral("spam@ext.test")};
    lists.DomainAliases = {QStringLiteral("shop.test")};
    const QByteArray longS = QStringLiteral("ſ").toUtf8();
    struct Case {
        QByteArray from, to;
        const char* code;
    } cases[] = {
        {"a@ext.test", longS + "am@example.test", "553"}, {"a@ext.test", longS + "AM@example.test", "553"},
        {"a@ext.test", "SAM@example.test", "553"},        {"a@ext.test", longS + "ue@shop.test", "250"},
        {"a@ext.test", "SUE@shop.test", "250"},           {"a@ext.test", "bob@shop.test", "553"},
        {longS + "pam@ext.test", "user@example.test", "553"}, {"a@ext.test", "user@example.test", "250"},
    };
    for (const Case& c : cases) {
        const QStringList r = smtp({"HELO c", "MAIL FROM:<" + c.from + ">", "RCPT TO:<" + c.to + ">"});
        EXPECT_EQ(r.value(3).left(3).toStdString(), c.code) << c.from.constData() << " " << c.to.constData();
    }
}

// A folder an older release made for a name RCPT refuses takes no login,
// by POP3 or SMTP AUTH, though its password matches.
TEST_F(DialogueTest, ALoginNamesOnlyAMailboxRcptTakes)
{
    FixtureModes::Folder(s.MailBoxesDir() + QStringLiteral("old$box"));
    writeFile(s.MailBoxesDir() + QStringLiteral("old$box/password"),
              mdlZLCommon::Scramble(QStringLiteral("secret")).toLatin1() + "\r\n");
    for (const char* user : {"old$box", "user"}) {
        SCOPED_TRACE(user);
        const bool taken = QLatin1String(user) == QLatin1String("user");
        TLog popLog(QStringLiteral("POPout"));
        PopSession p(s.MailBoxesDir(), popLog);
        PopSession::Out out;
        p.Line("USER " + QByteArray(user), out, [](const QByteArray&) {});
        out = PopSession::Out();
        p.Line("PASS secret", out, [](const QByteArray&) {});
        EXPECT_EQ(QString::fromLatin1(out.lines.value(0)).startsWith(QStringLiteral("+OK")), taken);
        p.Line("QUIT", out, [](const QByteArray&) {});
        const QStringList r =
            smtp({"HELO c", "AUTH PLAIN " + (QByteArray(1, '\0') + user + QByteArray(1, '\0') + "secret").toBase64()});
        EXPECT_EQ(r.last(), taken ? QStringLiteral("235 Authentication successful")
                                  : QStringLiteral("535 Authentication failed"));
    }
}

TEST_F(DialogueTest, DnsBlockListFindingsDivertSpamAndExecutablesGoToTheVirusBox)
{
    DnsmasqPeer dns;
    if (!dns.start({QStringLiteral("example.test,mx.example.test,10")}, QStringLiteral("example.test"),
                   {QStringLiteral("--host-record=2.0.0.127.bl.test,127.0.0.2"),
                    QStringLiteral("--host-record=1.0.0.127.bl.test,127.0.0.1"),
                    QStringLiteral("--host-record=4.0.0.127.second.test,127.0.0.9")}))
        GTEST_SKIP() << "dnsmasq missing";
    s.dns1 = dns.server();
    s.DNS_Spam_List = QStringLiteral("bl.test,second.test");
    const struct {
        const char* ip;
        const char* finding;
    } cases[] = {{"127.0.0.2", "IP Checked: 127.0.0.2  In List: bl.test  Reply: 127.0.0.2"},
                 {"127.0.0.4", "IP Checked: 127.0.0.4  In List: second.test  Reply: 127.0.0.9"},
                 {"127.0.0.1", ""},  // answered 127.0.0.1: a list's "not listed"
                 {"127.0.0.3", ""},  // no answer at all
                 {"mail.ext.test", ""}};
    for (const auto& c : cases)
        EXPECT_EQ(MailFilters::CheckDnsBlockList(QLatin1String(c.ip), s), QLatin1String(c.finding)) << c.ip;

    const QList<QByteArray> mail = {"HELO c", "MAIL FROM:<a@ext.test>", "RCPT TO:<user@example.test>", "DATA",
                                    "Subject: s", "", "text", "."};
    const QString spamBox = s.MailBoxesDir() + QStringLiteral("spam");
    // A listed client's mail is taken (250) but kept from the recipient:
    // dropped without a spam mailbox, moved into it when there is one.
    EXPECT_EQ(smtp(mail, QStringLiteral("127.0.0.2")).last(), QStringLiteral("250 Message Accepted"));
    EXPECT_TRUE(files(s.MailInDir()).isEmpty());
    EXPECT_TRUE(log.Messages.contains(QStringLiteral("*** Message Dropped as SPAM ***")));
    FixtureModes::Folder(spamBox);
    EXPECT_EQ(smtp(mail, QStringLiteral("127.0.0.4")).last(), QStringLiteral("250 Message Accepted"));
    EXPECT_TRUE(files(s.MailInDir()).isEmpty());
    const QStringList moved = files(spamBox);
    ASSERT_EQ(moved.size(), 1);
    EXPECT_TRUE(readFile(spamBox + QLatin1Char('/') + moved.first())
                    .contains("X-TSSPAM: IP Checked: 127.0.0.4  In List: second.test  Reply: 127.0.0.9\r\n"));
    EXPECT_TRUE(log.Messages.contains(QStringLiteral("*** Message Moved to SPAM Mailbox ***")));
    EXPECT_TRUE(spam.Messages.contains(QStringLiteral("    From: a@ext.test  To: user@example.test")));
    EXPECT_TRUE(spam.Messages.contains(QLatin1String(cases[1].finding)));
    EXPECT_EQ(files(s.MailBoxesDir() + QStringLiteral("user")), QStringList{"password"});
    // An unlisted client's mail reaches its recipient.
    EXPECT_EQ(smtp(mail, QStringLiteral("127.0.0.1")).last(), QStringLiteral("250 Message Accepted"));
    EXPECT_EQ(files(s.MailInDir()).size(), 1);

    // An executable attachment, when the scan is on: the virus mailbox or
    // nothing, and 250 either way.
    for (const QString& f : files(s.MailInDir()))
        QFile::remove(s.MailInDir() + f);
    s.DNS_Spam_List.clear();
    s.Drop_Msgs_With_Exes = 1;
    const QList<QByteArray> exe = {"HELO c", "MAIL FROM:<a@ext.test>", "RCPT TO:<user@example.test>", "DATA",
                                   "Content-Type: multipart/mixed; boundary=b", "", "--b",
                                   "Content-Type: application/octet-stream; name=\"run.bat\"", "", "QUJD", "--b--", "."};
    const QString virusBox = s.MailBoxesDir() + QStringLiteral("virus");
    EXPECT_EQ(smtp(exe).last(), QStringLiteral("250 Message Accepted"));
    EXPECT_TRUE(log.Messages.contains(QStringLiteral("*** Has Executable Attachement - Message Dropped ***")));
    FixtureModes::Folder(virusBox);
    EXPECT_EQ(smtp(exe).last(), QStringLiteral("250 Message Accepted"));
    EXPECT_EQ(files(virusBox).size(), 1);
    EXPECT_TRUE(spam.Messages.contains(QStringLiteral("Possible virus because of executable attachment")));
    EXPECT_TRUE(files(s.MailInDir()).isEmpty());
    // The same mail without the scan is plain mail.
    s.Drop_Msgs_With_Exes = 0;
    EXPECT_EQ(smtp(exe).last(), QStringLiteral("250 Message Accepted"));
    EXPECT_EQ(files(s.MailInDir()).size(), 1);
    EXPECT_EQ(files(virusBox).size(), 1);
}
