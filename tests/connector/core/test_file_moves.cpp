// Moves of drop files and message files between process/, good/ and bad/,
// the copy across for a group that ended both ways, failures that remove
// the source, and stored names that are no plain file names.
#include "support/FixtureModes.h"
#include "support/TrustedFolder.h"
#include "support/ZlTest.h"
#include "support/ZoneAndLocale.h"

#include "connector/core/BadMessageFile.h"
#include "shared/files/MessageFileMoves.h"
#include "shared/process/ProcessContext.h"
#include "shared/process/mdlZLCommonProcess.h"
#include "shared/log/mdlZLErrorLogging.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <sys/stat.h>
#include <unistd.h>

using namespace DialFileMoves;

namespace {

class FileMovesTest : public ZlTest {
protected:
    void SetUp() override
    {
        ZlTest::SetUp();
        ascii = path("ascii/");
        for (const char* sub : {"process", "good", "bad"})
            FixtureModes::Folder(ascii + sub);
        ctx().log_level = 2;
        ctx().log_to_disk = true;
        ctx().pauseHook = [](double) {};  // retries without real waits
    }
    bool in(const char* folder, const QString& name) const { return QFile::exists(ascii + folder + "/" + name); }
    QString where(const QString& name) const
    {
        QString s;
        for (const char* f : {"process", "good", "bad"})
            if (in(f, name))
                s += QString(s.isEmpty() ? "" : "+") + f;
        return s;
    }
    QString ascii;
};

struct MoveCase {
    const char* name;
    QStringList before;  // folders holding d1.asc
    bool toGood;
    QString after;
};

TEST_F(FileMovesTest, DropFileTable)
{
    const QList<MoveCase> cases = {
        {"delivered, still in process", {"process"}, true, "good"},
        {"failed, still in process", {"process"}, false, "bad"},
        {"failed, already in good: copied", {"good"}, false, "good+bad"},
        {"delivered, already in bad: copied", {"bad"}, true, "good+bad"},
        {"in neither folder: nothing", {}, true, ""},
        {"process wins over the other folder", {"process", "bad"}, true, "good+bad"},
    };
    for (const MoveCase& c : cases) {
        for (const char* f : {"process", "good", "bad"})
            QFile::remove(ascii + f + "/d1.asc");
        for (const QString& f : c.before)
            writeFile(ascii + f + "/d1.asc", f.toUtf8());
        if (c.toGood)
            MoveToGood(ascii, "d1.asc");
        else
            MoveToBad(ascii, "d1.asc");
        EXPECT_EQ(where("d1.asc"), c.after) << c.name;
    }
    EXPECT_TRUE(mdlZLErrorLogging::OwnLogQueue().isEmpty());
}

TEST_F(FileMovesTest, MessageFileTable)
{
    writeFile(path("work/m1.txt"), "m1");
    MoveMessageFileToGood(ascii, path("work/m1.txt"));
    EXPECT_EQ(where("m1.txt"), "good");
    EXPECT_FALSE(QFile::exists(path("work/m1.txt")));
    EXPECT_EQ(readFile(ascii + "good/m1.txt"), "m1");

    // Gone from its own place: the copy from good/ into bad/.
    MoveMessageFileToBad(ascii, path("work/m1.txt"));
    EXPECT_EQ(where("m1.txt"), "good+bad");

    // A path without a folder part is the whole name, taken as it stands.
    QDir::setCurrent(path("work"));
    writeFile(path("work/m2.txt"), "m2");
    MoveMessageFileToBad(ascii, "m2.txt");
    EXPECT_EQ(where("m2.txt"), "bad");
}

TEST_F(FileMovesTest, NamesThatAreNoPlainFileNamesMoveNothing)
{
    writeFile(path("outside.txt"), "keep");
    writeFile(ascii + "process/x", "x");
    for (const QString& bad : {QString("../../outside.txt"), QString("sub/x"), QString(".."),
                               QString("."), QString(), QString("x") + QChar(0)}) {
        EXPECT_FALSE(IsPlainFileName(bad));
        MoveToBad(ascii, bad);
        MoveToGood(ascii, bad);
    }
    EXPECT_EQ(readFile(path("outside.txt")), "keep");
    EXPECT_EQ(where("x"), "process");
    MoveMessageFileToGood(ascii, path("work/.."));
    const QStringList& lines = mdlZLErrorLogging::OwnLogQueue();
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_TRUE(lines[0].contains("Unable to move ../../outside.txt"));
    EXPECT_TRUE(IsPlainFileName("d1.asc"));
    EXPECT_TRUE(IsPlainFileName("..hidden"));
    EXPECT_TRUE(IsPlainFileName("..\\x"));  // one name here, never a way up
}

// "\" is a character of a name on this system: a file named "a\b.txt" is
// that file of its folder, never "b.txt" of a folder "a". The delivered
// message file and the drop file of that name go to good/; a process/a/b.txt
// beside them is left where it is.
TEST_F(FileMovesTest, ABackslashIsPartOfTheName)
{
    writeFile(ascii + "process/a\\b.txt", "message file");
    writeFile(ascii + "process/a/b.txt", "another file");
    writeFile(ascii + "process/d\\1.asc", "drop file");
    MoveMessageFileToGood(ascii, ascii + "process/a\\b.txt");
    MoveToGood(ascii, "d\\1.asc");
    EXPECT_EQ(readFile(ascii + "good/a\\b.txt"), "message file");
    EXPECT_EQ(readFile(ascii + "good/d\\1.asc"), "drop file");
    EXPECT_FALSE(in("process", "a\\b.txt"));
    EXPECT_FALSE(in("process", "d\\1.asc"));
    EXPECT_EQ(readFile(ascii + "process/a/b.txt"), "another file");
    EXPECT_FALSE(in("good", "b.txt"));
    EXPECT_TRUE(mdlZLErrorLogging::OwnLogQueue().isEmpty()) << mdlZLErrorLogging::OwnLogQueue().join('\n').toStdString();
}

// A message file gone from its place takes the drop file's road (the copy
// from the other folder) with no line of its own; one whose folder or name
// cannot be reached is left alone with the line that says why.
TEST_F(FileMovesTest, AMessageFileThatCannotBeReachedIsSaid)
{
    struct Case {
        const char* name;
        QString path;
        QString line;  // "" for none
    };
    writeFile(path("notafolder"), "x");
    FixtureModes::Folder(path("work/adir.txt"));
    writeFile(path("target.txt"), "target");
    ASSERT_TRUE(QFile::link(path("target.txt"), path("work/link.txt")));
    ASSERT_TRUE(QFile::link(path("work"), path("linked")));
    const QList<Case> cases = {
        {"gone from its folder", path("work/gone.txt"), ""},
        {"its folder gone", path("nowhere/gone.txt"), ""},
        {"its folder a file", path("notafolder/m.txt"), "Message file not moved (Not a directory): " + path("notafolder/m.txt")},
        {"a folder at its name", path("work/adir.txt"), "Message file not moved (not a regular file): " + path("work/adir.txt")},
        {"a link at its name", path("work/link.txt"), "Message file not moved (not a regular file): " + path("work/link.txt")},
        {"its folder reached through a link", path("linked/m.txt"),
         "Message file not moved (Not a directory): " + path("linked/m.txt")},
    };
    for (const Case& c : cases) {
        mdlZLErrorLogging::OwnLogQueue().clear();
        const Placed placed = MoveMessageFileToGood(ascii, c.path);
        EXPECT_TRUE(placed.path.isEmpty()) << c.name;
        EXPECT_FALSE(placed.fromSource) << c.name;
        const QStringList& lines = mdlZLErrorLogging::OwnLogQueue();
        if (c.line.isEmpty()) {
            EXPECT_TRUE(lines.isEmpty()) << c.name << ": " << lines.join('\n').toStdString();
        } else {
            ASSERT_EQ(lines.size(), 1) << c.name << ": " << lines.join('\n').toStdString();
            EXPECT_TRUE(lines[0].endsWith("  " + c.line)) << lines[0].toStdString();
        }
    }
    EXPECT_TRUE(QFileInfo(path("work/adir.txt")).isDir());
    EXPECT_TRUE(QFileInfo(path("work/link.txt")).isSymLink());
    EXPECT_EQ(readFile(path("target.txt")), "target");
    EXPECT_TRUE(QDir(ascii + "good").isEmpty());

    // Gone, with a copy in bad/: that copy comes across, still with no line.
    writeFile(ascii + "bad/gone.txt", "failed first");
    mdlZLErrorLogging::OwnLogQueue().clear();
    EXPECT_EQ(MoveMessageFileToGood(ascii, path("work/gone.txt")).path, ascii + "good/gone.txt");
    EXPECT_EQ(readFile(ascii + "good/gone.txt"), "failed first");
    EXPECT_TRUE(mdlZLErrorLogging::OwnLogQueue().isEmpty());
}

TEST_F(FileMovesTest, AFailedMoveRemovesTheSource)
{
    // No good/ (a person removed it) refuses the move, also to root.
    writeFile(ascii + "process/d2.asc", "d2");
    ASSERT_TRUE(QDir(ascii + "good").removeRecursively());
    MoveToGood(ascii, "d2.asc");
    EXPECT_FALSE(in("process", "d2.asc"));
    EXPECT_FALSE(QFileInfo::exists(ascii + "good"));
    const QStringList& lines = mdlZLErrorLogging::OwnLogQueue();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].endsWith("  Unable to move " + ascii + "process/d2.asc to " + ascii + "good/d2.asc"));
    EXPECT_TRUE(lines[1].endsWith("  Removing " + ascii + "process/d2.asc"));
}

