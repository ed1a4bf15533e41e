// The web-form file pass on both engines: the parse rules (keys in any
// case, the first line of each key, a key inside the message, LF-only
// lines, the 40/80/16,000 cuts), the whole-file rejections with their bad
// copy and notice, 150 files over two passes, an unreadable file kept as a
// bad copy, an undeletable file queued once (and many of them taking no
// place from a new one), and a missing CGI folder.
#include "WebTest.h"
#include "support/FixtureModes.h"

#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace ZLGWeb;

TEST(WebFormParse, LinesAndKeys)
{
    struct Case {
        const char* text;
        const char* user;
        const char* sender;
        const char* subject;
        const char* message;
    } cases[] = {
        {"USER=Alice\r\nSUBJECT=bob\r\nFRM=Desk\r\nMSG=Hello\r\n", "alice", "Desk", "bob", "Hello\r\n"},
        // The first line of a key counts; a subject inside the message
        // counts when no earlier one stands, and stays in the message.
        {"user=a\r\nuser=b\r\nmsg=x\r\nsubject=s\r\n", "a", "", "s", "x\r\nsubject=s\r\n"},
        // A key behind a blank is no key; blanks around values go.
        {" user=a\r\nuser=  b  \r\nfrm=  f \r\nmsg=  m  \r\n  two  \r\n", "b", "f", "", "m\r\n  two  \r\n"},
        // An empty msg= value still gives a message of one line break.
        {"user=a\r\nmsg=\r\n", "a", "", "", "\r\n"},
        // LF alone cuts nothing: the whole text is the user's line.
        {"user=a\nmsg=b\n", "a\nmsg=b\n", "", "", ""},
        // Lone CR inside a line stays; a missing closing CR LF is no matter.
        {"user=a\r\nmsg=one\rtwo", "a", "", "", "one\rtwo\r\n"},
        {"# header\r\n\r\nfrm=x\r\n", "", "x", "", ""},
    };
    for (const Case& c : cases) {
        WebFormMessage m;
        ParseWebLines(SplitWebLines(QString::fromUtf8(c.text)), m);
        EXPECT_EQ(m.user, QLatin1String(c.user)) << c.text;
        EXPECT_EQ(m.sender, QLatin1String(c.sender)) << c.text;
        EXPECT_EQ(m.subjectList, QLatin1String(c.subject)) << c.text;
        EXPECT_EQ(m.message, QLatin1String(c.message)) << c.text;
    }
    WebFormMessage m;
    ParseWebLines(SplitWebLines(QStringLiteral("user=") + QString(50, QLatin1Char('U')) + QStringLiteral("\r\nfrm=") +
                                QString(90, QLatin1Char('f')) + QStringLiteral("\r\nmsg=") + QString(20000, QLatin1Char('m'))),
                  m);
    EXPECT_EQ(m.user, QString(40, QLatin1Char('u')));
    EXPECT_EQ(m.sender.size(), 80);
    EXPECT_EQ(m.message.size(), 16000);
    // The cuts count characters: an emoji across the 80th of the sender and
    // the 16,000th of the text is kept whole.
    const QString fire = QString::fromUtf8("\xf0\x9f\x94\xa5");
    ParseWebLines(SplitWebLines(QStringLiteral("user=u\r\nfrm=") + QString(79, QLatin1Char('f')) + fire +
                                QStringLiteral("g\r\nmsg=") + QString(15997, QLatin1Char('m')) + fire +
                                QStringLiteral("tail")),
                  m);
    EXPECT_EQ(m.sender, QString(79, QLatin1Char('f')) + fire);
    EXPECT_EQ(m.message, QString(15997, QLatin1Char('m')) + fire + QStringLiteral("ta"));
}

class WebReaderTest : public WebTest {};

