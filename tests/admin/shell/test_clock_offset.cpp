// The road's clock step on both engines: on SQLite the offset to the
// scheduler's clock stamp (a stamp writer stands in for the scheduler, an
// hour ahead), no wait when the scheduler is stopped or switched off, five
// seconds and TimeNotSynchronized for a frozen stamp; on PostgreSQL the
// server's clock.
#include "AdminFixture.h"

#include "shared/text/VbValue.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QTimer>

namespace {

using namespace mdlZLAdmin;

class ClockOffset : public InstalledAdminFixture {
protected:
    void SetUp() override
    {
        InstalledAdminFixture::SetUp();
        if (HasFatalFailure())
            return;
        setRegistry(mdlZLRegistry::ServicesKey, QStringLiteral("Sched_Run"), QStringLiteral("True"));
    }
    void setStamp(const QDateTime& t, bool running)
    {
        rawExec(QStringLiteral("UPDATE \"control\" SET \"sched_state\" = %1, \"zephlink_time\" = '%2'")
                    .arg(running ? QStringLiteral("TRUE") : QStringLiteral("FALSE"),
                         t.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))));
    }
    // Seconds the road took to the main window.
    double timedRoad()
    {
        QElapsedTimer t;
        t.start();
        EXPECT_EQ(runRoad(), -1);
        return t.elapsed() / 1000.0;
    }
};

TEST_P(ClockOffset, TheOffsetIsTakenRightAfterTheNextStamp)
{
    if (pg()) {
        EXPECT_LT(timedRoad(), 3.0);
        EXPECT_LT(std::abs(ctx().ServerTimeOffset) * 86400.0, 5.0);  // the same machine's clock
        EXPECT_FALSE(TimeNotSynchronized);
        return;
    }
    const qint64 aheadSeconds = 3600;
    setStamp(QDateTime::currentDateTime().addSecs(aheadSeconds), true);
    // The stand-in scheduler writes a new stamp 1.5 s after the road starts.
    QTimer::singleShot(1500, [&] { setStamp(QDateTime::currentDateTime().addSecs(aheadSeconds), true); });
    const double took = timedRoad();
    EXPECT_LT(took, 3.5 + 2.0);
    EXPECT_FALSE(TimeNotSynchronized);
    EXPECT_NEAR(ctx().ServerTimeOffset * 86400.0, double(aheadSeconds), 5.0);
    // The "Started" row carries the scheduler's clock.
    const QDateTime started = QDateTime::fromString(
        rawValue(QStringLiteral("SELECT \"time_stamp\" FROM \"audit\" WHERE \"change_type\" = 'Started'")).left(19),
        QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    EXPECT_LT(std::abs(QDateTime::currentDateTime().addSecs(aheadSeconds).secsTo(started)), 5);
}

TEST_P(ClockOffset, AStoppedSchedulerIsNotWaitedForAndAFrozenStampIsGivenUp)
{
    if (pg())
        GTEST_SKIP() << "the server's clock is read at once";
    setStamp(QDateTime::currentDateTime(), false);
    EXPECT_LT(timedRoad(), 3.0);
    EXPECT_TRUE(TimeNotSynchronized);
    EXPECT_EQ(ctx().ServerTimeOffset, 0.0);
    delete zladmin::MainWindow();
    AdminDb.reset();

    QList<double> pauses;
    ctx().pauseHook = [&](double s) { pauses << s; };
    setStamp(QDateTime::currentDateTime(), true);
    EXPECT_EQ(runRoad(), -1);
    EXPECT_TRUE(TimeNotSynchronized);
    EXPECT_EQ(pauses.count(0.5), 10);
    ctx().pauseHook = nullptr;
    delete zladmin::MainWindow();
    AdminDb.reset();

    // Switched off in the registry: neither waited for nor suspected.
    setRegistry(mdlZLRegistry::ServicesKey, QStringLiteral("Sched_Run"), QStringLiteral("False"));
    EXPECT_LT(timedRoad(), 3.0);
    EXPECT_FALSE(TimeNotSynchronized);
}

ZL_DB_ENGINES(ClockOffset);

}  // namespace
