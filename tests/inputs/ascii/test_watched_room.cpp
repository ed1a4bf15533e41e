// The watched-folder scan on a disk without room, on both engines: a
// record that cannot be written for a full disk keeps its file where it is
// and its place in memory, each record paged once, the record written once
// there is room (in place where one stands); a sparse watched file's copy
// keeps its holes; a copy that cannot fit is said once and not tried again
// until the file changes or the disk has more room. The disks are small
// tmpfs mounts: the tests skip where the machine lets none be mounted.
#include "AsciiTest.h"
#include "RecordText.h"
#include "support/FixtureModes.h"
#include "support/SmallFileSystem.h"

#include <QDir>

#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class RecordingReporter : public ErrorReporter {
public:
    void HandleError(const ZlError& e, const QString& procedureText) override
    {
        seen << procedureText + QLatin1Char(' ') + QString::number(e.number);
    }
    QStringList seen;
};

class WatchedRoomTest : public AsciiTest {
protected:
    void SetUp() override
    {
        AsciiTest::SetUp();
        if (HasFatalFailure())
            return;
        addCast();
        patterns(*state);
    }
    void watch(const QString& user, const QString& fname, int type, const QString& folder)
    {
        db->Execute(QStringLiteral("INSERT INTO \"asciitable\" (\"user\", \"frm\", \"fname\", \"fpath\", \"file_type\") "
                                   "VALUES (?, 'watcher', ?, ?, ?)"),
                    -1, {user, fname, folder, type});
    }
    // Bytes written over the file from at (-1: at its end), its stamp then
    // agoSeconds back: no new block where the bytes stay inside its first.
    static void writeAt(const QString& file, qint64 at, const QByteArray& data, int agoSeconds)
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.seek(at < 0 ? f.size() : at));
        ASSERT_EQ(f.write(data), data.size());
        f.close();
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTime().addSecs(-agoSeconds), QFileDevice::FileModificationTime));
    }
    void passes(int n)
    {
        for (int i = 0; i < n; ++i)
            RizEdavi::scan_for_files(*state);
    }
    static qint64 blocksOf(const QString& file)
    {
        struct stat st {};
        return ::stat(QFile::encodeName(file).constData(), &st) == 0 ? qint64(st.st_blocks) * 512 : -1;
    }
};