TEST_P(WebReaderTest, PlainFormIsQueuedAndDeleted)
{
    addUser({QStringLiteral("alice")});
    const QString f = dropForm(QStringLiteral("1.msg"), form4("Alice", "", "Front desk", "Server down\xc3\xa9"));
    EXPECT_TRUE(pass());
    const QList<WebRow> r = rows();
    ASSERT_EQ(r.size(), 1);
    EXPECT_EQ(r[0]["user"], QStringLiteral("alice"));
    EXPECT_EQ(r[0]["pin"], QString());
    EXPECT_EQ(r[0]["message"], QStringLiteral("Server down\u00e9\r\n"));
    EXPECT_EQ(r[0]["frm"], QStringLiteral("Front desk"));
    EXPECT_EQ(r[0]["station"], QStringLiteral("4"));
    EXPECT_EQ(r[0]["creator_name"], QStringLiteral("ZovEra"));
    EXPECT_EQ(r[0]["creator_machine"], QStringLiteral("testhost"));
    EXPECT_EQ(r[0]["original_recipient"], QStringLiteral("alice"));
    EXPECT_EQ(r[0]["last_recipient"], QStringLiteral("alice"));
    const QDateTime req = QDateTime::fromString(r[0]["date_time_requested"], QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    const QDateTime last = QDateTime::fromString(r[0]["last_try"], QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    EXPECT_EQ(last.secsTo(req), 61);
    EXPECT_FALSE(QFile::exists(f));
    const QString l = log();
    EXPECT_TRUE(l.contains(QStringLiteral("Message accepted. Recipient: alice Sender: Front desk")));
    EXPECT_TRUE(l.contains(QStringLiteral("Completed working on message: 1.msg")));
    EXPECT_FALSE(pass());
}

// A file whose recipient is in UTF-8 and whose sender and text are in
// Windows-1252 (as a formdock before files were written in UTF-8 left a
// form a browser posted from a page it misread): each field reads as it came.
TEST_P(WebReaderTest, FieldsInDifferentCodePagesReadAsTheyCame)
{
    addUser({QString::fromUtf8("łukasz")});
    dropForm(QStringLiteral("1.msg"), "# HTTP_REFERER=http://h/\xc5\x82ukasz/\r\n\r\n" +
                                          form4("\xc5\x82ukasz", "", "P\xe9ter", "Gr\xfc\xdf" "e \x96 Pumpe\r\n2"));
    EXPECT_TRUE(pass());
    const QList<WebRow> r = rows();
    ASSERT_EQ(r.size(), 1) << log().toStdString();
    EXPECT_EQ(r[0]["user"], QString::fromUtf8("łukasz"));
    EXPECT_EQ(r[0]["frm"], QString::fromUtf8("Péter"));
    EXPECT_EQ(r[0]["message"], QString::fromUtf8("Grüße – Pumpe\r\n2\r\n"));
}

TEST_P(WebReaderTest, WholeFileRejectionsKeepABadCopyAndSendANotice)
{
    addUser({QStringLiteral("alice")});
    addUser({QStringLiteral("noweb"), false});
    failureNotices();
    struct Case {
        QByteArray content;
        const char* reason;
        const char* shown;
    } cases[] = {
        {"# x\r\n\r\nFRM=me\r\nMSG=hi\r\n", "No user field in web data", ""},
        {"USER=alice\nMSG=hi\n", "No message field in web data", "alice<10>msg=hi<10>"},
        {form4("ghost", "", "me", "hi"), "Recipient record not found or web service not enabled for recipient.", "ghost"},
        {form4("noweb", "", "me", "hi"), "Web Service not enabled for Recipient", "noweb"},
    };
    int n = 0;
    for (const Case& c : cases) {
        QDir(path(QStringLiteral("Logs/badmsg"))).removeRecursively();
        FixtureModes::Folder(path(QStringLiteral("Logs/badmsg")));
        QFile::remove(path(QStringLiteral("Logs/ZLGWeb.log")));
        QDir(path(QStringLiteral("Database/MailOut"))).removeRecursively();
        const QString f = dropForm(QStringLiteral("%1.msg").arg(++n), c.content);
        EXPECT_TRUE(pass());
        EXPECT_TRUE(rows().isEmpty()) << c.reason;
        EXPECT_FALSE(QFile::exists(f)) << c.reason;
        const QStringList bad = filesIn(QStringLiteral("Logs/badmsg"));
        ASSERT_EQ(bad.size(), 1) << c.reason;
        EXPECT_TRUE(bad[0].endsWith(QStringLiteral(".web")));
        EXPECT_EQ(readFile(path(QStringLiteral("Logs/badmsg/") + bad[0])), c.content);
        const QString l = log();
        EXPECT_TRUE(l.contains(QLatin1String(c.reason))) << l.toStdString();
        EXPECT_TRUE(l.contains(QStringLiteral("Message rejected. Recipient: ") + QString::fromUtf8(c.shown) +
                               QStringLiteral(" Sender: ")))
            << l.toStdString();
        const QStringList notices = mailOut();
        ASSERT_EQ(notices.size(), 1) << c.reason;
        EXPECT_TRUE(notices[0].contains(QLatin1String(c.reason)));
    }
    // Without the bad folder the rejection still completes.
    QDir(path(QStringLiteral("Logs/badmsg"))).removeRecursively();
    const QString f = dropForm(QStringLiteral("9.msg"), form4("ghost", "", "me", "hi"));
    EXPECT_TRUE(pass());
    EXPECT_FALSE(QFile::exists(f));
    EXPECT_TRUE(log().contains(QStringLiteral("Unable to copy web file to bad folder.")));
}

TEST_P(WebReaderTest, HundredFilesAPassOldestFirst)
{
    addUser({QStringLiteral("alice")});
    const QDateTime base = QDateTime::currentDateTime().addSecs(-1000);
    for (int i = 0; i < 150; ++i) {
        const QString f = dropForm(QStringLiteral("%1.msg").arg(i, 3, 10, QLatin1Char('0')),
                                   form4("alice", "", "me", QByteArray::number(i)));
        // Named in one order, written in the reverse one.
        QFile file(f);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        file.setFileTime(base.addSecs(150 - i), QFileDevice::FileModificationTime);
    }
    EXPECT_TRUE(pass());
    EXPECT_EQ(rows().size(), 100);
    EXPECT_EQ(filesIn(QStringLiteral("Cgi")).size(), 50);
    // The hundred listed are the first by name, taken oldest first.
    EXPECT_EQ(rows().first()["message"], QStringLiteral("99\r\n"));
    EXPECT_EQ(rows().last()["message"], QStringLiteral("0\r\n"));
    EXPECT_TRUE(pass());
    EXPECT_EQ(rows().size(), 150);
    EXPECT_TRUE(filesIn(QStringLiteral("Cgi")).isEmpty());
}

TEST_P(WebReaderTest, PassStopsAfterTenSecondsAndAtMidnight)
{
    addUser({QStringLiteral("alice")});
    for (int i = 0; i < 3; ++i)
        dropForm(QStringLiteral("%1.msg").arg(i), form4("alice", "", "me", "x"));
    QDateTime t = QDateTime(QDate(2026, 1, 1), QTime(12, 0, 0));
    state->clock = [&] {
        const QDateTime now = t;
        t = t.addSecs(4);
        return now;
    };
    EXPECT_TRUE(pass());
    EXPECT_EQ(rows().size(), 2);
    t = QDateTime(QDate(2026, 1, 1), QTime(23, 59, 58));
    EXPECT_TRUE(pass());
    EXPECT_EQ(rows().size(), 2);
    EXPECT_EQ(filesIn(QStringLiteral("Cgi")).size(), 1);
}

TEST_P(WebReaderTest, UnreadableFileGoesToTheBadFolderFirst)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "root reads every file";
    addUser({QStringLiteral("alice")});
    const QString f = dropForm(QStringLiteral("1.msg"), form4("alice", "", "me", "x"));
    ::chmod(QFile::encodeName(f).constData(), 0);
    EXPECT_TRUE(pass());
    EXPECT_TRUE(log().contains(QStringLiteral("Unable to read web file: ") + f));
    // Kept as a bad copy before it went.
    EXPECT_FALSE(QFile::exists(f));
    EXPECT_EQ(filesIn(QStringLiteral("Logs/badmsg")).size(), 1);
}

TEST_P(WebReaderTest, UndeletableFileIsQueuedOnce)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "root deletes in a read-only folder";
    addUser({QStringLiteral("alice")});
    dropForm(QStringLiteral("1.msg"), form4("alice", "", "me", "x"));
    ::chmod(QFile::encodeName(state->CgiFolder).constData(), 0500);
    EXPECT_TRUE(pass());
    EXPECT_FALSE(pass());
    ::chmod(QFile::encodeName(state->CgiFolder).constData(), 0700);
    EXPECT_EQ(rows().size(), 1);
    EXPECT_TRUE(log().contains(QStringLiteral("Error: Unable to delete web file")));
}

