// A stop of the real family while it is starting: the service program's
// SIGTERM met while the scheduler runs its start-up maintenance (which reads
// no run flag until it is done), or while the supervisor is starting the
// scheduler. The service program ends within its usual few seconds, and no
// program of the home outlives it.
#include "DeliveringFamily.h"

#include <QElapsedTimer>

namespace {

class StopInStartup : public DeliveringFamily {
protected:
    void stopAt(const QByteArray& program, const QString& text)
    {
        startZephlink();
        ASSERT_TRUE(waitForMonitorLine(program, text, 0, 90000)) << log().toStdString();
        QElapsedTimer sinceStop;
        sinceStop.start();
        zephlink->terminate();
        // Its usual stop: the interfaces and connectors asked, 3 s, the
        // scheduler asked, its end seen. Generous for a loaded machine, far
        // below the scheduler's maintenance waits of 30 s each.
        constexpr int kStopMs = 15000;
        ASSERT_TRUE(zephlink->waitForFinished(kStopMs)) << log().toStdString();
        EXPECT_TRUE(logHas(QStringLiteral("Module Stopped")));
        EXPECT_TRUE(waitFor([&] { return ourProcesses().isEmpty(); }, int(qMax<qint64>(1, kStopMs - sinceStop.elapsed()))))
            << "still running: " << ourProcesses().size() << "\n"
            << log().toStdString();
    }
};
ZL_DB_ENGINES(StopInStartup);

TEST_P(StopInStartup, DuringTheSchedulersMaintenance)
{
    stopAt("ZLSched", QStringLiteral("Waiting for connectors to pause"));
}

TEST_P(StopInStartup, WhileTheSchedulerIsBeingStarted)
{
    stopAt("Zephlink", QStringLiteral("Asking Scheduler module to start"));
}

}  // namespace
