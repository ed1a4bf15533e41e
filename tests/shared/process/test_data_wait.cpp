// The shared data wait: a wake (data, a close, the stop) ends an idle long
// before its deadline, also an outer wait's idle when the wake came during
// an inner one; a wake between two looks is not lost; the stop ends a wait;
// and a clock made of nowMs and pause passes its waits in virtual time.
#include "support/ZlTest.h"

#include "shared/process/DataWait.h"

#include <QElapsedTimer>
#include <QTimer>

namespace {

class DataWaitTest : public ZlTest {};

constexpr qint64 kLong = 60000;  // a deadline no wait here may reach

}  // namespace

TEST_F(DataWaitTest, WakeEndsTheIdleOfEveryRunningWait)
{
    bool ready = false;
    QTimer::singleShot(20, [&] {
        ready = true;
        DataWait::Wake();
    });
    QElapsedTimer t;
    t.start();
    EXPECT_TRUE(DataWait::For(WaitClock::Real(), kLong, [&] { return ready; }));
    EXPECT_LT(t.elapsed(), kLong / 2);

    // The outer wait's data comes while an inner wait idles.
    bool outer = false, inner = false;
    QTimer::singleShot(10, [&] {
        QTimer::singleShot(20, [&] {
            outer = true;
            DataWait::Wake();
        });
        DataWait::For(WaitClock::Real(), 50, [&] { return inner; });
    });
    t.restart();
    EXPECT_TRUE(DataWait::For(WaitClock::Real(), kLong, [&] { return outer; }));
    EXPECT_LT(t.elapsed(), kLong / 2);
}

TEST_F(DataWaitTest, AWakeBetweenTwoLooksIsNotLostAndTheStopEndsTheWait)
{
    // The data came while the look ran (outside any idle).
    int looks = 0;
    QElapsedTimer t;
    t.start();
    EXPECT_TRUE(DataWait::For(WaitClock::Real(), kLong, [&] {
        if (++looks == 1)
            DataWait::Wake();
        return looks == 2;
    }));
    EXPECT_LT(t.elapsed(), kLong / 2);

    bool stop = false;
    QTimer::singleShot(20, [&] {
        stop = true;
        DataWait::Wake();
    });
    t.restart();
    EXPECT_FALSE(DataWait::For(WaitClock::Real(), kLong, [] { return false; }, [&] { return stop; }));
    EXPECT_LT(t.elapsed(), kLong / 2);
}

TEST_F(DataWaitTest, AnIdleEndsAtItsDeadlineWhileOtherTimersRun)
{
    // Timers that wake nobody (a poll tick) keep the dispatcher turning;
    // the wait still ends at its own deadline, not at theirs. An idle that
    // took each turn of the dispatcher for the start of its time would run
    // as long as the ticks come, so they stop on their own after a while
    // far past the wait's deadline, and the wait must end before that.
    constexpr int kTicksBeforeTheyStop = 1000;  // 5 s of ticks
    QTimer tick;
    int ticks = 0;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        if (++ticks == kTicksBeforeTheyStop)
            tick.stop();
    });
    tick.start(5);
    QElapsedTimer t;
    t.start();
    EXPECT_FALSE(DataWait::For(WaitClock::Real(), 80, [] { return false; }));
    EXPECT_GE(t.elapsed(), 80);
    EXPECT_TRUE(tick.isActive()) << "the wait ended only once the other timer stopped, after " << t.elapsed() << " ms";
    EXPECT_LT(t.elapsed(), kLong / 2);
    EXPECT_GT(ticks, 1);
}

TEST_F(DataWaitTest, VirtualClockPassesItsTimeWithoutSleeping)
{
    qint64 now = 0;
    int pauses = 0;
    WaitClock clock;
    clock.nowMs = [&] { return now; };
    clock.pause = [&](double s) {
        ++pauses;
        now += qint64(s * 1000);
    };
    QElapsedTimer t;
    t.start();
    EXPECT_FALSE(DataWait::For(clock, 30000, [] { return false; }));
    EXPECT_EQ(now, 30000);
    EXPECT_EQ(pauses, 300);  // idles of at most 0.1 s each
    EXPECT_TRUE(DataWait::For(clock, 30000, [&] { return now >= 31000; }));
    EXPECT_EQ(now, 31000);
    // A condition without an event is looked at as often as asked.
    int looks = 0;
    DataWait::For(clock, 1000, [&] { return ++looks < 0; }, {}, 50);
    EXPECT_EQ(looks, 21);
    EXPECT_LT(t.elapsed(), 5000);
}