// A drop name comes round again: an earlier drop's file (or a folder)
// still stands at good/<name>. The move never replaces it: the file goes
// beside it under the first free "<name>.<n>", with a line, and a later
// message of the same drop that ends the other way copies this drop's file,
// never the earlier one, and only once.
TEST_F(FileMovesTest, ANameTakenInTheTargetIsNeverReplaced)
{
    writeFile(ascii + "good/d5.asc", "earlier drop");
    writeFile(ascii + "good/d5.asc.1/occupied", "x");
    writeFile(ascii + "bad/d5.asc", "earlier failed drop");
    writeFile(ascii + "process/d5.asc", "this drop");
    MoveToGood(ascii, "d5.asc");
    EXPECT_FALSE(in("process", "d5.asc"));
    EXPECT_EQ(readFile(ascii + "good/d5.asc"), "earlier drop");
    EXPECT_TRUE(QFileInfo(ascii + "good/d5.asc.1").isDir());
    EXPECT_EQ(readFile(ascii + "good/d5.asc.2"), "this drop");
    QStringList lines = mdlZLErrorLogging::OwnLogQueue();
    ASSERT_EQ(lines.size(), 1) << lines.join('\n').toStdString();
    EXPECT_TRUE(lines[0].endsWith("  Name taken: " + ascii + "good/d5.asc - moved " + ascii + "process/d5.asc to " +
                                  ascii + "good/d5.asc.2"))
        << lines[0].toStdString();
    mdlZLErrorLogging::OwnLogQueue().clear();

    // Two more messages of the drop fail: the one copy into bad/, beside the
    // earlier drop's file there.
    MoveToBad(ascii, "d5.asc");
    MoveToBad(ascii, "d5.asc");
    EXPECT_EQ(readFile(ascii + "bad/d5.asc"), "earlier failed drop");
    EXPECT_EQ(readFile(ascii + "bad/d5.asc.1"), "this drop");
    EXPECT_FALSE(QFileInfo::exists(ascii + "bad/d5.asc.2"));
    lines = mdlZLErrorLogging::OwnLogQueue();
    ASSERT_EQ(lines.size(), 1) << lines.join('\n').toStdString();
    EXPECT_TRUE(lines[0].endsWith("  Name taken: " + ascii + "bad/d5.asc - copied " + ascii + "good/d5.asc.2 to " +
                                  ascii + "bad/d5.asc.1"))
        << lines[0].toStdString();
    mdlZLErrorLogging::OwnLogQueue().clear();

    // A delivery's own message file likewise.
    writeFile(path("work/d5.asc"), "message file");
    MoveMessageFileToGood(ascii, path("work/d5.asc"));
    EXPECT_EQ(readFile(ascii + "good/d5.asc"), "earlier drop");
    EXPECT_EQ(readFile(ascii + "good/d5.asc.2"), "this drop");
    EXPECT_EQ(readFile(ascii + "good/d5.asc.3"), "message file");
    EXPECT_EQ(mdlZLErrorLogging::OwnLogQueue().size(), 1);
}

