// The sender lists and spam keywords: the matching rules on their own
// (ends of addresses, "*", allow over deny, the trailing blank of a mailbox
// file, the keyword forms), and in the pass on both engines, where every
// address the mail carries is judged: a forged From of an allowed domain
// does not let a denied envelope through, nor does a display name, nor a
// wrapped message.
#include "MailTest.h"

#include "inputs/mail/SenderLists.h"
#include "support/FixtureModes.h"

#include "shared/log/mdlZLErrorLogging.h"
#include "shared/process/ProcessContext.h"

#include <QRegularExpression>

#include <functional>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace ZLGMail;

// Tests the list functions straight on files in a Filters folder, with no mail and no pass in
// between.
class SenderListsFiles : public ZlTest {
protected:
    // Ends in a slash, since callers append the folder name directly.
    QString db() const { return path(QStringLiteral("Database/")); }
    void put(const char* name, const QByteArray& content)
    {
        FixtureModes::Folder(db() + QStringLiteral("Filters"));
        writeFile(db() + QStringLiteral("Filters/") + QLatin1String(name), content);
    }
    // Loads the lists afresh for every call, so a file written between two calls counts at the
    // second one.
    bool refused(const char* mailbox, const char* sender)
    {
        SenderLists lists;
        LoadSenderLists(lists, db());
        return InBlackList(lists, db(), QLatin1String(mailbox), QLatin1String(sender));
    }
};

TEST_F(SenderListsFiles, TheRulesOfTheLists)
{
    put("Global.DontAllow", "spam.example\r\n  BAD@Mixed.Example  \r\n");
    put("ops.Allow", "x@spam.example\r\n");
    // The first entry keeps a blank before its line end, and the last has no line end at all but
    // must still count.
    put("desk.DontAllow", "tail.example \r\nplain.example");
    struct Case {
        const char* mailbox;
        const char* sender;
        bool refused;
    };
    const Case cases[] = {
        {"any", "a@spam.example", true},
        {"any", "a@notspam.example", true},  // same ending letters
        {"any", "a@spam.example.org", false},
        {"ops", "x@spam.example", false},     // the mailbox's allow wins
        {"ops", "y@spam.example", true},
        {"any", "bad@mixed.example", true},   // entries trimmed and compared in lower case
        {"any", "BAD@MIXED.EXAMPLE", true},
        {"desk", "a@tail.example", false},    // a trailing blank in a mailbox file never matches
        {"desk", "a@plain.example", true},
        {"../Filters/ops", "x@spam.example", true},  // no path as a mailbox
        {"any", "ok@fine.example", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(refused(c.mailbox, c.sender), c.refused) << c.mailbox << " " << c.sender;
    // The same address was refused in the first case above; a global "*" now overrides the deny
    // entry that caught it.
    put("Global.Allow", "*\r\n");
    EXPECT_FALSE(refused("any", "a@spam.example"));
}

// A list another account could have written is no list: a global allow of
// "*" and a mailbox's allow that would let a denied sender through are
// passed over with their line when they are a link, another account's
// file, a second name or open to the group; the same lists of the
// service's own still serve.
TEST_F(SenderListsFiles, AListAnotherAccountCouldHaveWrittenIsPassedOver)
{
    ctx().log_level = 2;
    ctx().log_to_disk = true;
    const QString filters = db() + QStringLiteral("Filters/");
    const QString elsewhere = path(QStringLiteral("elsewhere/"));
    ASSERT_TRUE(FixtureModes::Folder(elsewhere, 0700));
    // This deny list stays in place for every kind, so a sender gets through only if one of the
    // planted allow lists was really used.
    put("Global.DontAllow", "spam.example\r\n");
    // An empty why marks the control kind, whose lists must work and leave no line.
    struct Kind {
        const char* name;
        const char* why;
        std::function<void(const QString& at, const QByteArray& bytes)> plant;
    };
    const Kind kinds[] = {
        {"own", "", [this](const QString& at, const QByteArray& bytes) { writeFile(at, bytes); }},
        {"link", "is a link",
         [&](const QString& at, const QByteArray& bytes) {
             const QString target = elsewhere + QFileInfo(at).fileName();
             // The target is an ordinary file of the test's own, so the link itself is the only
             // thing that can be objected to.
             writeFile(target, bytes);
             ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(at).constData()), 0);
         }},
        {"second name", "has more than one name",
         [&](const QString& at, const QByteArray& bytes) {
             const QString target = elsewhere + QFileInfo(at).fileName();
             writeFile(target, bytes);
             ASSERT_EQ(::link(QFile::encodeName(target).constData(), QFile::encodeName(at).constData()), 0);
         }},
        {"another account's", "is not owned by root or the service",
         [this](const QString& at, const QByteArray& bytes) {
             writeFile(at, bytes);
             // Only root may give a file away. Without root the -1 makes the assertion fail, which
             // is why the loop below skips this kind before planting it.
             ASSERT_EQ(::geteuid() == 0 ? ::lchown(QFile::encodeName(at).constData(), 65534, 65534) : -1, 0);
         }},
        {"open to the group", "is writable by its group",
         [this](const QString& at, const QByteArray& bytes) {
             writeFile(at, bytes);
             ASSERT_EQ(::chmod(QFile::encodeName(at).constData(), 0664), 0);
         }},
    };
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.name);
        if (QLatin1String(k.name) == QLatin1String("another account's") && ::geteuid() != 0)
            continue;
        // Lines left from the kind before would otherwise satisfy the search below.
        mdlZLErrorLogging::OwnLogQueue().clear();
        for (const char* list : {"Global.Allow", "ops.Allow"}) {
            // The old names must go in both folders: symlink and link fail when the name exists,
            // and writing through a leftover link would change its target instead of making a new
            // file.
            QFile::remove(filters + QLatin1String(list));
            QFile::remove(elsewhere + QLatin1String(list));
        }
        k.plant(filters + QStringLiteral("Global.Allow"), "*\r\n");
        k.plant(filters + QStringLiteral("ops.Allow"), "x@spam.example\r\n");
        const bool own = QLatin1String(k.why).isEmpty();
        // With usable lists "*" lets the first sender through and ops.Allow names the second. When
        // both lists are passed over, the entry "spam.example" refuses the two of them.
        EXPECT_EQ(refused("any", "a@spam.example"), !own);
        EXPECT_EQ(refused("ops", "x@spam.example"), !own);
        const QString said = mdlZLErrorLogging::OwnLogQueue().join(QLatin1Char('\n'));
        for (const char* list : {"Global.Allow", "ops.Allow"}) {
            const QString line = QStringLiteral("File %1 - passed over: %2").arg(QLatin1String(k.why), filters + QLatin1String(list));
            // For the control kind the line is built with an empty reason and must be absent; for
            // the others it must name each of the two lists.
            EXPECT_EQ(said.contains(line), !own) << list << "\n" << said.toStdString();
        }
    }
}

