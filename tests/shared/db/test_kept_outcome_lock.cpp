// The kept outcomes' lock: only the connector's own file (the service's, of
// one name, open to nobody else) is taken; any other at its name (another
// account's, one its group may open, a link, a FIFO, a second name) is
// refused with its line once, left as it stands and never replaced, and no
// take of it hangs. The lock taken names its holder, so that a wait as long
// as a keep's says who holds it.
#include "shared/db/OutcomeWrites.h"
#include "shared/files/KeptOutcomes.h"
#include "shared/log/mdlZLErrorLogging.h"
#include "shared/process/ProcessContext.h"
#include "support/Plantings.h"
#include "support/ZlTest.h"

#include <QDir>

#include <functional>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class KeptOutcomeLockTest : public ZlTest {
protected:
    void SetUp() override
    {
        ZlTest::SetUp();
        ctx().log_level = 3;
        ctx().log_to_disk = true;
    }
    QString file() const { return KeptOutcomes::FileOf(path(QStringLiteral("Database/")), 3); }
    QString lock() const { return file() + QStringLiteral(".lock"); }
    static int linesWith(const QString& text)
    {
        int n = 0;
        for (const QString& l : mdlZLErrorLogging::OwnLogQueue())
            n += l.contains(text) ? 1 : 0;
        return n;
    }
};

TEST_F(KeptOutcomeLockTest, OnlyTheConnectorsOwnLockIsTaken)
{
    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("Database"))));
    struct Row {
        std::function<bool()> plant;
        const char* name;
        const char* why;
    };
    std::vector<Row> rows;
    for (const PlantingCase& c : PlantingCases()) {
        const char* why = c.kind == Planting::OtherAccount    ? "is not owned by the service"
                          : c.kind == Planting::GroupWritable ? "is open to its group or others"
                                                              : c.why;
        rows.push_back({[this, c] { return Plant(c.kind, lock(), {}, path(QStringLiteral("aside"))); }, c.name, why});
    }
    // A group that may only read it may hold it too: flock needs no more.
    rows.push_back({[this] { return Sound(lock(), {}) && ::chmod(QFile::encodeName(lock()).constData(), 0640) == 0; },
                    "the group's 0640", "is open to its group or others"});
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        mdlZLErrorLogging::OwnLogQueue().clear();
        ASSERT_TRUE(r.plant());
        struct stat before {};
        ASSERT_EQ(::lstat(QFile::encodeName(lock()).constData(), &before), 0);
        for (int take = 0; take < 2; ++take) {
            KeptOutcomeFile kept;
            kept.SetFile(file(), 3);
            EXPECT_FALSE(kept.Lock(0));
        }
        const QString line = QStringLiteral("Kept outcomes lock %1 - not used: %2 (owner ").arg(QLatin1String(r.why), lock());
        EXPECT_EQ(linesWith(line), 1) << mdlZLErrorLogging::OwnLogQueue().join('\n').toStdString();
        EXPECT_EQ(linesWith(QStringLiteral("; fix: remove it")), 1);
        // Left as it stands: never replaced, never made ours.
        struct stat after {};
        ASSERT_EQ(::lstat(QFile::encodeName(lock()).constData(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_EQ(after.st_uid, before.st_uid);
        ASSERT_EQ(::unlink(QFile::encodeName(lock()).constData()), 0);
    }

    // The connector's own: made 0600 whatever the umask, and it names its
    // holder to whoever waits for it.
    KeptOutcomeFile holder;
    holder.SetFile(file(), 3);
    ASSERT_TRUE(holder.Lock(0));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(lock()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    KeptOutcomeFile waiter;
    waiter.SetFile(file(), 3);
    EXPECT_FALSE(waiter.Lock(0));
    const int fd = ::open(QFile::encodeName(lock()).constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(KeptOutcomeLock::HeldLine(fd, lock(), KeptOutcomeLock::kKeepWaitMs),
              QStringLiteral("Kept outcomes lock held longer than 60 s by process %1 (uid %2): %3")
                  .arg(qint64(::getpid()))
                  .arg(::geteuid())
                  .arg(lock()));
    ::close(fd);
    holder.Unlock();
    EXPECT_TRUE(waiter.Lock(0));
    waiter.Unlock();
}

}  // namespace
