#include "shared/process/DataWait.h"

#include "shared/process/ProcessContext.h"
#include "shared/process/mdlZLCommonProcess.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QList>
#include <QThread>
#include <QTimer>

#include <chrono>
#include <memory>

namespace {

constexpr qint64 kVirtualStepMs = 100;
constexpr qint64 kLongestIdleMs = 24LL * 3600 * 1000;

// The loops of the waits now idling, innermost last. A wake ends all of
// them: an outer wait whose data came while an inner one idled must look
// again as soon as the inner one returns. Per thread: a socket wakes the
// thread it lives in, and the mail server's delivery threads wait at once.
QList<QEventLoop*>& idling()
{
    thread_local QList<QEventLoop*> loops;
    return loops;
}

bool& wokenMeanwhile()
{
    thread_local bool woken = false;
    return woken;
}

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
    for (QEventLoop* loop : idling())
        loop->quit();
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
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    timer.start(static_cast<int>(qMin(ms, kLongestIdleMs)));
    idling().append(&loop);
    loop.exec(QEventLoop::AllEvents);
    idling().removeOne(&loop);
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
