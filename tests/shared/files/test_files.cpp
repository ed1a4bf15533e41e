#include "support/FixtureModes.h"
#include "support/Wait.h"
#include "support/ZlTest.h"

#include "shared/process/ProcessContext.h"
#include "shared/log/ZlError.h"
#include "shared/files/mdlZLCommonFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <sys/stat.h>

using namespace mdlZLCommon;

class FilesTest : public ZlTest {
protected:
    int pauses = 0;
    void SetUp() override
    {
        ZlTest::SetUp();
        ctx().pauseHook = [this](double) { ++pauses; };
    }
    QString p(const QString& rel) const { return path(rel); }
};

TEST_F(FilesTest, ExistenceTests)
{
    writeFile(p("a.txt"), "x");
    FixtureModes::Folder(p("dir"));
    struct Row { QString path; bool file; bool dir; };
    const Row rows[] = {
        {p("a.txt"), true, false},
        {p("dir"), false, true},
        {p("dir/"), false, true},
        {p("missing"), false, false},
        {QString(), false, false},
        {p("a.txt/inside"), false, false},  // a file in place of a folder
        {p(QString(5000, QLatin1Char('n'))), false, false},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(isfile(r.path), r.file) << r.path.left(80).toStdString();
        EXPECT_EQ(isdir(r.path), r.dir) << r.path.left(80).toStdString();
    }
}

TEST_F(FilesTest, FileInUseNeverCreatesAMissingFile)
{
    EXPECT_FALSE(FileInUse(p("nothing.txt")));
    EXPECT_FALSE(QFileInfo::exists(p("nothing.txt")));
    writeFile(p("there.txt"), "x");
    EXPECT_FALSE(FileInUse(p("there.txt")));
    FixtureModes::Folder(p("folder"));
    EXPECT_TRUE(FileInUse(p("folder")));  // cannot be opened for appending
}

TEST_F(FilesTest, DeleteFileAndPatterns)
{
    writeFile(p("x/One.TMP"), "1");
    writeFile(p("x/two.tmp"), "2");
    writeFile(p("x/keep.txt"), "3");
    EXPECT_TRUE(DeleteFile(p("x/missing.txt")));
    EXPECT_TRUE(DeleteFile(p("x")));  // a folder: nothing to delete
    EXPECT_TRUE(DeleteFile(p("x/*.tmp")));  // case-blind, as the system's names were
    EXPECT_FALSE(QFileInfo::exists(p("x/One.TMP")));
    EXPECT_FALSE(QFileInfo::exists(p("x/two.tmp")));
    EXPECT_TRUE(QFileInfo::exists(p("x/keep.txt")));
    EXPECT_FALSE(DeleteFile(p("x/*.tmp")));  // matches nothing
    EXPECT_TRUE(DeleteFile(p("x/keep.txt")));
    EXPECT_FALSE(QFileInfo::exists(p("x/keep.txt")));
}

TEST_F(FilesTest, CopyReplacesTargetWholeAndLeavesNoTemporaries)
{
    writeFile(p("src.txt"), QByteArray(100000, 'a'));
    writeFile(p("out/dst.txt"), "old");
    EXPECT_TRUE(CopyFile(p("src.txt"), p("out/dst.txt")));
    EXPECT_EQ(readFile(p("out/dst.txt")), QByteArray(100000, 'a'));
    EXPECT_TRUE(QFileInfo::exists(p("src.txt")));
    EXPECT_EQ(QDir(p("out")).entryList(QDir::Files | QDir::Hidden).size(), 1);
    EXPECT_FALSE(CopyFile(p("none.txt"), p("out/dst.txt")));
}

// A target that cannot be written: every try fails and is followed by one
// pause, and the source stays where it was.
TEST_F(FilesTest, RetriesPauseAfterEachFailedTry)
{
    writeFile(p("src.txt"), "data");
    writeFile(p("blocker"), "a file in place of a folder");
    struct Row { const char* name; std::function<bool()> call; };
    const Row rows[] = {
        {"copy", [&] { return CopyFileRetry(p("src.txt"), p("blocker/t.txt"), 3, 0.5); }},
        {"move", [&] { return MoveFileRetry(p("src.txt"), p("blocker/t.txt"), 3, 0.5); }},
        {"move to missing folder", [&] { return MoveFileRetry(p("src.txt"), p("nofolder/t.txt"), 4, 0.5); }},
    };
    const int expected[] = {3, 3, 4};
    for (int i = 0; i < 3; ++i) {
        pauses = 0;
        EXPECT_FALSE(rows[i].call()) << rows[i].name;
        EXPECT_EQ(pauses, expected[i]) << rows[i].name;
        EXPECT_EQ(readFile(p("src.txt")), "data") << rows[i].name;
    }
    pauses = 0;
    EXPECT_TRUE(DeleteFileRetry(p("absent.txt"), 3, 0.5));
    EXPECT_EQ(pauses, 0);
    EXPECT_FALSE(MoveFileRetry(p("src.txt"), p("t.txt"), 0, 0.5));
    EXPECT_FALSE(MoveFileRetry(p("absent.txt"), p("t.txt"), 3, 0.5));
    EXPECT_EQ(pauses, 0);
}

