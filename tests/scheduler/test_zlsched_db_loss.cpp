// The zlsched program when its server database goes away: a private
// PostgreSQL cluster of this test alone is stopped under a running
// scheduler, which must halt with the database error, tell the monitor and
// end; once the server is back, control.sched_state is as the scheduler
// last wrote it (a halt never writes it).
#include "SchedDbTest.h"
#include "support/UdpCatcher.h"

#include "shared/registry/Registry.h"
#include "shared/registry/mdlZLRegistry.h"
#include "support/Wait.h"
#include "support/InstallRegistry.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <functional>
#include <unistd.h>
#include "support/paths/TestPaths.h"

namespace {

const QString kPgBin = QStringLiteral("/usr/lib/postgresql/15/bin/");

// The fixture owns a whole PostgreSQL cluster, so stopping it disturbs no other test. SetUp starts
// the cluster, points ZL_PG_STATE at it and only then runs the base set-up; TearDown undoes this
// in reverse, with the scheduler ended first.
class SchedDatabaseLoss : public SchedDbTest {
protected:
    void SetUp() override
    {
        stateDir = std::make_unique<QTemporaryDir>(QStringLiteral("/tmp/zlpgs-XXXXXX"));
        ASSERT_TRUE(stateDir->isValid());
        ASSERT_EQ(script(QStringLiteral("start")), 0) << "private cluster did not start";
        oldState = qgetenv("ZL_PG_STATE");
        // Has to come before the base SetUp and the start of zlsched, so that both run with the
        // variable naming the private cluster. The old value is kept for TearDown, which unsets
        // the variable if there was none.
        qputenv("ZL_PG_STATE", stateDir->path().toUtf8());
        SchedDbTest::SetUp();
        ASSERT_TRUE(monitor.ok());
        using namespace mdlZLRegistry;
        // The catcher's port is registered as the monitor's, so the scheduler's datagrams arrive
        // in this test.
        RegisterAppInstall({dbDir(), path(QStringLiteral("Logs/")), QString(), monitor.port()});
        // Archiving is off and the length is large so that trimming takes no line away: the test
        // counts lines over the whole run.
        rawExec(QStringLiteral("UPDATE \"settings\" SET \"log_level\" = 3, \"log_to_disk\" = TRUE, "
                               "\"archivelogs\" = FALSE, \"log_length\" = 1000000"));
        rawExec(QStringLiteral("UPDATE \"control\" SET \"sched_run\" = TRUE, \"zephlink_state\" = FALSE, "
                               "\"rizedavi_state\" = FALSE, \"roverid_state\" = FALSE, \"zovera_state\" = FALSE, "
                               "\"vedezo_state\" = FALSE, \"dazazuzaz_state\" = FALSE"));
        rawExec(QStringLiteral("UPDATE \"dialers\" SET \"state\" = FALSE"));
    }
    void TearDown() override
    {
        // Still running only when the test gave up early. The scheduler must be gone before the
        // database is taken down under it.
        if (proc.state() != QProcess::NotRunning) {
            proc.kill();
            proc.waitForFinished(5000);
        }
        SchedDbTest::TearDown();
        script(QStringLiteral("stop"));
        if (oldState.isEmpty())
            qunsetenv("ZL_PG_STATE");
        else
            qputenv("ZL_PG_STATE", oldState);
    }
    int script(const QString& action)
    {
        QProcess p;
        p.start(QStringLiteral("bash"), {ZlTestPaths::SourceDir() + QStringLiteral("/scripts/pg-throwaway.sh"), action, stateDir->path()});
        // A script that cannot be started or overruns its two minutes gives -1, which no caller
        // takes for success.
        return p.waitForFinished(120000) ? p.exitCode() : -1;
    }
    // Stops or starts the private server in place, keeping its data.
    int server(bool start)
    {
        const QString dir = QString::fromUtf8(readFile(stateDir->path() + QStringLiteral("/cluster"))).trimmed();
        const QString conninfo = QString::fromUtf8(readFile(stateDir->path() + QStringLiteral("/conninfo")));
        // The port is taken from the saved connection info (port=5433 would give 5433) and used
        // again on restart, so that connection info stays valid.
        const QString port = QRegularExpression(QStringLiteral("port=(\\d+)")).match(conninfo).captured(1);
        QStringList args = {kPgBin + QStringLiteral("pg_ctl"), QStringLiteral("-D"), dir + QStringLiteral("/data"),
                            QStringLiteral("-w")};
        // Options given through -o are not stored in the data directory, so a start has to repeat
        // them. The fast mode of the stop disconnects clients; a smart stop would wait for the
        // scheduler to leave by itself. With -w, pg_ctl returns only once the server is up or
        // down.
        if (start)
            args << QStringLiteral("-l") << dir + QStringLiteral("/server.log") << QStringLiteral("-o")
                 << QStringLiteral("-c listen_addresses=127.0.0.1 -p %1 -k %2 -c fsync=off").arg(port, dir)
                 << QStringLiteral("start");
        else
            args << QStringLiteral("-m") << QStringLiteral("fast") << QStringLiteral("stop");
        QProcess p;
        // pg_ctl refuses to run as root, so root hands the same command line to the postgres user.
        if (::getuid() == 0)
            p.start(QStringLiteral("runuser"), QStringList{QStringLiteral("-u"), QStringLiteral("postgres"), QStringLiteral("--")} + args);
        else
            p.start(args.first(), args.mid(1));
        return p.waitForFinished(60000) ? p.exitCode() : -1;
    }
    QString log() const { return QString::fromLatin1(readFile(path(QStringLiteral("Logs/ZLSched.log")))); }
    // The two spaces before and the CR LF after make this count only entries whose message ends
    // exactly with the given text.
    int count(const QString& line) const { return int(log().count(QStringLiteral("  ") + line + QStringLiteral("\r\n"))); }

