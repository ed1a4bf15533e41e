// The status pages over the real family on both engines: zlsched and a link
// zlconnector3 run from the build (the test writes the scheduler's flag as
// the supervisor does once it sees it run; the connector writes its own);
// the scheduler's, the desktop client's and the connector's pages show them
// running, and after SIGTERM to both, Refresh shows them stopped.
#include "admin/PanelFixture.h"
#include "support/TestSignal.h"

#include "admin/status/connector_status.h"
#include "admin/status/global_status.h"
#include "admin/status/service_status.h"

#include <QProcess>

#include <csignal>

namespace {

using namespace mdlZLAdmin;
using namespace zladmin;

class LiveStatus : public PanelFixture {
protected:
    void SetUp() override
    {
        PanelFixture::SetUp();
        if (HasFatalFailure())
            return;
        for (const char* f : {"zlsched", "zlconnector"})
            if (!QFileInfo::exists(program(QLatin1String(f))))
                GTEST_SKIP() << "not built: " << f;
        user(QStringLiteral("someone"), 'r');
        rawExec(QStringLiteral("UPDATE \"control\" SET \"sched_run\" = TRUE, \"sched_state\" = FALSE"));
        rawExec(QStringLiteral("UPDATE \"dialers\" SET \"run\" = (\"num\" = 3), \"pause\" = FALSE, \"state\" = FALSE"));
        ASSERT_TRUE(QFile::link(program(QStringLiteral("zlconnector")), path(QStringLiteral("zlconnector3"))));
    }
    void TearDown() override
    {
        for (QProcess* p : {&sched, &connector})
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished(5000);
            }
        PanelFixture::TearDown();
    }
    void run(QProcess& p, const QString& file)
    {
        p.setProcessEnvironment(environment());
        p.setStandardOutputFile(path(QFileInfo(file).fileName() + QStringLiteral(".out")));
        p.setStandardErrorFile(path(QFileInfo(file).fileName() + QStringLiteral(".err")));
        p.start(file, {});
        ASSERT_TRUE(p.waitForStarted(5000));
    }
    bool flagSet(const QString& sql) { return rawValue(sql) == QLatin1String("1") || rawValue(sql) == QLatin1String("true"); }
    static void stop(QProcess& p)
    {
        TestSignal::Send(p, SIGTERM);
        EXPECT_TRUE(p.waitForFinished(30000));
    }
    QProcess sched, connector;
};

TEST_P(LiveStatus, RunningThenStopped)
{
    const QString schedState = QStringLiteral("SELECT CASE WHEN \"sched_state\" THEN 1 ELSE 0 END FROM \"control\"");
    const QString dialerState =
        QStringLiteral("SELECT CASE WHEN \"state\" THEN 1 ELSE 0 END FROM \"dialers\" WHERE \"num\" = 3");
    // The scheduler's start-up maintenance wants the database to itself.
    closeRaw();
    run(sched, program(QStringLiteral("zlsched")));
    ASSERT_TRUE(waitFor([&] { return readFile(path(QStringLiteral("Logs/ZLSched.log"))).contains("Module Resumed"); },
                        60000))
        << "zlsched did not come up: " << readFile(path(QStringLiteral("Logs/ZLSched.log"))).toStdString();
    // What the supervisor writes once it sees the scheduler run.
    rawExec(QStringLiteral("UPDATE \"control\" SET \"sched_state\" = TRUE"));
    run(connector, path(QStringLiteral("zlconnector3")));
    ASSERT_TRUE(waitFor([&] { return flagSet(dialerState); }, 30000)) << "zlconnector3 did not come up";
    start();

    auto* scheduler = open<service_status>(QStringLiteral("Scheduler\\Status"));
    ASSERT_NE(scheduler, nullptr);
    EXPECT_EQ(scheduler->fstatus.text(), QStringLiteral("Running"));
    EXPECT_EQ(scheduler->fstatus.palette().color(QPalette::Text), QColor(0, 192, 0));
    auto* gui = open<service_status>(QStringLiteral("Interfaces\\GUI Client\\Status"));
    ASSERT_NE(gui, nullptr);
    EXPECT_EQ(gui->fstatus.text(), QStringLiteral("Running"));
    auto* all = open<global_status>(QStringLiteral("Connectors\\Global\\Status"));
    ASSERT_NE(all, nullptr);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(all->dialer[i]->text(), i == 2 ? QStringLiteral("Running") : QStringLiteral("Stopped")) << i + 1;
    auto* one = open<connector_status>(QStringLiteral("Connectors\\Connector3\\Status"));
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(one->fstatus.text(), QStringLiteral("Running"));

    stop(connector);
    stop(sched);
    QTest::mouseClick(&one->refresh, Qt::LeftButton);
    EXPECT_EQ(one->fstatus.text(), QStringLiteral("Stopped"));
    scheduler = open<service_status>(QStringLiteral("Scheduler\\Status"));
    EXPECT_EQ(scheduler->fstatus.text(), QStringLiteral("Stopped"));
    EXPECT_EQ(scheduler->fstatus.palette().color(QPalette::Text), QColor(255, 0, 0));
}

ZL_DB_ENGINES(LiveStatus);

}  // namespace