TEST(SpamKeywords, TheKeywordForms)
{
    // The line is the keyword as written in the file, stored is what PrepareKeyword makes of it,
    // and found tells whether that form occurs in the text.
    struct Case {
        const char* line;
        const char* stored;
        const char* text;
        bool found;
    };
    // A plain word is stored with a blank on both sides, and a star drops the blank on its side.
    // So " free " is missed at the very start of "free pills", "free " is found in "carefree days"
    // and " free" in "a freebie". The single letter "x" gets no blanks and is found inside "box".
    const Case cases[] = {
        {"free", " free ", "get free pills now", true},
        {"free", " free ", "free pills", false},
        {"*free*", "free", "free pills", true},
        {"*free", "free ", "carefree days", true},
        {"free*", " free", "a freebie", true},
        {"x", "x", "box", true},
    };
    for (const Case& c : cases) {
        SenderLists lists;
        lists.SpamKeywords = {PrepareKeyword(QLatin1String(c.line))};
        // The list is filled by hand here instead of from a file, so the flag is set by hand too.
        lists.SpamKeywordsLoaded = true;
        EXPECT_EQ(lists.SpamKeywords[0], QLatin1String(c.stored)) << c.line;
        EXPECT_EQ(!HasSpamKeyword(lists, QLatin1String(c.text)).isEmpty(), c.found) << c.line << " / " << c.text;
    }
    // Lists that were never loaded find no keyword, even in a text that is exactly one.
    EXPECT_TRUE(HasSpamKeyword(SenderLists{}, QStringLiteral("free")).isEmpty());
}

class SenderListsPass : public MailTest {
protected:
    void SetUp() override
    {
        MailTest::SetUp();
        addJsmith();
        failureNotices();
        writeFile(dbDir() + QStringLiteral("Filters/Global.DontAllow"), "spam.example\r\n");
        writeFile(dbDir() + QStringLiteral("Filters/Global.Allow"), "partner.example\r\n");
        writeFile(dbDir() + QStringLiteral("Filters/SpamKeywords"), "free\r\n");
        // Comes after the three files are written, because the pass works from the lists held in
        // state and not from files added later.
        LoadSenderLists(state->Lists, dbDir());
    }
};

