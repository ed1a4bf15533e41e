// Waiting in tests: waitFor polls a condition until it holds or a deadline
// passes, running the test's own Qt events between looks (servers, sockets
// and timers of the test keep working), so a wait ends as soon as the state
// is reached; it returns the condition's last value. spinEvents runs the
// event loop for a while.
#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <functional>

// Runs the event loop for about ms milliseconds.
inline void spinEvents(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// True as soon as cond holds; false when it still fails after ms (15 s
// unless told: generous, for a loaded machine).
inline bool waitFor(const std::function<bool()>& cond, int ms = 15000)
{
    // Short looks: the condition is usually a file or a row, cheap to read.
    constexpr int kStepMs = 50;
    const QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) {
        if (cond())
            return true;
        const int step = int(std::min<qint64>(kStepMs, std::max<qint64>(1, deadline.remainingTime())));
        if (QCoreApplication::instance())
            spinEvents(step);
        else
            QThread::msleep(step);
    }
    return cond();
}
