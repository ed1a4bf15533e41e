// The real family in a fresh home, as the run script brings it up: zlsetup,
// then zephlink over copies of zlsched and zlconnector (with its sixteen
// links) in the test's own program folder. The scheduler's start-up
// maintenance pauses the service once; a killed scheduler is started again;
// zephlink_run 0 ends every program of the family within the stop's waits.
#include "support/FixtureModes.h"
#include "support/ProgramProcesses.h"
#include "support/UdpCatcher.h"
#include "support/ZlTest.h"

#include "shared/db/DBObject.h"
#include "shared/process/ProcessContext.h"
#include "shared/db/RecordSet.h"
#include "shared/registry/mdlZLRegistry.h"
#include "support/Wait.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <csignal>
#include <functional>

namespace {

class RealFamily : public ZlTest {
protected:
    void SetUp() override
    {
        ZlTest::SetUp();
        prog = path(QStringLiteral("prog/"));
        FixtureModes::Folder(prog);
        for (const char* f : {"zephlink", "zlsched", "zlconnector", "zlsetup", "create-database-jet-1000.sql",
                              "create-database-sql-1000.sql"}) {
            const QString from = binDir() + QLatin1Char('/') + QLatin1String(f);
            if (!QFileInfo::exists(from))
                GTEST_SKIP() << "not built: " << f;
            ASSERT_TRUE(QFile::copy(from, prog + QLatin1String(f)));
            QFile::setPermissions(prog + QLatin1String(f), QFile::permissions(from));
        }
        for (int n = 1; n <= 16; ++n)
            ASSERT_TRUE(QFile::link(QStringLiteral("zlconnector"), prog + QStringLiteral("zlconnector%1").arg(n)));
        qputenv("ZEPHLINK_UNIT_DIR", path(QStringLiteral("units")).toUtf8());
    }
    void TearDown() override
    {
        if (zephlink) {
            zephlink->kill();
            zephlink->waitForFinished(3000);
        }
        EndEveryProcessIn(prog);
        qunsetenv("ZEPHLINK_UNIT_DIR");
        ZlTest::TearDown();
    }
    QList<qint64> family(const QString& name = QString()) const { return ProcessesIn(prog, name); }
    bool flag(const QString& sql)
    {
        auto rs = db->OpenRecordset(sql);
        return !rs->Eof() && rs->Fields(0).toCBool().value_or(false);
    }
    QString log() { return QString::fromLatin1(readFile(path(QStringLiteral("Logs/Zephlink.log")))); }

    QString prog;
    std::unique_ptr<QProcess> zephlink;
    std::unique_ptr<DBObject> db;
};

TEST_F(RealFamily, BringUpPauseRestartAndStop)
{
    const RunResult setup = run(prog + QStringLiteral("zlsetup"), {}, 60000);
    ASSERT_EQ(setup.exitCode, 0) << setup.out.toStdString() << setup.err.toStdString();
    mdlZLRegistry::LoadSettings();
    ASSERT_EQ(ctx().Prog_Dir, prog);
    db = std::make_unique<DBObject>();
    db->Execute(QStringLiteral("UPDATE \"settings\" SET \"log_level\" = 2, \"log_to_disk\" = TRUE"));
    zephlink = std::make_unique<QProcess>();
    zephlink->setProcessEnvironment(environment());
    zephlink->start(prog + QStringLiteral("zephlink"), {});
    ASSERT_TRUE(zephlink->waitForStarted(5000));

    auto allUp = [&] {
        if (!flag(QStringLiteral("SELECT \"sched_state\" FROM \"control\"")))
            return false;
        auto rs = db->OpenRecordset(QStringLiteral("SELECT COUNT(*) FROM \"dialers\" WHERE \"state\" = TRUE"));
        return rs->Fields(0).toText() == QLatin1String("16");
    };
    ASSERT_TRUE(waitFor(allUp, 120000)) << log().toStdString();
    // The service writes its log lines from a queue on its own timer: the
    // states can be up before the lines are on disk.
    ASSERT_TRUE(waitFor([&] { return log().contains(QStringLiteral("Module Resumed (v")); }, 60000))
        << log().toStdString();
    const QString l = log();
    EXPECT_LT(l.indexOf(QStringLiteral("Module paused")), l.indexOf(QStringLiteral("Module Resumed (v")));
    EXPECT_GE(l.indexOf(QStringLiteral("Module paused")), 0);
    EXPECT_EQ(family(QStringLiteral("zlsched")).size(), 1);

    const QList<TestSignal::Process> sched = ProgramProcesses::Find(prog, QStringLiteral("zlsched"), false);
    ASSERT_EQ(sched.size(), 1);
    ASSERT_TRUE(TestSignal::Send(sched[0], SIGKILL));
    ASSERT_TRUE(waitFor([&] { return log().contains(QStringLiteral("Scheduler stop detected")); }, 20000));
    ASSERT_TRUE(waitFor([&] { return log().count(QStringLiteral("Scheduler start detected")) >= 2; }, 60000))
        << log().toStdString();
    EXPECT_GE(log().count(QStringLiteral("Asking Scheduler module to start")), 2);

    db->Execute(QStringLiteral("UPDATE \"control\" SET \"zephlink_run\" = FALSE"));
    ASSERT_TRUE(zephlink->waitForFinished(3000 + 150000));
    EXPECT_TRUE(waitFor([&] { return family().isEmpty(); }, 20000));
    // The orderly stop's marks: its exit and its writes. (Its last log lines
    // may be cut by the scheduler's log trimming, which runs meanwhile.)
    EXPECT_EQ(zephlink->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(zephlink->exitCode(), 0);
    EXPECT_FALSE(flag(QStringLiteral("SELECT \"sched_run\" FROM \"control\"")));
    auto rs = db->OpenRecordset(QStringLiteral("SELECT COUNT(*) FROM \"dialers\" WHERE \"run\" = TRUE"));
    EXPECT_EQ(rs->Fields(0).toText(), QStringLiteral("0"));
}

}  // namespace
