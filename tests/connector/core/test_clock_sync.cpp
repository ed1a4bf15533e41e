// The supervision tick's clock synchronisation on both engines, against a
// writer that keeps control.zephlink_time one hour ahead of this clock (as
// a scheduler on another computer would): the offset follows the stamp, a
// stamp that does not move gives the local clock, a scheduler that stops
// gives one line and keeps the offset, and the registry switch turns it off.
// On the server database the offset taken from the server at start stays.
// Also the tick's other settings: the send timer set by the first tick
// alone (interval 0 is off), the run flag's stop.
#include "connector/DialFormDb.h"

#include "shared/db/mdlDatabase.h"

#include <QTimer>

namespace {

class ClockSync : public DialFormDb {
protected:
    void SetUp() override
    {
        DialFormDb::SetUp();
        if (HasFatalFailure())
            return;
        // Real pauses: the writer runs inside the tick's waits.
        ctx().pauseHook = nullptr;
        ctx().SyncTimeWithServer = true;
        db->Execute("UPDATE \"settings\" SET \"dialers_poll\" = 0");
        db->Execute("UPDATE \"dialers\" SET \"run\" = TRUE WHERE \"num\" = 3");
        writer.setInterval(200);
        QObject::connect(&writer, &QTimer::timeout, [this] { stamp(); });
    }
    void TearDown() override
    {
        writer.stop();
        form->repeat_timer.stop();
        DialFormDb::TearDown();
    }
    void stamp(bool schedulerRunning = true)
    {
        const QDateTime ahead = QDateTime::currentDateTime().addSecs(3600);
        db->Execute(QStringLiteral("UPDATE \"control\" SET \"zephlink_time\" = ") +
                    mdlDatabase::SqlDate(VbValue(ahead)) + QStringLiteral(", \"sched_state\" = ") +
                    (schedulerRunning ? mdlDatabase::SqlTrue() : mdlDatabase::SqlFalse()));
    }
    void tick()
    {
        form->repeat_timer_Timer();
        form->repeat_timer.stop();
        mdlZLErrorLogging::FlushLogQueues();
    }
    double offsetSeconds() const { return ctx().ServerTimeOffset * 86400.0; }
    QTimer writer;
};
ZL_DB_ENGINES(ClockSync);

TEST_P(ClockSync, FollowsAStampAnHourAhead)
{
    if (pg()) {
        // The server database: the offset taken from the server at start
        // stays, whatever the stamp says.
        ctx().ServerTimeOffset = 0.001;
        stamp();
        writer.start();
        tick();
        EXPECT_EQ(ctx().ServerTimeOffset, 0.001);
        EXPECT_EQ(ownLog().count("Time synchronized with database"), 1);
        return;
    }
    stamp();
    writer.start();
    tick();
    EXPECT_NEAR(offsetSeconds(), 3600.0, 3.0);
    EXPECT_EQ(ownLog().count("Time synchronized with database"), 1);
    // Synchronised: later ticks leave the offset alone.
    tick();
    EXPECT_NEAR(offsetSeconds(), 3600.0, 3.0);
    EXPECT_NEAR(double(QDateTime::currentDateTime().secsTo(mdlDatabase::NowCorrected())), 3600.0, 3.0);

    // The scheduler stops: one line, the offset kept.
    writer.stop();
    stamp(false);
    tick();
    tick();
    EXPECT_EQ(ownLog().count("Unable to synchronize time with database. Using local time."), 1);
    EXPECT_NEAR(offsetSeconds(), 3600.0, 3.0);
}

TEST_P(ClockSync, AStampThatDoesNotMoveGivesTheLocalClock)
{
    ctx().ServerTimeOffset = 0.25;
    stamp();
    tick();
    if (pg()) {
        // No wait for the stamp: the server's offset stays.
        EXPECT_EQ(ctx().ServerTimeOffset, 0.25);
        EXPECT_TRUE(ownLog().contains("Time synchronized with database"));
        return;
    }
    EXPECT_EQ(ctx().ServerTimeOffset, 0.0);
    EXPECT_TRUE(ownLog().contains("Unable to synchronize time with database. Using local time."));
}

// A stop ends the wait for the stamp: a read the stop cut short, or one a
// stop came before, says nothing of the scheduler's clock, so the offset
// stays and no line says the clock could not be synchronised.
TEST_P(ClockSync, AStopEndsTheWaitForTheStampWithoutALine)
{
    if (pg())
        GTEST_SKIP() << "the server database takes its offset without a wait";
    struct Case {
        const char* what;
        int stopAtPause;  // 0: asked before the tick
        int pauses;       // the wait's pauses
    } cases[] = {{"asked during the wait", 2, 2}, {"asked before the tick", 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ctx().ServerTimeOffset = 0.25;
        form->ClockSyncPending = true;
        form->LastClockStamp = QDateTime();
        form->StopRequested = c.stopAtPause == 0;
        stamp();
        int pauses = 0;
        // The wait's pauses of half a second, counted (the hourly one aside).
        ctx().pauseHook = [&](double seconds) {
            if (seconds != 0.5)
                return;
            if (++pauses == c.stopAtPause)
                form->StopRequested = true;
        };
        tick();
        ctx().pauseHook = nullptr;
        EXPECT_EQ(pauses, c.pauses);
        EXPECT_EQ(ctx().ServerTimeOffset, 0.25);
        EXPECT_FALSE(ownLog().contains("Unable to synchronize time with database")) << ownLog().toStdString();
        EXPECT_FALSE(ownLog().contains("Time synchronized with database"));
        EXPECT_TRUE(form->ClockSyncPending);
        form->tmrStop.stop();
    }
}

TEST_P(ClockSync, OffWithoutTheSchedulerOrTheRegistrySwitch)
{
    ctx().ServerTimeOffset = 0.25;
    stamp(false);
    writer.start();
    tick();
    EXPECT_EQ(ctx().ServerTimeOffset, 0.25) << "scheduler not running";
    writer.stop();
    ctx().SyncTimeWithServer = false;
    stamp();
    writer.start();
    tick();
    tick();
    EXPECT_EQ(ctx().ServerTimeOffset, 0.25) << "SyncTimeWithServer false";
    EXPECT_FALSE(ownLog().contains("Time synchronized with database"));
}

TEST_P(ClockSync, TheFirstTickAloneSetsTheSendTimer)
{
    stamp(false);
    // dialers_poll 0 at the first tick: the send timer stays off for good.
    tick();
    EXPECT_FALSE(form->tmrSend.isActive());
    db->Execute("UPDATE \"settings\" SET \"dialers_poll\" = 3");
    tick();
    EXPECT_FALSE(form->tmrSend.isActive());
    EXPECT_EQ(form->repeat_timer.interval(), 3000);
    // run false: a stop is asked for, and the tick goes on.
    db->Execute("UPDATE \"dialers\" SET \"run\" = FALSE WHERE \"num\" = 3");
    tick();
    EXPECT_TRUE(form->StopRequested);
    EXPECT_TRUE(form->tmrStop.isActive());
    form->tmrStop.stop();
}

TEST_P(ClockSync, APositivePollAtTheFirstTickIsKept)
{
    stamp(false);
    db->Execute("UPDATE \"settings\" SET \"dialers_poll\" = 3");
    tick();
    EXPECT_TRUE(form->tmrSend.isActive());
    EXPECT_EQ(form->tmrSend.interval(), 3000);
    db->Execute("UPDATE \"settings\" SET \"dialers_poll\" = 7");
    tick();
    EXPECT_EQ(form->tmrSend.interval(), 3000);
    form->tmrSend.stop();
}

}  // namespace