// A full disk under an Adding and a Changing file's folder: the record's
// write fails with a cause that passes, so the file stays (never moved to
// bad/), its place goes on in memory and each record is paged once; the
// line is said and the error handler hears it once a file and run; a stop
// says what a start may page again; with room, the record is written at the
// next pass, and a record that stands is rewritten in place on a disk full
// again. A new run reads the records and pages nothing twice.
TEST_P(WatchedRoomTest, AFullDiskKeepsTheFileAndPagesEachRecordOnce)
{
    const QString disk = path("disk");
    ASSERT_TRUE(QDir().mkpath(disk));
    const SmallFileSystem small(disk, "1m");
    if (!small.mounted())
        GTEST_SKIP() << "a small disk needs root and a machine that lets it mount tmpfs";
    const QString folder = disk + QStringLiteral("/app/");
    ASSERT_TRUE(FixtureModes::Folder(folder));
    const struct Case {
        const char* file;
        int type;
    } cases[] = {{"app.log", 2}, {"ch.txt", 3}};
    RecordingReporter reporter;
    SetErrorReporter(&reporter);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        reporter.seen.clear();
        db->Execute(QStringLiteral("DELETE FROM \"asciitable\""));
        db->Execute(QStringLiteral("DELETE FROM \"messages\""));
        QFile::remove(path("Logs/ZLGAscii.log"));
        newRun();
        const bool adding = c.type == 2;
        const QString file = folder + QLatin1String(c.file);
        const QString ptr = file + QStringLiteral(".ptr");
        watch("*", QLatin1String(c.file), c.type, folder);
        writeFile(file, "TO:john|MSG:one\r\n");
        writeAt(file, 0, "TO:john|MSG:one\r\n", 300);
        ASSERT_TRUE(small.fill());

        passes(3);
        EXPECT_EQ(column("message"), QStringList{"one"});
        EXPECT_TRUE(QFile::exists(file));
        EXPECT_FALSE(QFile::exists(ptr));
        EXPECT_TRUE(filesIn("P/bad").isEmpty());
        // What grows or changes on the full disk is paged once.
        if (adding)
            writeAt(file, -1, "TO:mary|MSG:two\r\n", 200);
        else
            writeAt(file, 0, "TO:mary|MSG:two\r\n", 200);
        passes(3);
        EXPECT_EQ(column("message"), (QStringList{"one", "two"}));
        const QString said = QStringLiteral("Offset file cannot be written (No space left on device): %1 - the place in %2 "
                                            "is kept in memory and its record written once it can be")
                                 .arg(ptr, file);
        EXPECT_EQ(log().count(said), 1) << log().toStdString();
        EXPECT_EQ(reporter.seen, QStringList{"Procedure: scan_for_files 61"});
        EXPECT_FALSE(log().contains("Unable to process file"));

        // A stop before there is room says what a start may page again.
        RizEdavi::SayUnwrittenRecords(*state);
        const QString atStop = QStringLiteral("Offset file not written by the stop (No space left on device): %1 - ").arg(ptr) +
                               (adding ? QStringLiteral("what %1 holds from byte 1 to byte 34 may be paged again").arg(file)
                                       : QStringLiteral("what %1 holds may be paged again").arg(file));
        EXPECT_EQ(log().count(atStop), 1) << log().toStdString();

        // Room again: the record is written at the next pass.
        ASSERT_TRUE(small.empty());
        passes(1);
        const QByteArray first = readFile(ptr);
        // Written as the scan writes it: its file's identity with the place.
        if (adding) {
            EXPECT_EQ(first.split(',').size(), 3) << first.toStdString();
            EXPECT_EQ(PlaceIn(first), "34,35\r\n");
        } else {
            EXPECT_TRUE(first.startsWith('#')) << first.toStdString();
        }

        // Full again, with a record standing: rewritten in place.
        ASSERT_TRUE(small.fill());
        if (adding)
            writeAt(file, -1, "TO:john|MSG:three\r\n", 100);
        else
            writeAt(file, 0, "TO:john|MSG:three\r\n", 100);
        passes(2);
        EXPECT_EQ(column("message"), (QStringList{"one", "two", "three"}));
        if (adding)
            EXPECT_EQ(PlaceIn(readFile(ptr)), "53,54\r\n");
        else
            EXPECT_NE(readFile(ptr), first);
        EXPECT_EQ(log().count(said), 1);
        EXPECT_EQ(reporter.seen.size(), 1);

        // A new run takes the records as they stand: nothing paged again.
        ASSERT_TRUE(small.empty());
        newRun();
        passes(2);
        EXPECT_EQ(rows().size(), 3);
        EXPECT_TRUE(QFile::exists(file));
        EXPECT_TRUE(filesIn("P/bad").isEmpty());
        QFile::remove(file);
        QFile::remove(ptr);
    }
}

// The copy of a rejected record's sparse watched file into bad/ takes the
// blocks of its data, not of its length, and reads back as the file.
TEST_P(WatchedRoomTest, ASparseWatchedFilesCopyKeepsItsHoles)
{
    constexpr qint64 kLength = 4 << 20;
    const QString w = path("W/");
    watch("*", "c*.txt", 1, w);
    const QString file = w + QStringLiteral("c1.txt");
    writeFile(file, "TO:nobody|MSG:x\r\n");
    ASSERT_TRUE(QFile::resize(file, kLength));
    if (blocksOf(file) >= kLength)
        GTEST_SKIP() << "the test's file system keeps no holes";
    const QByteArray whole = readFile(file);
    passes(4);
    const QStringList bad = filesIn("P/bad");
    ASSERT_EQ(bad.size(), 1) << log().toStdString();
    const QString copy = path("P/bad/") + bad.first();
    EXPECT_EQ(QFileInfo(copy).size(), kLength);
    EXPECT_LT(blocksOf(copy), 1 << 20);
    EXPECT_TRUE(readFile(copy) == whole);
    EXPECT_FALSE(QFile::exists(file));
}