// The hourly purge removes files of good/ and bad/ a minute old, wherever
// they stand in a run "<name>", "<name>.1", ...: the run has holes, and a
// later drop may land at a free name below an earlier drop's. The copy
// across takes this drop's file, the one placed last, wherever it stands,
// and none when this drop's file is the last placed in the target.
TEST_F(FileMovesTest, TheCopyAcrossTakesThisDropsFileWhateverThePurgeLeft)
{
    struct stat st {};
    const auto changed = [&](const QString& file) {
        EXPECT_EQ(::stat(QFile::encodeName(file).constData(), &st), 0) << file.toStdString();
        return st.st_ctim;
    };
    // Writes file, again until the clock has moved past reference's change
    // time (it ticks in steps of some milliseconds).
    const auto writeAfter = [&](const QString& file, const QByteArray& bytes, const QString& reference) {
        const timespec before = changed(reference);
        const QDeadlineTimer deadline(5000);
        timespec now {};
        do {
            writeFile(file, bytes);
            now = changed(file);
        } while ((now.tv_sec == before.tv_sec && now.tv_nsec <= before.tv_nsec) && !deadline.hasExpired());
        ASSERT_FALSE(deadline.hasExpired());
    };
    const auto empty = [&] {
        for (const char* f : {"good", "bad"})
            for (const QString& n : QDir(ascii + f).entryList(QDir::Files))
                ASSERT_TRUE(QFile::remove(ascii + f + "/" + n));
    };
    struct Case {
        const char* what;
        QStringList earlier;  // earlier drops' files in good/, oldest first
        bool firstPurged;     // the purge removes good/d6.asc after the move
        QString placedAt;     // where this drop's file lands in good/
    };
    const QList<Case> cases = {
        {"the run's first name purged", {"d6.asc"}, true, "d6.asc.1"},
        {"a later drop at the first name, freed by the purge", {"d6.asc.1"}, false, "d6.asc"},
        {"a later drop in a hole the purge made", {"d6.asc", "d6.asc.2"}, false, "d6.asc.1"},
    };
    for (const Case& c : cases) {
        empty();
        QString last = ascii + "process";
        for (const QString& earlier : c.earlier) {
            writeAfter(ascii + "good/" + earlier, "earlier drop", last);
            last = ascii + "good/" + earlier;
        }
        writeAfter(ascii + "process/d6.asc", "this drop", last);
        EXPECT_EQ(MoveToGood(ascii, "d6.asc").path, ascii + "good/" + c.placedAt) << c.what;
        if (c.firstPurged) {
            ASSERT_TRUE(QFile::remove(ascii + "good/d6.asc"));
        }
        EXPECT_EQ(readFile(ascii + "good/" + c.placedAt), "this drop") << c.what;
        // Another message of the drop fails: the copy is this drop's file.
        EXPECT_EQ(MoveToBad(ascii, "d6.asc").path, ascii + "bad/d6.asc") << c.what;
        EXPECT_EQ(QDir(ascii + "bad").entryList(QDir::Files), QStringList{"d6.asc"}) << c.what;
        EXPECT_EQ(readFile(ascii + "bad/d6.asc"), "this drop") << c.what;
    }

    // This drop's file went to good/ after an earlier drop's to bad/:
    // another delivered message of the drop copies nothing into good/.
    empty();
    writeFile(ascii + "bad/d8.asc", "earlier failed drop");
    writeAfter(ascii + "process/d8.asc", "this drop", ascii + "bad/d8.asc");
    MoveToGood(ascii, "d8.asc");
    EXPECT_EQ(MoveToGood(ascii, "d8.asc").path, ascii + "good/d8.asc");
    EXPECT_EQ(QDir(ascii + "good").entryList(QDir::Files), QStringList{"d8.asc"});
    EXPECT_EQ(readFile(ascii + "good/d8.asc"), "this drop");
}

