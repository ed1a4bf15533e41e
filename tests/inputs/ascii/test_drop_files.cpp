// The drop-file pass on both engines: 100 files a pass, oldest first, equal
// times in name order, the 10-second budget and midnight (injected clock),
// hidden files, the pre-processing batch files and their time limit, a
// missing process/ or polled folder, the source names, the logged cut of a
// long message by characters, and symbolic links left alone.
#include "AsciiTest.h"
#include "support/StoredText.h"
#include "support/Wait.h"

#include "shared/process/mdlZLCommonFilterProgram.h"
#include "shared/process/mdlZLCommonProcess.h"


#include <csignal>

#include <sys/stat.h>

namespace {

class DropPassTest : public AsciiTest {
protected:
    void SetUp() override
    {
        AsciiTest::SetUp();
        addCast();
        state->clock = [this] { return clockNow; };
    }
    void dropAt(const QString& name, const QByteArray& content, const QDateTime& mtime)
    {
        writeDrop(name, content);
        QFile f(path("P/" + name));
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(mtime, QFileDevice::FileModificationTime));
    }
    QDateTime clockNow = QDateTime(QDate(2026, 5, 4), QTime(12, 0, 0));
};

TEST_P(DropPassTest, HundredFilesAPassOldestFirst)
{
    const QDateTime base = QDateTime::currentDateTime().addSecs(-10000);
    // f000 is the newest: name order and age order are opposite.
    for (int i = 0; i < 150; ++i)
        dropAt(QStringLiteral("f%1.asc").arg(i, 3, 10, QLatin1Char('0')),
               QStringLiteral("john\r\nops\r\n%1").arg(i, 3, 10, QLatin1Char('0')).toUtf8(), base.addSecs(150 - i));
    ASSERT_TRUE(RizEdavi::check_for_messages(*state));
    QStringList expected;
    for (int i = 99; i >= 0; --i)
        expected << QStringLiteral("%1").arg(i, 3, 10, QLatin1Char('0'));
    EXPECT_EQ(column("message"), expected);
    EXPECT_EQ(filesIn("P").size(), 50);
    ASSERT_TRUE(RizEdavi::check_for_messages(*state));
    EXPECT_EQ(rows().size(), 150);
    EXPECT_EQ(column("message").value(100), "149");
    EXPECT_FALSE(RizEdavi::check_for_messages(*state));
}

TEST_P(DropPassTest, EqualTimesKeepNameOrder)
{
    const QDateTime t = QDateTime::currentDateTime().addSecs(-100);
    dropAt("b.asc", "john\r\nops\r\nb", t);
    dropAt("A.asc", "john\r\nops\r\nA", t);
    dropAt("c.asc", "john\r\nops\r\nc", t);
    ASSERT_TRUE(RizEdavi::check_for_messages(*state));
    EXPECT_EQ(column("message"), (QStringList{"A", "b", "c"}));
}

TEST_P(DropPassTest, BudgetAndMidnightEndThePass)
{
    const QDateTime t = QDateTime::currentDateTime().addSecs(-100);
    for (int i = 0; i < 5; ++i)
        dropAt(QStringLiteral("f%1.asc").arg(i), "john\r\nops\r\nx", t.addSecs(i));
    // Three seconds go by per look at the clock: files at 3, 6 and 9 s.
    state->clock = [this] {
        clockNow = clockNow.addSecs(3);
        return clockNow;
    };
    ASSERT_TRUE(RizEdavi::check_for_messages(*state));
    EXPECT_EQ(rows().size(), 3);
    EXPECT_EQ(filesIn("P").size(), 2);

    clockNow = QDateTime(QDate(2026, 5, 4), QTime(23, 59, 57));
    state->clock = [this] {
        clockNow = clockNow.addSecs(1);
        return clockNow;
    };
    ASSERT_TRUE(RizEdavi::check_for_messages(*state));
    EXPECT_EQ(rows().size(), 4);
    EXPECT_EQ(filesIn("P").size(), 1);
}

TEST_P(DropPassTest, HiddenFilesOnlyWhenUnhidden)
{
    writeDrop(".h.asc", "john\r\nops\r\nhidden");
    EXPECT_FALSE(RizEdavi::check_for_messages(*state));
    EXPECT_TRUE(rows().isEmpty());
    state->unhide_files = true;
    EXPECT_TRUE(RizEdavi::check_for_messages(*state));
    EXPECT_EQ(column("message"), QStringList{"hidden"});
    EXPECT_TRUE(filesIn("P").isEmpty());
}

