#include "shared/mdlZLCommonProcess.h"

#include "shared/ProcessContext.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <cmath>

namespace mdlZLCommon {

namespace {

void processPending()
{
    if (QCoreApplication::instance())
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

}  // namespace

void Pause(double seconds)
{
    processPending();
    if (ctx().pauseHook) {
        ctx().pauseHook(seconds);
    } else {
        // Halves to even, as the original's conversion of the milliseconds.
        WaitMs(static_cast<qint64>(std::nearbyint(seconds * 1000.0)));
    }
    processPending();
}

void WaitMs(qint64 ms)
{
    if (ms <= 0) {
        processPending();
        return;
    }
    if (!QCoreApplication::instance()) {
        // No event loop to serve: a plain sleep is all a wait can be.
        QThread::msleep(static_cast<unsigned long>(ms));
        return;
    }
    // A loop of its own with a deadline of its own: the original shared one
    // named timer between all waits of a program, so a short wait begun in an
    // event handler cut a long outer wait short (or stretched it). Here an
    // outer wait whose deadline passes while an inner one runs ends as soon
    // as the inner one returns; an early exit of the loop (an application
    // quit) does not shorten the wait either.
    QDeadlineTimer deadline(ms, Qt::PreciseTimer);
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    while (!deadline.hasExpired()) {
        const qint64 left = deadline.remainingTime();
        if (left <= 0)
            break;
        timer.start(static_cast<int>(qMin<qint64>(left, 24LL * 3600 * 1000)));
        loop.exec(QEventLoop::AllEvents);
    }
    timer.stop();
}

}  // namespace mdlZLCommon