TEST_F(FileMovesTest, AFileThatCanNeitherMoveNorGoStaysAndIsLogged)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "root ignores the folder modes this test relies on";
    writeFile(ascii + "process/d3.asc", "d3");
    ::chmod(QFile::encodeName(ascii + "good").constData(), 0500);
    ::chmod(QFile::encodeName(ascii + "process").constData(), 0500);
    MoveToGood(ascii, "d3.asc");
    ::chmod(QFile::encodeName(ascii + "process").constData(), 0700);
    ::chmod(QFile::encodeName(ascii + "good").constData(), 0700);
    EXPECT_EQ(where("d3.asc"), "process");
    const QStringList& lines = mdlZLErrorLogging::OwnLogQueue();
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines[2].endsWith("  Unable to remove " + ascii + "process/d3.asc"));
}

// A dropper who may write the interface's folder renames good/ and puts a
// link to a root-only folder in its place, or does so with process/: no
// file lands in, replaces or leaves the link's target, and a line says why.
// (Such a link is never the operator's: its owner or a folder on its way may
// be written by somebody else.)
TEST_F(FileMovesTest, AFolderSwappedForALinkIsNotUsed)
{
    const QString rootOnly = path("rootonly/");
    FixtureModes::Folder(rootOnly);
    ::chmod(QFile::encodeName(rootOnly).constData(), 0700);
    writeFile(rootOnly + "d4.asc", "root's own");
    for (const char* sub : {"good", "process"}) {
        ASSERT_TRUE(QDir().rename(ascii + sub, ascii + sub + ".old")) << sub;
        ASSERT_EQ(::symlink(QFile::encodeName(rootOnly).constData(), QFile::encodeName(ascii + sub).constData()), 0);
        TrustedFolder::Foreign(ascii + sub);  // the dropper's own where the test may give it away
        if (QByteArray(sub) == "good")
            writeFile(ascii + "process/d4.asc", "dropper's text");
        MoveToGood(ascii, "d4.asc");
        EXPECT_FALSE(QFile::exists(ascii + "good.old/d4.asc")) << sub;
        EXPECT_EQ(readFile(rootOnly + "d4.asc"), "root's own") << sub;
        EXPECT_EQ(QDir(rootOnly).entryList(QDir::Files | QDir::Hidden), QStringList{"d4.asc"}) << sub;
        const QStringList lines = mdlZLErrorLogging::OwnLogQueue();
        EXPECT_TRUE(lines.filter("Folder is a link - not used: " + ascii + sub + "/").size() == 1)
            << sub << "\n" << lines.join('\n').toStdString();
        mdlZLErrorLogging::OwnLogQueue().clear();
        ASSERT_TRUE(QFile::remove(ascii + sub));
        ASSERT_TRUE(QDir().rename(ascii + sub + ".old", ascii + sub));
    }
}