    // Deleting this object removes the directory, which happens after TearDown has stopped the
    // cluster in it.
    std::unique_ptr<QTemporaryDir> stateDir;
    QByteArray oldState;
    UdpCatcher monitor;
    QProcess proc;
};
INSTANTIATE_TEST_SUITE_P(Server, SchedDatabaseLoss, ::testing::Values(SqlEngine::Postgres),
                         [](const ::testing::TestParamInfo<SqlEngine>&) { return "PostgreSQL"; });

TEST_P(SchedDatabaseLoss, StoppedServerHaltsTheScheduler)
{
    db->CloseDb();
    proc.setProcessEnvironment(environment());
    proc.setStandardOutputFile(QProcess::nullDevice());
    proc.setStandardErrorFile(QProcess::nullDevice());
    proc.start(program(QStringLiteral("zlsched")), {});
    ASSERT_TRUE(proc.waitForStarted(5000));
    ASSERT_TRUE(waitFor([&] { return count(QStringLiteral("Module Resumed")) == 1; }, 15000)) << log().toStdString();
    // A pause and its end leave sched_state true: the last the scheduler wrote.
    rawExec(QStringLiteral("UPDATE \"control\" SET \"sched_pause\" = TRUE"));
    ASSERT_TRUE(waitFor([&] { return count(QStringLiteral("Module paused")) == 1; }, 6000));
    rawExec(QStringLiteral("UPDATE \"control\" SET \"sched_pause\" = FALSE"));
    // The count runs over the whole log: the start already wrote one "Module Resumed", so the end
    // of the pause shows as the second. Waiting for 1 would succeed at once.
    ASSERT_TRUE(waitFor([&] { return count(QStringLiteral("Module Resumed")) == 2; }, 4000));
    // The test's own connections go first, so the stop hits only the scheduler's.
    closeRaw();
    db.reset();
    ASSERT_EQ(server(false), 0);
    ASSERT_TRUE(proc.waitForFinished(120000)) << "the scheduler did not end";

    // Read once the process has ended, so the log is complete. The error number and text are left
    // open, but the pattern holds them to one line that also names a procedure.
    const QString own = log();
    EXPECT_TRUE(QRegularExpression(
                    QStringLiteral("  Program Halted\\. Database error: \\d+ [^\\r\\n]* in Procedure: [a-z_]+\\r\\n"))
                    .match(own)
                    .hasMatch())
        << own.toStdString();
    QStringList dg;
    for (const QByteArray& d : monitor.take(0, 500))
        dg << QString::fromLatin1(d);
    // Counts datagrams, not matches: each adds at most one.
    const auto matching = [&](const QString& re) {
        int n = 0;
        for (const QString& d : dg)
            n += QRegularExpression(re).match(d).hasMatch() ? 1 : 0;
        return n;
    };
    // The halt must be told exactly once, while the stopped message, whose last field is empty but
    // for the CR, may come more than once.
    EXPECT_EQ(matching(QStringLiteral("^ZLSched\\|[^|]+\\|general\\|Program Halted\\. Database error: ")), 1)
        << dg.join(QLatin1Char('\n')).toStdString();
    EXPECT_GE(matching(QStringLiteral("^ZLSched\\|[^|]+\\|stopped\\|\\r$")), 1);

    ASSERT_EQ(server(true), 0);
    // The restarted server has the same data, so this is the value from before the stop. A halt
    // that wrote sched_state as false would show here; either text form of true is accepted.
    const QString state = rawValue(QStringLiteral("SELECT \"sched_state\" FROM \"control\""));
    EXPECT_TRUE(state == QLatin1String("1") || state == QLatin1String("true")) << state.toStdString();
}

}  // namespace
