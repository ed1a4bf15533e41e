// The mail interface's outside filters on both engines: the raw filter as
// the filter program (a zlfilter script that edits the mail file) and as the
// stub libzlfilter.so ("~~~UNCHANGED~~~" keeps the mail, the library is told
// the mail file's path), the interface filter's result split into mailbox,
// sender, subject and body (no delimiter, one line only, deleted), the
// debug file's " /append", and the time limit.
#include "MailTest.h"

#include "inputs/FilterProgram.h"
#include "shared/db/mdlDatabaseTemplates.h"
#include "shared/process/mdlZLCommonFilterProgram.h"

#include <sys/stat.h>

namespace {

// The fixture feeds one fixed mail through the pass under changing filter settings, so a different
// queue row or log line comes from the filter alone. A test first chooses the program or the
// library through Prog_Dir, then calls settings() to put a filter into state->MailSettings, then
// run() to drop the mail and make one pass. settings() and run() may be repeated within a test:
// run() clears the queue and the log, but not MailOut, Logs/badmsg or tmp/, so checks on those
// cover every run so far.
class MailFilterTest : public MailTest {
protected:
    void SetUp() override
    {
        MailTest::SetUp();
        addJsmith();
        prog = path(QStringLiteral("prog/"));
        // Each of these files holds the same "x", so only its name can tell one mode from another.
        // The mode "missing" used below is left out on purpose: its case needs a filter file that
        // does not exist.
        for (const char* m : {"upper", "delete", "empty", "oneline", "nodelim", "slow", "unchanged", "echo", "plantother",
                              "plantgroup", "plantlink", "plantfifo", "plantsecond"})
            writeFile(prog + QLatin1String(m) + QStringLiteral(".flt"), "x");
    }
    void TearDown() override
    {
        // The limit is reached through a reference and outlives the fixture. Without this line the
        // one second set by the time limit test would also hold for later tests in the same
        // process.
        mdlZLCommon::FilterTimeLimitSeconds() = 60;
        MailTest::TearDown();
    }
    void useProgram()
    {
        writeFilterProgram(prog, kFilterScript);
        ctx().Prog_Dir = prog;
    }
    // Only Prog_Dir moves to the binaries' folder; the .flt files stay under prog, which is why
    // library tests still build their filter paths from it.
    void useLibrary() { ctx().Prog_Dir = binDir() + QStringLiteral("/"); }
    void settings(const QString& text)
    {
        // The text takes the whole way through the database, saved as a template, loaded and
        // merged, rather than being set in the struct directly. The three sets start from the
        // defaults on each call, and MailSettings is replaced as a whole at the end.
        mdlDatabase::SaveTemplate(10, QStringLiteral("roverid"), text, QString(), QString(), *db);
        TemplateSettings pass, iface, global;
        mdlDatabase::DefaultTemplateSettings(pass);
        mdlDatabase::DefaultTemplateSettings(iface);
        mdlDatabase::DefaultTemplateSettings(global);
        mdlDatabase::LoadInterfaceAndGlobalTemplates(2, *db, iface, global);
        mdlDatabase::MergeTemplateSettings(pass, iface);
        mdlDatabase::MergeTemplateSettings(pass, global);
        state->MailSettings = pass;
    }
    void run()
    {
        // Queue and log are emptied before the mail is dropped, so that a row or a log line from
        // the run before cannot satisfy this run's checks.
        db->Execute(QStringLiteral("DELETE FROM \"messages\""));
        QFile::remove(path(QStringLiteral("Logs/ZLGMail.log")));
        // The counter gives each run of a test a new file name, $1, $2 and so on. Unfiltered, this
        // mail becomes the page "hello:world", the subject and the body joined by a colon.
        dropMail(QStringLiteral("ops-desk$example.com$%1.msg").arg(++n),
                 smtpMail("a@remote.example", "From: a@remote.example\r\nSubject: hello\r\n\r\nworld"));
        // A failed assertion here leaves only run(); the calling test goes on to its own checks.
        ASSERT_TRUE(pass());
    }
    // Ends in a slash, since file names are appended to it directly.
    QString prog;
    int n = 0;
};

TEST_P(MailFilterTest, RawFilterProgramEditsTheMailFile)
{
    useProgram();
    // A filter that empties the mail file counts as one that deleted it: both give the same log
    // line and no page. A filter file that cannot be found is only logged, and the mail is paged
    // as it came.
    struct Case {
        const char* mode;
        QStringList messages;
        const char* logLine;
    } cases[] = {
        {"upper", {QStringLiteral("HELLO:WORLD")}, "Applying raw interface filter: "},
        {"delete", {}, "Message aborted - the filter has deleted the original message"},
        {"empty", {}, "Message aborted - the filter has deleted the original message"},
        {"missing", {QStringLiteral("hello:world")}, " not found"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        settings(QStringLiteral("RawInterfaceFilter = %1%2.flt\r\nUseFilterDll = False\r\n").arg(prog, QLatin1String(c.mode)));
        run();
        EXPECT_EQ(column(QStringLiteral("message")), c.messages) << log().toStdString();
        EXPECT_TRUE(log().contains(QLatin1String(c.logLine))) << log().toStdString();
        // A deleted message leaves no mail file and no notice.
        EXPECT_TRUE(QDir(state->MailInDir).entryList({QStringLiteral("*.msg")}, QDir::Files).isEmpty());
    }
    // Neither folder is cleared between the cases, so these two checks after the loop cover all
    // four runs.
    EXPECT_TRUE(mailOut().isEmpty());
    EXPECT_TRUE(filesIn(QStringLiteral("Logs/badmsg")).isEmpty());
}

TEST_P(MailFilterTest, InterfaceFilterResultIsSplitAgain)
{
    useProgram();
    // For "upper" the text comes back in capitals while the log still names the recipient and
    // sender in small letters. A result with no delimiter or with one line only yields no text to
    // page, and the log gives a different reason than for a deleted result.
    struct Case {
        const char* mode;
        QStringList messages;
        const char* logLine;
    } cases[] = {
        {"upper", {QStringLiteral("HELLO:WORLD")}, "Message accepted. Recipient: jsmith Sender: a@remote.example"},
        {"nodelim", {}, "Unable to read any text from message"},
        {"oneline", {}, "Unable to read any text from message"},
        {"delete", {}, "Message aborted - the filter has deleted the original message"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        // Both %1 are replaced by prog in the one arg() call. The " /Append" after the file name
        // is an option, not part of the name: the arguments checked below show the bare path and
        // debugappend=true apart.
        settings(QStringLiteral("InterfaceFilter = %1%2.flt\r\nInterfaceFilterDebugFile = %1dbg.txt /Append\r\n"
                                "UseFilterDll = False\r\n")
                     .arg(prog, QLatin1String(c.mode)));
        run();
        EXPECT_EQ(column(QStringLiteral("message")), c.messages) << log().toStdString();
        EXPECT_TRUE(log().contains(QLatin1String(c.logLine))) << log().toStdString();
    }
    // The four lines are the arguments of one call, not of the four runs added up. The last one
    // names the exchange file, which lies in tmp/ and must be gone after the runs.
    const QStringList args = QString::fromUtf8(readFile(prog + QStringLiteral("args.txt"))).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(args.size(), 4);
    EXPECT_EQ(args[1], QStringLiteral("debugfile=") + prog + QStringLiteral("dbg.txt"));
    EXPECT_EQ(args[2], QStringLiteral("debugappend=true"));
    EXPECT_TRUE(args[3].startsWith(path(QStringLiteral("tmp/"))));
    EXPECT_TRUE(filesIn(QStringLiteral("tmp")).isEmpty());
}

// What the filter program leaves at the exchange file's name is believed
// only as a file of the family's own, read back inside tmp/: anything else
// (another account's file, one the group may write, a link, a FIFO, a second
// name) fails the filter with its line, and the mail goes on unfiltered. The
// raw filter's edit of the mail file is held to the same rule: a mail file
// it leaves as another's stays in MailIn, neither paged nor deleted.
TEST_P(MailFilterTest, WhatTheFilterLeavesIsTakenOnlyAsTheFamilysOwn)
{
    useProgram();
    // Both loops below use this table, first for the interface filter and then for the raw one.
    // The second text is the reason as it stands inside the log line "File ... - passed over:
    // ...". In this test the name hides the fixture's rows().
    const struct {
        const char* mode;
        const char* why;
    } rows[] = {
        {"plantother", "is not owned by root or the service"}, {"plantgroup", "is writable by its group"},
        {"plantlink", "is a link"},                           {"plantfifo", "is no regular file"},
        {"plantsecond", "has more than one name"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.mode);
        settings(QStringLiteral("InterfaceFilter = %1%2.flt\r\nUseFilterDll = False\r\n").arg(prog, QLatin1String(r.mode)));
        run();
        EXPECT_EQ(column(QStringLiteral("message")), QStringList{QStringLiteral("hello:world")}) << log().toStdString();
        const QString l = log();
        EXPECT_TRUE(l.contains(QStringLiteral("File %1 - passed over: %2").arg(QLatin1String(r.why), path(QStringLiteral("tmp/")))))
            << l.toStdString();
        EXPECT_TRUE(l.contains(QStringLiteral("Unable to apply Interface Filter: Unable to read the exchange file")));
        EXPECT_TRUE(filesIn(QStringLiteral("tmp")).isEmpty());
        // Removed after each row so that a file left under this name by one mode is not met by the
        // next; where there is none, the call merely returns false.
        QFile::remove(prog + QStringLiteral("second.txt"));
    }
    for (const auto& r : rows) {
        SCOPED_TRACE((QStringLiteral("raw ") + QLatin1String(r.mode)).toStdString());
        settings(QStringLiteral("RawInterfaceFilter = %1%2.flt\r\nUseFilterDll = False\r\n").arg(prog, QLatin1String(r.mode)));
        // run() does not serve here: the mail needs a name of its own for the log line and the
        // lstat below, and the same file has to go through two passes.
        db->Execute(QStringLiteral("DELETE FROM \"messages\""));
        QFile::remove(path(QStringLiteral("Logs/ZLGMail.log")));
        const QString name = QStringLiteral("ops-desk$example.com$raw-%1.msg").arg(QLatin1String(r.mode));
        dropMail(name, smtpMail("a@remote.example", "From: a@remote.example\r\nSubject: hello\r\n\r\nworld"));
        pass();
        // The second pass meets the same file still in MailIn. The count of 1 below means that its
        // line is logged once, not again with each pass.
        pass();
        EXPECT_TRUE(column(QStringLiteral("message")).isEmpty());
        const QString line = QStringLiteral("File %1 - passed over: %2").arg(QLatin1String(r.why), state->MailInDir + name);
        EXPECT_EQ(log().count(line), 1) << log().toStdString();
        // lstat asks about the name itself, so the link of "plantlink" counts as present wherever
        // it points, and the FIFO is not opened.
        struct stat st {};
        EXPECT_EQ(::lstat(QFile::encodeName(state->MailInDir + name).constData(), &st), 0);
        EXPECT_TRUE(filesIn(QStringLiteral("Logs/badmsg")).isEmpty());
        // Left in MailIn, this row's file would be there again for the next row's passes.
        QFile::remove(state->MailInDir + name);
        QFile::remove(prog + QStringLiteral("second.txt"));
    }
}

TEST_P(MailFilterTest, FilterProgramTimeLimitLetsTheMailGoOnUnfiltered)
{
    useProgram();
    // One second keeps the test short; TearDown puts the limit back to 60. A filter that runs out
    // of time costs the filtering, not the mail, and the raw filter's failure is logged with the
    // words "Interface Filter" too.
    mdlZLCommon::FilterTimeLimitSeconds() = 1;
    settings(QStringLiteral("RawInterfaceFilter = %1slow.flt\r\nUseFilterDll = False\r\n").arg(prog));
    run();
    EXPECT_EQ(column(QStringLiteral("message")), QStringList{QStringLiteral("hello:world")});
    EXPECT_TRUE(log().contains(QStringLiteral("Unable to apply Interface Filter: ")));
}

TEST_P(MailFilterTest, FilterLibrary)
{
    useLibrary();
    settings(QStringLiteral("RawInterfaceFilter = %1unchanged.flt\r\nUseFilterDll = True\r\n").arg(prog));
    run();
    EXPECT_EQ(column(QStringLiteral("message")), QStringList{QStringLiteral("hello:world")});
    settings(QStringLiteral("RawInterfaceFilter = %1upper.flt\r\nUseFilterDll = True\r\n").arg(prog));
    run();
    EXPECT_EQ(column(QStringLiteral("message")), QStringList{QStringLiteral("HELLO:WORLD")});
    settings(QStringLiteral("InterfaceFilter = %1delete.flt\r\nUseFilterDll = True\r\n").arg(prog));
    run();
    EXPECT_TRUE(rows().isEmpty());
    EXPECT_TRUE(QDir(state->MailInDir).entryList({QStringLiteral("*.msg")}, QDir::Files).isEmpty());
    // The raw filter's library is told the mail file, with the mail's text.
    settings(QStringLiteral("RawInterfaceFilter = %1echo.flt\r\nRawInterfaceFilterDebugFile = %1echo.txt\r\n"
                            "UseFilterDll = True\r\n")
                 .arg(prog));
    run();
    const QString echo = QString::fromUtf8(readFile(prog + QStringLiteral("echo.txt")));
    // The 4 is run()'s counter: this is the fourth run of the test. A run added or taken away
    // above changes the expected name.
    EXPECT_TRUE(echo.contains(QStringLiteral("exchange=") + state->MailInDir + QStringLiteral("ops-desk$example.com$4.msg")))
        << echo.toStdString();
    EXPECT_TRUE(echo.contains(QStringLiteral("Subject: hello"))) << echo.toStdString();
}

ZL_DB_ENGINES(MailFilterTest);

}  // namespace