// Form files queued but not removable are never taken again; more of them
// than a pass takes, first by name, keep no new form out of the first pass.
TEST_P(WebReaderTest, UndeletableFilesTakeNoPlaceFromANewForm)
{
    addUser({QStringLiteral("alice")});
    for (int i = 0; i < 120; ++i)
        state->undeletable.Remember(
            QFileInfo(dropForm(QStringLiteral("a%1.msg").arg(i, 3, 10, QLatin1Char('0')), form4("alice", "", "me", "old"))));
    dropForm(QStringLiteral("z.msg"), form4("alice", "", "me", "new"));
    EXPECT_TRUE(pass());
    EXPECT_EQ(column("message"), QStringList{QStringLiteral("new\r\n")});
    EXPECT_FALSE(QFile::exists(state->CgiFolder + QStringLiteral("z.msg")));
    EXPECT_FALSE(pass());
    EXPECT_EQ(rows().size(), 1);
}

TEST_P(WebReaderTest, MissingFolderIsReportedOnTheFirstCheckOnly)
{
    state->CgiFolder = path(QStringLiteral("nowhere/"));
    EXPECT_FALSE(pass());
    state->FirstCheck = false;
    EXPECT_FALSE(pass());
    EXPECT_EQ(log().count(QStringLiteral("Unable to access folder: ") + state->CgiFolder), 1);
}

ZL_DB_ENGINES(WebReaderTest);

}  // namespace
