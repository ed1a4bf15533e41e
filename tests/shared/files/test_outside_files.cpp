// The shared rules for files handed over through outside folders: the
// stand-still wait under a wall clock that moves back, the rename aside
// that never replaces a file, and the look for a writer's lock that never
// follows a link.
#include "support/ZlTest.h"

#include "shared/files/OutsideFiles.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QThread>

#include <algorithm>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using OutsideFiles::StandStill;

class OutsideFilesTest : public ZlTest {};

// A wall clock stepped back while a reader waits for its second look does
// not hold the wait until the clock has caught up again.
TEST_F(OutsideFilesTest, AStandStillWaitEndsThoughTheClockStepsBack)
{
    const QString f = path(QStringLiteral("a.csv"));
    writeFile(f, "1000\r\n");
    qint64 offset = 0;
    bool stepped = false, drawnOut = false;
    QElapsedTimer waited;
    StandStill stillness;
    stillness.SetClock([&] { return QDateTime::currentMSecsSinceEpoch() + offset; },
                       [&](qint64 ms) {
                           if (!stepped) {
                               stepped = true;
                               offset -= 3600 * 1000;
                           }
                           // Far longer than the wait was due to take: the
                           // clock is set right again, so the test ends.
                           if (waited.elapsed() > 5 * StandStill::StillMs) {
                               drawnOut = true;
                               offset = 0;
                           }
                           QThread::msleep(ulong(std::min<qint64>(ms, StandStill::StillMs)));
                       });
    struct stat st {};
    ASSERT_TRUE(OutsideFiles::LookAt(f, st));
    EXPECT_FALSE(stillness.Whole(f, st));
    offset = StandStill::StillMs - 10;  // the first look long enough ago
    waited.start();
    stillness.WaitForSecondLooks();
    EXPECT_TRUE(stepped);
    EXPECT_FALSE(drawnOut);
}

TEST_F(OutsideFilesTest, RenameAsideNeverReplacesAFile)
{
    const QString target = path(QStringLiteral("c.csv.bad"));
    writeFile(target, "first");
    writeFile(path(QStringLiteral("c.csv.bad.1")), "second");
    for (const char* body : {"third", "fourth"}) {
        writeFile(path(QStringLiteral("c.csv")), body);
        EXPECT_FALSE(OutsideFiles::RenameAside(path(QStringLiteral("c.csv")), target).isEmpty());
    }
    EXPECT_EQ(readFile(target), QByteArray("first"));
    EXPECT_EQ(readFile(path(QStringLiteral("c.csv.bad.1"))), QByteArray("second"));
    EXPECT_EQ(readFile(path(QStringLiteral("c.csv.bad.2"))), QByteArray("third"));
    EXPECT_EQ(readFile(path(QStringLiteral("c.csv.bad.3"))), QByteArray("fourth"));
    QString why;
    EXPECT_TRUE(OutsideFiles::RenameAside(path(QStringLiteral("gone.csv")), target, &why).isEmpty());
    EXPECT_FALSE(why.isEmpty());
}

// A drop file a writer holds locked is in use; a link at a drop file's name
// is not looked through (the file it names may be anybody's, a FIFO or a
// device), nor is a FIFO waited on.
TEST_F(OutsideFilesTest, ALockIsSeenOnTheFileItselfNeverThroughALink)
{
    const QString file = path(QStringLiteral("drop.txt"));
    writeFile(file, "page");
    EXPECT_FALSE(OutsideFiles::Locked(file));
    const int writer = ::open(QFile::encodeName(file).constData(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    ASSERT_EQ(::flock(writer, LOCK_EX | LOCK_NB), 0);
    EXPECT_TRUE(OutsideFiles::Locked(file));
    const QString link = path(QStringLiteral("link.txt"));
    ASSERT_EQ(::symlink(QFile::encodeName(file).constData(), QFile::encodeName(link).constData()), 0);
    EXPECT_FALSE(OutsideFiles::Locked(link));
    ::close(writer);
    EXPECT_FALSE(OutsideFiles::Locked(file));
    const QString fifo = path(QStringLiteral("fifo.txt"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    EXPECT_FALSE(OutsideFiles::Locked(fifo));
    EXPECT_FALSE(OutsideFiles::Locked(path(QStringLiteral("missing.txt"))));
}

}  // namespace