// A polled folder on a small disk of its own: the hand-over of a watched
// file larger than its room (Standard, by "*" a move across disks, by a
// named recipient a drop file of its text), and the copies of a Custom
// file's rejected records into bad/, are not begun. Each is said once with
// its cause for the file as it stands, not tried again pass after pass nor
// record after record, and nothing is moved to bad/; a file changed is
// tried again and said again, and once the disk has more room the
// hand-over goes through. A hand-over that waits is not said to begin.
TEST_P(WatchedRoomTest, ACopyThatCannotFitIsSaidOnceAndNotTriedAgain)
{
    const QString disk = path("polled");
    ASSERT_TRUE(QDir().mkpath(disk));
    const SmallFileSystem small(disk, "1m");
    if (!small.mounted())
        GTEST_SKIP() << "a small disk needs root and a machine that lets it mount tmpfs";
    const QString polled = disk + QStringLiteral("/P/");
    for (const char* sub : {"", "process", "good", "bad"})
        ASSERT_TRUE(FixtureModes::Folder(polled + QLatin1String(sub)));
    state->rizedavi_path = polled;
    const QString w = path("W/");
    const QByteArray big = QByteArray(2 << 20, 'x');
    const auto cause = [&](const QString& file, const QString& to) {
        return log().count(QStringLiteral("Unable to copy watched file (No space left on device): %1 to %2 - tried again "
                                          "when the file changes or that disk has more room")
                               .arg(w + file, to));
    };
    const auto begun = [&](const QString& file) {
        return log().count(QStringLiteral("Moving file to main RizEdavi folder: ") + w + file);
    };

    const struct {
        const char* user;
        const char* file;
        const char* drop;
        QByteArray text;
    } handOvers[] = {{"*", "s1.txt", "s1.asc", "mary\r\nops\r\n" + big}, {"john", "s2.txt", "s2.asc", big}};
    for (const auto& h : handOvers) {
        SCOPED_TRACE(h.user);
        db->Execute(QStringLiteral("DELETE FROM \"asciitable\""));
        watch(QLatin1String(h.user), QLatin1String(h.file), 0, w);
        writeFile(w + h.file, h.text);
        passes(3);
        EXPECT_EQ(cause(QLatin1String(h.file), polled), 1) << log().toStdString();
        EXPECT_EQ(begun(QLatin1String(h.file)), 1);
        EXPECT_TRUE(QFile::exists(w + h.file));
        EXPECT_TRUE(QDir(polled).entryList(QDir::Files | QDir::Hidden).isEmpty());
        EXPECT_TRUE(QDir(polled + "bad").entryList(QDir::Files | QDir::Hidden).isEmpty());
        // Changed: tried again, and said again for the file as it is now.
        QFile f(w + h.file);
        ASSERT_TRUE(f.open(QIODevice::Append));
        f.write("more");
        f.close();
        passes(2);
        EXPECT_EQ(cause(QLatin1String(h.file), polled), 2);
        EXPECT_EQ(begun(QLatin1String(h.file)), 2);
        EXPECT_TRUE(QFile::exists(w + h.file));
    }
    EXPECT_FALSE(log().contains("Error: ")) << log().toStdString();
    EXPECT_FALSE(log().contains("Unable to move file to bad folder"));

    // More room: the waiting hand-over goes through at the next pass.
    ASSERT_TRUE(small.resize("8m"));
    passes(1);
    EXPECT_TRUE(QFile::exists(polled + "s2.asc")) << log().toStdString();
    EXPECT_FALSE(QFile::exists(w + "s2.txt"));
    ASSERT_TRUE(QFile::remove(polled + "s2.asc"));
    ASSERT_TRUE(small.resize("1m"));

    // Three rejected records of one Custom file: one copy not begun, said
    // once, its failed copy's line once.
    db->Execute(QStringLiteral("DELETE FROM \"asciitable\""));
    watch("*", "c*.txt", 1, w);
    writeFile(w + "c1.txt", "TO:nobody|MSG:a\r\nTO:nobody|MSG:b\r\nTO:nobody|MSG:c\r\n" + big);
    passes(3);
    EXPECT_EQ(notices.size(), 3);
    EXPECT_EQ(cause(QStringLiteral("c1.txt"), polled + QStringLiteral("bad/")), 1) << log().toStdString();
    EXPECT_EQ(log().count("Unable to copy ascii file to bad folder"), 1);
    EXPECT_TRUE(QDir(polled + "bad").entryList(QDir::Files | QDir::Hidden).isEmpty());
}

ZL_DB_ENGINES(WatchedRoomTest);

}  // namespace