// An unhidden file is its owner's to write; a link at a visible name is
// neither replaced nor followed: the file it leads to keeps its mode.
TEST_P(DropPassTest, AnUnhiddenFileIsMadeWritableAndNoLinkIsFollowed)
{
    const auto mode = [](const QString& file) {
        struct stat st {};
        return ::lstat(QFile::encodeName(file).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
    };
    writeDrop(".r.asc", "john\r\nops\r\nr");
    writeDrop(".s.asc", "john\r\nops\r\ns");
    writeFile(path("outside.txt"), "theirs");
    for (const char* f : {"P/.r.asc", "P/.s.asc", "outside.txt"})
        ASSERT_EQ(::chmod(QFile::encodeName(path(f)).constData(), 0444), 0) << f;
    ASSERT_TRUE(QFile::link(path("outside.txt"), path("P/s.asc")));

    RizEdavi::UnhideFiles(path("P/"), QStringLiteral("*.asc"));
    EXPECT_EQ(mode(path("P/r.asc")), 0644);
    EXPECT_FALSE(QFileInfo::exists(path("P/.r.asc")));
    EXPECT_EQ(mode(path("outside.txt")), 0444);
    EXPECT_EQ(mode(path("P/.s.asc")), 0444);
}

TEST_P(DropPassTest, VisiblePreprocessingWinsAndMayRewrite)
{
    writeFile(path("P/preprocv.bat"), "echo v >> \"$(dirname \"$1\")/marker\"\nprintf 'mary\\r\\nops\\r\\nrewritten' > \"$1\"\n");
    writeFile(path("P/preproc.bat"), "echo h >> \"$(dirname \"$1\")/marker\"\n");
    writeDrop("in.asc", "john\r\nops\r\nx");
    ASSERT_TRUE(RizEdavi::check_for_messages(*state));
    EXPECT_EQ(readFile(path("P/marker")), "v\n");
    EXPECT_EQ(column("user"), QStringList{"mary"});
    EXPECT_EQ(column("message"), QStringList{"rewritten"});
    EXPECT_TRUE(log().contains("Pre-processing file (visible): " + path("P/in.asc")));
}

// A pre-processing batch file its group may change never runs: the drop
// files stay as they are, unread, until the batch file is mended, and the
// refusal is said once a run, however many files wait and passes go by.
TEST_P(DropPassTest, RefusedPreprocessingLeavesTheFileInPlace)
{
    const QString batch = path("P/preproc.bat");
    writeFile(batch, "printf 'mary\\r\\nops\\r\\nrewritten' > \"$1\"\n");
    QFile::setPermissions(batch, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                                     QFileDevice::WriteGroup);
    writeDrop("in.asc", "john\r\nops\r\nx");
    writeDrop("in2.asc", "john\r\nops\r\ny");
    for (int pass = 0; pass < 3; ++pass)
        RizEdavi::check_for_messages(*state);
    EXPECT_TRUE(rows().isEmpty());
    EXPECT_EQ(readFile(path("P/in.asc")), "john\r\nops\r\nx");
    EXPECT_EQ(readFile(path("P/in2.asc")), "john\r\nops\r\ny");
    EXPECT_EQ(log().count(" - not used: " + batch), 1) << log().toStdString();

    QFile::setPermissions(batch, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    ASSERT_TRUE(RizEdavi::check_for_messages(*state));
    EXPECT_EQ(column("message"), (QStringList{"rewritten", "rewritten"}));
    EXPECT_FALSE(QFileInfo::exists(path("P/in.asc")));
    EXPECT_FALSE(QFileInfo::exists(path("P/in2.asc")));
}

TEST_P(DropPassTest, HangingPreprocessingIsEndedAtItsLimit)
{
    mdlZLCommon::BatchTimeLimitSeconds() = 1;
    writeFile(path("P/preproc.bat"), "sleep 30 &\necho $! > \"$(dirname \"$1\")/child\"\nwait\n");
    writeDrop("in.asc", "john\r\nops\r\nx");
    ASSERT_TRUE(RizEdavi::check_for_messages(*state));
    EXPECT_EQ(column("user"), QStringList{"john"});
    // What the batch started ends with it (gone, or a zombie left to be reaped).
    const int child = readFile(path("P/child")).trimmed().toInt();
    ASSERT_GT(child, 0);
    const auto alive = [&] {
        const QByteArray stat = readFile(QStringLiteral("/proc/%1/stat").arg(child));
        return ::kill(child, 0) == 0 && !stat.mid(stat.lastIndexOf(')') + 2, 1).contains('Z');
    };
    waitFor([&] { return !alive(); }, 10000);
    EXPECT_FALSE(alive()) << "the batch's child " << child << " outlived it";
}

TEST_P(DropPassTest, MissingProcessFolderStillQueues)
{
    QDir(path("P/process")).removeRecursively();
    writeDrop("in.asc", "john\r\nops\r\nx");
    ASSERT_TRUE(RizEdavi::check_for_messages(*state));
    EXPECT_EQ(column("user"), QStringList{"john"});
    EXPECT_FALSE(QFile::exists(path("P/in.asc")));
    EXPECT_TRUE(log().contains("Unable to copy ascii file to process folder"));
}

TEST_P(DropPassTest, MissingPolledFolderLoggedInTheFirstPassOnly)
{
    state->rizedavi_path = path("nowhere/");
    EXPECT_FALSE(RizEdavi::check_for_messages(*state));
    state->first_input_pass = false;
    EXPECT_FALSE(RizEdavi::check_for_messages(*state));
    EXPECT_EQ(log().count("Unable to access folder: " + path("nowhere/")), 1);
}

TEST_P(DropPassTest, SourceNameRepeatsAfterAThousand)
{
    mdlZLCommon::SetSequenceForTest(1056);
    writeDrop("x.asc", "john\r\nops\r\nx");
    ASSERT_TRUE(RizEdavi::check_for_messages(*state));
    EXPECT_EQ(column("ascii_file"), QStringList{"x.57"});
    EXPECT_TRUE(QFile::exists(path("P/process/x.57")));
}

TEST_P(DropPassTest, OtherNamesAndSubfoldersAreNotRead)
{
    writeDrop("in.tmp", "john\r\nops\r\nx");
    writeDrop("process/sub.asc", "john\r\nops\r\nx");
    writeDrop("UPPER.ASC", "john\r\nops\r\nupper");
    ASSERT_TRUE(RizEdavi::check_for_messages(*state));
    EXPECT_EQ(column("message"), QStringList{"upper"});
    EXPECT_TRUE(QFile::exists(path("P/in.tmp")));
}

TEST_P(DropPassTest, LongMessageIsCutAndTheCutLogged)
{
    writeDrop("long.asc", "john\r\nops\r\n" + QByteArray(20000, 'x'));
    writeDrop("short.asc", "mary\r\nops\r\n" + QByteArray(16000, 'y'));
    ASSERT_TRUE(RizEdavi::check_for_messages(*state));
    QStringList lengths;
    for (const QString& m : column("message"))
        lengths << QString::number(m.size());
    EXPECT_EQ(lengths, (QStringList{"16000", "16000"}));
    EXPECT_EQ(log().count("Message cut to 16000 characters (it had 20000)"), 1) << log().toStdString();
    EXPECT_EQ(log().count("Message cut to"), 1);
}

// The cut counts characters: a character pair (an emoji) across the
// 16,000th is kept whole or not at all, and the stored text is UTF-8 on
// both engines, as another reader of the file sees it.
TEST_P(DropPassTest, TheCutCountsCharactersAndKeepsPairsWhole)
{
    const QByteArray fire("\xf0\x9f\x94\xa5");
    writeDrop("across.asc", "john\r\nops\r\n" + QByteArray(15999, 'x') + fire + "tail");
    writeDrop("pairs.asc", "mary\r\nops\r\n" + fire.repeated(16001));
    ASSERT_TRUE(RizEdavi::check_for_messages(*state));
    const QList<QByteArray> stored = StoredBytes(raw(), pg() ? QString() : dbDir() + "zephlink.mdb", "messages",
                                                 "message", "user");
    EXPECT_EQ(stored, (QList<QByteArray>{QByteArray(15999, 'x') + fire, fire.repeated(16000)}));
    EXPECT_EQ(log().count("Message cut to 16000 characters (it had 16004)"), 1) << log().toStdString();
    EXPECT_EQ(log().count("Message cut to 16000 characters (it had 16001)"), 1);
}

TEST_P(DropPassTest, SymbolicLinksAreLeftAlone)
{
    const QString outside = path("outside.txt");
    writeFile(outside, "john\r\nops\r\nsecret outside");
    ASSERT_TRUE(QFile::setPermissions(outside, QFileDevice::ReadOwner));
    ASSERT_TRUE(QFile::link(outside, path("P/x.asc")));
    ASSERT_TRUE(QFile::link(path("missing.txt"), path("P/dangling.asc")));
    ASSERT_TRUE(QFile::link(outside, path("P/.hidden.asc")));
    state->unhide_files = true;
    writeDrop("real.asc", "mary\r\nops\r\nreal");
    ASSERT_TRUE(RizEdavi::check_for_messages(*state));
    RizEdavi::check_for_messages(*state);
    EXPECT_EQ(column("message"), QStringList{"real"});
    for (const char* link : {"P/x.asc", "P/dangling.asc", "P/.hidden.asc"})
        EXPECT_TRUE(QFileInfo(path(link)).isSymLink()) << link;
    EXPECT_TRUE(filesIn("P/bad").isEmpty());
    EXPECT_EQ(filesIn("P/process").size(), 1);
    // Owner, group and other bits (the "user" bits are what root may do).
    EXPECT_EQ(int(QFile::permissions(outside)) & 0x7077, int(QFileDevice::ReadOwner));
    const QString l = log();
    for (const char* link : {"P/x.asc", "P/dangling.asc"})
        EXPECT_EQ(l.count("Symbolic link left alone: " + path(link)), 1) << l.toStdString();
    EXPECT_FALSE(l.contains("secret outside"));
}

ZL_DB_ENGINES(DropPassTest);

}  // namespace
