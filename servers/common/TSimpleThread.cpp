#include "servers/common/TSimpleThread.h"

#include <QCoreApplication>

std::atomic<int> TSimpleThread::live_{0};

TSimpleThread::TSimpleThread(std::function<void()> fn) : fn_(std::move(fn)) {}

bool TSimpleThread::StartWorker(std::function<void()> fn)
{
    auto* t = new TSimpleThread(std::move(fn));
    t->setStackSize(StackSize);
    // Deleted where an event loop runs: the main thread's, never the
    // thread's own (it cannot delete itself while it runs).
    if (QCoreApplication::instance())
        t->moveToThread(QCoreApplication::instance()->thread());
    connect(t, &QThread::finished, t, &QObject::deleteLater);
    live_.fetch_add(1);
    t->start(QThread::LowPriority);
    return true;
}

int TSimpleThread::LiveWorkers()
{
    return live_.load();
}

void TSimpleThread::run()
{
    try {
        fn_();
    } catch (...) {
        // A worker's errors are its routine's to report; none may end the
        // process from a thread.
    }
    fn_ = nullptr;
    live_.fetch_sub(1);
}
