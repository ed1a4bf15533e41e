#include "shared/process/mdlRestartSleep.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <QThread>

#include <cmath>

namespace mdlRestart {

namespace {

void sleepOnce(int ms)
{
    if (SleepHook()) {
        SleepHook()(ms);
    } else if (ms > 0 && QCoreApplication::instance()) {
        // The wait runs the program's events as they come: a stop signal or
        // a window's close ends the program within the wait, not after it.
        QEventLoop loop;
        QTimer::singleShot(ms, &loop, &QEventLoop::quit);
        loop.exec();
        return;
    } else if (ms > 0) {
        QThread::msleep(static_cast<unsigned long>(ms));
    }
    if (QCoreApplication::instance())
        QCoreApplication::processEvents();
}

}  // namespace

std::function<void(int ms)>& SleepHook()
{
    static std::function<void(int ms)> hook;
    return hook;
}

void SleepSeconds(float seconds)
{
    if (!(seconds > 0))
        seconds = 0;  // a negative or NaN wait sleeps nothing
    if (seconds > 1) {
        const long whole = std::lrint(seconds);  // the default mode rounds halves to even
        for (long i = 0; i < whole; ++i)
            sleepOnce(1000);
        return;
    }
    sleepOnce(static_cast<int>(std::lrint(seconds * 1000.0f)));
}

}  // namespace mdlRestart
