// Two homes served by one program folder (staging beside production): each
// home's zephlink starts and supervises a scheduler and a connector of its
// own, each home's row is delivered by its own connector into its own
// journal, and a SIGTERM to one supervisor ends that home's family only.
#include "DeliveringFamily.h"

namespace {

class TwoHomes : public DeliveringFamily {};
ZL_DB_ENGINES(TwoHomes);

TEST_P(TwoHomes, EachSupervisorRunsAndStopsItsOwnFamily)
{
    const QString other = path(QStringLiteral("second"));
    const Exec second = prepareOtherHome(other);
    ASSERT_FALSE(HasFailure());
    const QString otherJournal = other + QStringLiteral("/journal.txt");
    prepareDeliveries(second, otherJournal);
    queue(QStringLiteral("for the first home"));
    queue(second, QStringLiteral("for the second home"));

    startZephlink();
    ASSERT_TRUE(waitFor([&] { return deliveries(journal(), QStringLiteral("for the first home")) == 1; }, 90000))
        << log().toStdString();
    const QList<qint64> firstScheduler = processesOf(home(), QStringLiteral("zlsched"));
    ASSERT_EQ(firstScheduler.size(), 1);

    QProcess secondZephlink;
    secondZephlink.setProcessEnvironment(environmentOf(other));
    secondZephlink.start(prog + QStringLiteral("zephlink"), {});
    ASSERT_TRUE(secondZephlink.waitForStarted(5000));
    const auto secondLog = [&] { return QString::fromLatin1(readFile(other + QStringLiteral("/Logs/Zephlink.log"))); };
    EXPECT_TRUE(waitFor([&] { return deliveries(otherJournal, QStringLiteral("for the second home")) == 1; }, 90000))
        << secondLog().toStdString();
    EXPECT_EQ(processesOf(other, QStringLiteral("zlsched")).size(), 1);
    EXPECT_EQ(processesOf(other, QStringLiteral("zlconnector1")).size(), 1);
    EXPECT_EQ(deliveries(journal(), QStringLiteral("for the second home")), 0);
    EXPECT_EQ(deliveries(otherJournal, QStringLiteral("for the first home")), 0);

    // The second supervisor's stop waits for its own modules only.
    secondZephlink.terminate();
    EXPECT_TRUE(secondZephlink.waitForFinished(150000)) << secondLog().toStdString();
    if (secondZephlink.state() != QProcess::NotRunning) {
        secondZephlink.kill();
        secondZephlink.waitForFinished(3000);
    }
    EXPECT_TRUE(waitFor([&] { return processesOf(other).isEmpty(); }, 20000));
    EXPECT_EQ(processesOf(home(), QStringLiteral("zlsched")), firstScheduler);
    queue(QStringLiteral("for the first home again"));
    EXPECT_TRUE(waitFor([&] { return deliveries(journal(), QStringLiteral("for the first home again")) == 1; }, 60000))
        << log().toStdString();
}

}  // namespace
