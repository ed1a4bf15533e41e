// The servers' worker thread: runs one routine once on one work item (the
// routine owns the item) and frees itself when its run has ended. A live
// count tells a stopping server how many workers still run. Threads get a
// small stack, so hundreds of them fit. The routine's escaping errors are
// swallowed: a worker never ends the process.
#pragma once

#include <QThread>

#include <atomic>
#include <functional>

class TSimpleThread : public QThread {
    Q_OBJECT
public:
    // Stack of every server thread (connections and workers).
    static constexpr uint StackSize = 512 * 1024;

    // Starts fn on a new thread at once, at "lower" priority (one step below
    // normal). The thread object is deleted by the main thread's event loop
    // after the run; fn must not outlive what it captures.
    static bool StartWorker(std::function<void()> fn);

    // Workers whose routine has not yet returned.
    static int LiveWorkers();

protected:
    void run() override;

private:
    explicit TSimpleThread(std::function<void()> fn);
    std::function<void()> fn_;
    static std::atomic<int> live_;
};