TEST_F(FilesTest, MoveReplacesTargetAndCrossesFileSystems)
{
    writeFile(p("a.txt"), "new");
    writeFile(p("b.txt"), "old");
    EXPECT_TRUE(MoveFile(p("a.txt"), p("b.txt")));
    EXPECT_EQ(readFile(p("b.txt")), "new");
    EXPECT_FALSE(QFileInfo::exists(p("a.txt")));
    // A failing move keeps the target (the original deleted it first).
    writeFile(p("c.txt"), "c");
    EXPECT_FALSE(MoveFile(p("c.txt"), p("nofolder/b.txt")));
    EXPECT_EQ(readFile(p("b.txt")), "new");

    // /dev/shm is another file system here: rename(2) says EXDEV.
    QTemporaryDir shm(QStringLiteral("/dev/shm/zlt-XXXXXX"));
    if (!shm.isValid())
        GTEST_SKIP() << "no /dev/shm";
    writeFile(shm.path() + "/m.txt", QByteArray(70000, 'm'));
    EXPECT_TRUE(MoveFileRetry(shm.path() + "/m.txt", p("m.txt"), 3, 0.5));
    EXPECT_EQ(readFile(p("m.txt")), QByteArray(70000, 'm'));
    EXPECT_TRUE(QDir(shm.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
    EXPECT_EQ(QDir(home()).entryList(QStringList{"*m.txt*"}, QDir::Files | QDir::Hidden).size(), 1);
}

TEST_F(FilesTest, ReadFileDecodesOutsideTextAndWaitsAtMostForAFolder)
{
    QString text = "stale";
    EXPECT_FALSE(ReadFile(p("missing.txt"), text, false));
    EXPECT_TRUE(text.isEmpty());
    writeFile(p("empty.txt"), "");
    EXPECT_TRUE(ReadFile(p("empty.txt"), text, true));
    EXPECT_TRUE(text.isEmpty());
    writeFile(p("utf8.txt"), "caf\xc3\xa9");
    EXPECT_TRUE(ReadFile(p("utf8.txt"), text, true));
    EXPECT_EQ(text, QString::fromUtf8("caf\xc3\xa9"));
    writeFile(p("ansi.txt"), "caf\xe9 \x80");
    EXPECT_TRUE(ReadFile(p("ansi.txt"), text));
    EXPECT_EQ(text, QString::fromUtf8("caf\xc3\xa9 \xe2\x82\xac"));

    // A folder can never be opened for appending: the wait gives up (here
    // the pauses pass at once, so the bound is the 30 s deadline's pause count
    // only when time passes; with a hook that sleeps 1 s it ends after ~30).
    ctx().pauseHook = [this](double) { ++pauses; QThread::msleep(1000); };
    FixtureModes::Folder(p("folder"));
    pauses = 0;
    EXPECT_FALSE(ReadFile(p("folder"), text, true));
    EXPECT_GE(pauses, 29);
    EXPECT_LE(pauses, 32);
}

TEST_F(FilesTest, ReadFileTextKeepsTheFirst5412Characters)
{
    QByteArray big;
    for (int i = 0; i < 10000; ++i)
        big += char('a' + i % 26);
    writeFile(p("big.txt"), big);
    EXPECT_EQ(ReadFileText(p("big.txt")), QString::fromLatin1(big.left(5412)));
    // Multi-byte UTF-8 well past the read window stays UTF-8.
    QByteArray utf;
    for (int i = 0; i < 8000; ++i)
        utf += "\xc3\xa9";
    writeFile(p("utf.txt"), utf);
    EXPECT_EQ(ReadFileText(p("utf.txt")), QString(5412, QChar(0xe9)));
    EXPECT_TRUE(ReadFileText(p("missing.txt")).isEmpty());
}

TEST_F(FilesTest, SlashHelpers)
{
    struct Row { QString in, added, removed; };
    const Row rows[] = {
        {"", "", ""},
        {"/a/dir", "/a/dir/", "/a/dir"},
        {"/a/dir/", "/a/dir/", "/a/dir"},
        {"/a/dir//", "/a/dir//", "/a/dir/"},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(AddBackslash(r.in), r.added);
        EXPECT_EQ(RemoveBackslash(r.in), r.removed);
    }
    EXPECT_TRUE(GetTempFolder().endsWith('/'));
    EXPECT_EQ(LongPathName("/some/Path"), "/some/Path");
}

TEST_F(FilesTest, MakeDirCreatesEveryLevelAndReportsWhatStopsIt)
{
    EXPECT_TRUE(makedir(p("a/b/c/")));
    EXPECT_TRUE(isdir(p("a/b/c")));
    EXPECT_TRUE(makedir(p("a/b")));  // already there
    EXPECT_FALSE(makedir(QString()));
    writeFile(p("f"), "file in place of a folder");
    EXPECT_TRUE(makedir(p("f")));  // something of that name exists
    EXPECT_FALSE(makedir(p("f/sub/deeper")));
    try {
        MakeDirTree(p("f/sub/deeper"));
        FAIL() << "no error";
    } catch (const ZlError& e) {
        EXPECT_EQ(e.number, 76);
    }
    EXPECT_TRUE(RemoveDir(p("a/b/c/")));
    EXPECT_FALSE(RemoveDir(p("a")));  // not empty
    EXPECT_TRUE(FileDateCreated(p("a"), false).isValid());
    EXPECT_THROW(FileDateCreated(p("nothing"), true), ZlError);
}

TEST_F(FilesTest, FindFileNoCase)
{
    writeFile(p("Database/PinInfo.txt"), "x");
    EXPECT_EQ(FindFileNoCase(p("Database/pininfo.txt")), p("Database/PinInfo.txt"));
    EXPECT_EQ(FindFileNoCase(p("Database/PinInfo.txt")), p("Database/PinInfo.txt"));
    EXPECT_EQ(FindFileNoCase(p("Database/other.txt")), p("Database/other.txt"));
    EXPECT_EQ(FindFileNoCase(p("nofolder/x.txt")), p("nofolder/x.txt"));
}

// Four programs claim the same files at once: each file has exactly one
// winner, arrives whole, and its source is gone.
TEST_F(FilesTest, MoveFileRetryRaceHasOneWinner)
{
    constexpr int kFiles = 40;
    FixtureModes::Folder(p("in"));
    FixtureModes::Folder(p("out"));
    for (int k = 0; k < kFiles; ++k)
        writeFile(p("in/%1.txt").arg(k), QByteArray(20000 + k, 'a' + k % 26));
    std::vector<std::unique_ptr<QProcess>> kids;
    for (int c = 0; c < 4; ++c) {
        auto proc = std::make_unique<QProcess>();
        QProcessEnvironment env = environment();
        env.insert("ZL_RACE_DIR", home());
        env.insert("ZL_RACE_ID", QString::number(c));
        proc->setProcessEnvironment(env);
        proc->start(QCoreApplication::applicationFilePath(), {"--gtest_filter=MoveRaceChild.Run"});
        ASSERT_TRUE(proc->waitForStarted());
        kids.push_back(std::move(proc));
    }
    // Every child waits on its input once it is ready: they start together.
    const auto allReady = [&] {
        for (int c = 0; c < 4; ++c)
            if (!QFileInfo::exists(p("ready-%1").arg(c)))
                return false;
        return true;
    };
    ASSERT_TRUE(waitFor(allReady));
    for (auto& k : kids)
        k->write("go\n");
    for (auto& k : kids) {
        ASSERT_TRUE(k->waitForFinished(60000));
        EXPECT_EQ(k->exitCode(), 0) << k->readAllStandardOutput().toStdString();
    }
    for (int k = 0; k < kFiles; ++k) {
        int winners = 0;
        for (int c = 0; c < 4; ++c) {
            const QByteArray r = readFile(p("out/r%1-%2").arg(k).arg(c));
            ASSERT_FALSE(r.isEmpty());
            winners += r == "1";
            const QString t = p("out/%1-%2.txt").arg(k).arg(c);
            if (r == "1")
                EXPECT_EQ(readFile(t), QByteArray(20000 + k, 'a' + k % 26));
            else
                EXPECT_FALSE(QFileInfo::exists(t));
        }
        EXPECT_EQ(winners, 1) << "file " << k;
        EXPECT_FALSE(QFileInfo::exists(p("in/%1.txt").arg(k)));
    }
}

TEST(MoveRaceChild, Run)
{
    const QString dir = qEnvironmentVariable("ZL_RACE_DIR");
    if (dir.isEmpty())
        GTEST_SKIP() << "run by MoveFileRetryRaceHasOneWinner";
    const QString id = qEnvironmentVariable("ZL_RACE_ID");
    {
        QFile ready(dir + "/ready-" + id);
        ASSERT_TRUE(ready.open(QIODevice::WriteOnly));
    }
    QFile go;
    ASSERT_TRUE(go.open(stdin, QIODevice::ReadOnly));
    go.readLine();  // blocks until the parent says go (or is gone)
    for (int k = 0; k < 40; ++k) {
        const bool won = MoveFileRetry(dir + QString("/in/%1.txt").arg(k), dir + QString("/out/%1-%2.txt").arg(k).arg(id), 3, 0.01);
        QFile r(dir + QString("/out/r%1-%2").arg(k).arg(id));
        ASSERT_TRUE(r.open(QIODevice::WriteOnly));
        r.write(won ? "1" : "0");
    }
}
