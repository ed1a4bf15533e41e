// A scheduler SIGKILLed at each step of its start-up maintenance, with the
// real programs: the family comes back on its own. The supervisor's waits on
// the maintenance end once that scheduler is gone, it starts a new one, whose
// maintenance clears what the killed one left (every pause flag set, no
// connect.flg), and a row queued at the kill is delivered within 60 s.
#include "DeliveringFamily.h"

namespace {

class KilledInMaintenance : public DeliveringFamily {
protected:
    QString schedLog() const { return QString::fromLatin1(readFile(path(QStringLiteral("Logs/ZLSched.log")))); }
    void killAt(const QString& step)
    {
        queue(QStringLiteral("before"));
        startZephlink();
        ASSERT_TRUE(waitFor([&] { return deliveries(journal(), QStringLiteral("before")) == 1; }, 90000))
            << log().toStdString();
        // The running scheduler is killed first: the maintenance to hit is
        // the one of its successor, started by the supervisor's watch.
        const QList<TestSignal::Process> first = ourRunning(QStringLiteral("zlsched"));
        ASSERT_EQ(first.size(), 1);
        // The test's own connection would keep the compaction from running.
        db.reset();
        const qsizetype from = monitor.received().size();
        ASSERT_TRUE(TestSignal::Send(first[0], SIGKILL));
        ASSERT_TRUE(waitForMonitorLine("ZLSched", step, from, 90000)) << log().toStdString() << schedLog().toStdString();
        const QList<TestSignal::Process> second = ourRunning(QStringLiteral("zlsched"));
        ASSERT_EQ(second.size(), 1);
        ASSERT_NE(second, first);
        ASSERT_TRUE(TestSignal::Send(second[0], SIGKILL));
        db = std::make_unique<DBObject>();
        queue(QStringLiteral("after"));

        EXPECT_TRUE(waitFor([&] { return deliveries(journal(), QStringLiteral("after")) == 1; }, 60000))
            << log().toStdString() << schedLog().toStdString();
        EXPECT_EQ(deliveries(journal(), QStringLiteral("before")), 1);
        EXPECT_EQ(ourProcesses(QStringLiteral("zlsched")).size(), 1);
        EXPECT_FALSE(flag(QStringLiteral("SELECT \"zephlink_pause\" OR \"sched_pause\" OR \"rizedavi_pause\" FROM \"control\"")));
        if (!pg()) {
            EXPECT_TRUE(QFileInfo::exists(dbDir() + QStringLiteral("connect.flg")));
        }
    }
};
ZL_DB_ENGINES(KilledInMaintenance);

// The steps in their order, each by the line that opens it.
TEST_P(KilledInMaintenance, AtTheStart) { killAt(QStringLiteral("Running cleanup routine")); }
TEST_P(KilledInMaintenance, WaitingForInterfaces) { killAt(QStringLiteral("Waiting for interfaces to pause")); }
TEST_P(KilledInMaintenance, WaitingForConnectors) { killAt(QStringLiteral("Waiting for connectors to pause")); }
TEST_P(KilledInMaintenance, WaitingForTheServerModule) { killAt(QStringLiteral("Waiting for server module to pause")); }
TEST_P(KilledInMaintenance, TrimmingTheLogs) { killAt(QStringLiteral("Trimming log files")); }
TEST_P(KilledInMaintenance, Compacting)
{
    if (pg())
        GTEST_SKIP() << "the server database is not compacted";
    killAt(QStringLiteral("Attempting to compact database"));
}
TEST_P(KilledInMaintenance, Purging) { killAt(QStringLiteral("Removing old entries from audit log")); }
TEST_P(KilledInMaintenance, ResettingTheFlags) { killAt(QStringLiteral("Resetting database flags")); }
TEST_P(KilledInMaintenance, AtTheEnd) { killAt(QStringLiteral("Module Resumed")); }

}  // namespace
