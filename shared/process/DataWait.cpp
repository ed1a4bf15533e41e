#include "shared/process/DataWait.h"

#include "shared/process/ProcessContext.h"
#include "shared/process/mdlZLCommonProcess.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEventLoop>
#include <QObject>
#include <QThread>
#include <QTimerEvent>

#include <chrono>
#include <memory>
#include <utility>

namespace {

constexpr qint64 kVirtualStepMs = 100;
constexpr qint64 kLongestIdleMs = 24LL * 3600 * 1000;

// Wakes counted per thread: an idle ends as soon as the count has moved
// since it began, so one wake ends every idle running at the time, an outer
// wait's as well as the inner one's during which its data came. Per thread:
// a socket wakes the thread it lives in, and the mail server's delivery
// threads wait at once.
quint64& wakes()
{
    thread_local quint64 count = 0;
    return count;
}

bool& wokenMeanwhile()
{
    thread_local bool woken = false;
    return woken;
}

// The deadline of one idle: a timer of the thread's dispatcher and nothing
// more. No loop of its own is built and none is quit, for quitting a loop
// wakes the dispatcher's poll through its pipe once more after every answer.
class IdleDeadline : public QObject {
public:
    explicit IdleDeadline(qint64 ms) : id_(startTimer(std::chrono::milliseconds(ms), Qt::PreciseTimer)) {}
    ~IdleDeadline() override
    {
        if (id_)
            killTimer(id_);
    }
    bool passed() const { return passed_ || !id_; }

protected:
    void timerEvent(QTimerEvent*) override
    {
        killTimer(id_);
        id_ = 0;
        passed_ = true;
    }

private:
    int id_;
    bool passed_ = false;
};

qint64 steadyMs()
{
    using namespace std::chrono;
    return qint64(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

}  // namespace

WaitClock WaitClock::Real()
{
    WaitClock c;
    c.nowMs = steadyMs;
    c.pause = [](double seconds) { mdlZLCommon::Pause(seconds); };
    c.idle = [](qint64 ms) {
        if (ctx().pauseHook)
            mdlZLCommon::Pause(double(qMin(ms, kVirtualStepMs)) / 1000.0);
        else
            DataWait::Idle(ms);
    };
    return c;
}

WaitClock WaitClock::Program()
{
    if (!ctx().pauseHook)
        return Real();
    auto now = std::make_shared<qint64>(0);
    WaitClock c;
    c.nowMs = [now] { return *now; };
    c.pause = [now](double seconds) {
        mdlZLCommon::Pause(seconds);
        *now += qint64(seconds * 1000.0 + 0.5);
    };
    c.idle = [now](qint64 ms) {
        const qint64 step = qBound<qint64>(0, ms, kVirtualStepMs);
        mdlZLCommon::Pause(double(step) / 1000.0);
        *now += step;
    };
    return c;
}

void WaitClock::idleFor(qint64 ms) const
{
    if (idle)
        idle(ms);
    else if (pause)
        pause(double(qBound<qint64>(0, ms, kVirtualStepMs)) / 1000.0);
}

namespace DataWait {

void Wake()
{
    wokenMeanwhile() = true;
    ++wakes();
}

void Idle(qint64 ms)
{
    if (!QCoreApplication::instance()) {
        // Nothing can arrive without an event loop; a short sleep keeps a
        // caller's deadline loop from spinning.
        QThread::msleep(static_cast<unsigned long>(qBound<qint64>(0, ms, qint64(10))));
        return;
    }
    if (ms <= 0 || std::exchange(wokenMeanwhile(), false)) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        return;
    }
    // Each turn returns once the events that came are handled: the wake
    // that one of them gave ends the idle with no further round.
    if (!QAbstractEventDispatcher::instance()) {
        // A thread not started by QThread has no dispatcher until a loop
        // asks for one.
        QEventLoop makesTheDispatcher;
    }
    const quint64 seen = wakes();
    const IdleDeadline deadline(qMin(ms, kLongestIdleMs));
    while (wakes() == seen && !deadline.passed())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    wokenMeanwhile() = false;
}

bool ProgramStopping() { return ctx().ProgramHalting; }

bool Until(const WaitClock& clock, qint64 deadlineMs, const std::function<bool()>& ready,
           const std::function<bool()>& stopping, qint64 lookEveryMs)
{
    for (;;) {
        if (stopping && stopping())
            return false;
        if (ready())
            return true;
        const qint64 left = deadlineMs - clock.nowMs();
        if (left <= 0)
            return false;
        clock.idleFor(lookEveryMs > 0 ? qMin(left, lookEveryMs) : left);
    }
}

bool For(const WaitClock& clock, qint64 ms, const std::function<bool()>& ready, const std::function<bool()>& stopping,
         qint64 lookEveryMs)
{
    return Until(clock, clock.nowMs() + ms, ready, stopping, lookEveryMs);
}

}  // namespace DataWait