// ---- Bad-message files --------------------------------------------------------

class BadMessageTest : public FileMovesTest {
protected:
    void SetUp() override
    {
        FileMovesTest::SetUp();
        ctx().ModuleName = "ZLConnector13";
        ctx().Log_Dir = path("Logs/");
    }
    QStringList badFiles() const { return QDir(path("Logs/badmsg")).entryList(QDir::Files, QDir::Name); }
};

TEST_F(BadMessageTest, NamesAndContentsTable)
{
    FixtureModes::Folder(path("Logs/badmsg"));
    struct Case {
        DialBadMessage::FailedMessage row;
        QByteArray content;
    };
    const QList<Case> cases = {
        {{"", "bob", "alice", "Hello"}, "bob\r\nalice\r\nHello\r\n"},
        {{"", "bob", "", ""}, "bob\r\n\r\n\r\n"},
        {{"", "bob", "alice", "one\r\ntwo\r\nthree"}, "bob\r\nalice\r\none\r\ntwo\r\nthree\r\n"},
        {{"", "b\xc3\xb6" "b", "alice", QString::fromUtf8("caf\xc3\xa9")}, "b\xf6" "b\r\nalice\r\ncaf\xe9\r\n"},
    };
    mdlZLCommon::SetSequenceForTest(6);
    int sequence = 7;
    for (const Case& c : cases) {
        const QString written = DialBadMessage::RecordBadMessage(ascii, c.row, "Send");
        const QString name = QFileInfo(written).fileName();
        EXPECT_TRUE(QRegularExpression(QString("^ZLConnector13\\d{14}%1\\.eng$").arg(sequence)).match(name).hasMatch())
            << name.toStdString();
        EXPECT_EQ(readFile(written), c.content);
        ++sequence;
    }
    const QStringList files = badFiles();
    ASSERT_EQ(files.size(), 4);
    const QStringList seven = files.filter(QRegularExpression("7\\.eng$"));
    ASSERT_EQ(seven.size(), 1);
    EXPECT_EQ(seven[0].size(), 13 + 14 + 1 + 4);
}

TEST_F(BadMessageTest, ADropFileGoesToBadInstead)
{
    FixtureModes::Folder(path("Logs/badmsg"));
    writeFile(ascii + "process/d1.asc", "d1");
    EXPECT_TRUE(DialBadMessage::RecordBadMessage(ascii, {"d1.asc", "bob", "alice", "Hello"}, "Send").isEmpty());
    EXPECT_TRUE(badFiles().isEmpty());
    EXPECT_EQ(where("d1.asc"), "bad");
}

TEST_F(BadMessageTest, NoFolderNoFileNoLine)
{
    EXPECT_TRUE(DialBadMessage::RecordBadMessage(ascii, {"", "bob", "alice", "Hello"}, "Send").isEmpty());
    EXPECT_FALSE(QDir(path("Logs/badmsg")).exists());
    EXPECT_TRUE(mdlZLErrorLogging::OwnLogQueue().isEmpty());
}

}  // namespace