TEST_P(SenderListsPass, EveryAddressOfTheMailIsJudged)
{
    // The envelope is the sender given to the mail server and the message holds the headers; each
    // may carry a different address.
    struct Case {
        const char* name;
        bool friendly;
        QByteArray envelope;
        QByteArray message;
        QString blocked;  // the refused address, "" when queued
    };
    // The denied address sits in a different place each time: in the envelope, behind a display
    // name that looks like an allowed address, and in the outer From of a message that wraps an
    // allowed one. The last case has allowed addresses throughout and must be queued, so refusing
    // everything would not pass.
    const Case cases[] = {
        {"forged From of an allowed domain", false, "x@spam.example", "From: boss@partner.example\r\nSubject: s\r\n\r\nb",
         QStringLiteral("x@spam.example")},
        {"display name of an allowed address", true, "ok@fine.example",
         "From: \"ok@partner.example\" <x@spam.example>\r\nSubject: s\r\n\r\nb", QStringLiteral("x@spam.example")},
        {"wrapped message", false, "boss@partner.example",
         "From: x@spam.example\r\nSubject: s\r\nContent-Type: message/rfc822\r\n\r\nFrom: boss@partner.example\r\n"
         "Subject: inner\r\n\r\ninner",
         QStringLiteral("x@spam.example")},
        {"allowed on every address", false, "boss@partner.example", "From: boss@partner.example\r\nSubject: s\r\n\r\nb",
         QString()},
    };
    int n = 0;
    for (const Case& c : cases) {
        db->Execute(QStringLiteral("DELETE FROM \"messages\""));
        // The log starts anew for each case, while badmsg and MailOut keep filling up; the copies
        // are therefore picked out by mail number and the notices counted after the loop.
        QFile::remove(path(QStringLiteral("Logs/ZLGMail.log")));
        state->UseFriendlyName = c.friendly;
        const QString name = QStringLiteral("ops-desk$example.com$%1.msg").arg(++n);
        const QByteArray content = smtpMail(c.envelope, c.message);
        dropMail(name, content);
        pass();
        const QString l = log();
        if (c.blocked.isEmpty()) {
            EXPECT_EQ(rows().size(), 1) << c.name << "\n" << l.toStdString();
            continue;
        }
        EXPECT_TRUE(rows().isEmpty()) << c.name;
        EXPECT_TRUE(l.contains(QStringLiteral("Message source: ") + c.blocked + QStringLiteral(" is blocked"))) << c.name << "\n"
                                                                                                               << l.toStdString();
        EXPECT_TRUE(l.contains(QStringLiteral("Message rejected. Recipient: ops-desk Sender: "))) << c.name;
        // The bad-message copy is the file as it came.
        const QStringList bad = filesIn(QStringLiteral("Logs/badmsg")).filter(QStringLiteral("$%1.").arg(n));
        ASSERT_EQ(bad.size(), 1) << c.name;
        // The copy's name is the mail's name with ".msg" replaced by a number of one to three
        // digits and ".ml", for example ops-desk$example.com$1.42.ml.
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^ops-desk\\$example\\.com\\$%1\\.\\d{1,3}\\.ml$").arg(n))
                        .match(bad[0])
                        .hasMatch())
            << bad[0].toStdString();
        EXPECT_EQ(readFile(path(QStringLiteral("Logs/badmsg/") + bad[0])), content);
    }
    // One notice per refusal, with the reason.
    const QStringList notices = mailOut();
    // Three of the four cases are refused, and the queued one must add no notice.
    EXPECT_EQ(notices.size(), 3);
    EXPECT_TRUE(notices.value(0).contains(QStringLiteral("Message source: x@spam.example is blocked")));
    EXPECT_TRUE(notices.value(0).contains(QStringLiteral("Subject: Rejected")));
}

TEST_P(SenderListsPass, SpamKeywordsInTheSubjectOrTheBody)
{
    // The stored keyword is " free ". Mail 1 has it inside the subject and mail 3 inside the body,
    // so both are refused; in mail 2 the word opens the subject with no blank before it, so that
    // mail is queued.
    dropMail(QStringLiteral("ops-desk$example.com$1.msg"), smtpMail("a@fine.example", "Subject: get free pills now\r\n\r\nb"));
    dropMail(QStringLiteral("ops-desk$example.com$2.msg"), smtpMail("a@fine.example", "Subject: free pills\r\n\r\nb"));
    dropMail(QStringLiteral("ops-desk$example.com$3.msg"), smtpMail("a@fine.example", "Subject: s\r\n\r\nall free here"));
    pass();
    EXPECT_EQ(column(QStringLiteral("message")), QStringList{QStringLiteral("free pills:b")});
    const QString l = log();
    EXPECT_EQ(l.count(QStringLiteral("Spam keyword ' free ' found in message: ")), 2) << l.toStdString();
    EXPECT_TRUE(mailOut().value(0).contains(QStringLiteral("The message contained the spam keyword ' free '")));
}

ZL_DB_ENGINES(SenderListsPass);

}  // namespace
