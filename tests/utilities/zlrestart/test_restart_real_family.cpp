// zlrestart over the real family in desktop mode, on both engines (the
// database made first, zlsetup's switches and folders around it): zephlink with zlsched and the connectors from the test's program
// folder, beside two decoys: a "zlsched" outside the program folder and a
// "zlconnector17" inside it. Nothing is asked to stop during the first 10 s;
// then the family's processes are asked to stop and end, and the decoys live;
// a new zephlink from the program folder brings the scheduler and connector 1
// back; zlrestart has ended. The login watcher, no member of the watch list,
// is never killed: the stopped zephlink's orderly stop ends it, the new one
// runs one again, and the new zephlink's orderly stop ends that.
#include "support/FixtureModes.h"
#include "support/ProgramProcesses.h"
#include "support/SchemaDb.h"
#include "support/Wait.h"

#include "shared/db/DBObject.h"
#include "shared/registry/mdlZLRegistry.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

#include <csignal>

namespace {

class RestartRealFamily : public SchemaDb {
protected:
    void SetUp() override
    {
        SchemaDb::SetUp();
        if (HasFatalFailure())
            return;
        prog = path(QStringLiteral("prog/"));
        other = path(QStringLiteral("other/"));
        FixtureModes::Folder(prog);
        FixtureModes::Folder(other);
        for (const char* f : {"zephlink", "zlsched", "zlconnector", "zlsetup", "zlrestart", "zldbmonitor",
                              "create-database-jet-1000.sql", "create-database-sql-1000.sql"}) {
            const QString from = binDir() + QLatin1Char('/') + QLatin1String(f);
            if (!QFileInfo::exists(from))
                GTEST_SKIP() << "not built: " << f;
            copy(from, prog + QLatin1String(f));
        }
        for (int n = 1; n <= 16; ++n)
            ASSERT_TRUE(QFile::link(QStringLiteral("zlconnector"), prog + QStringLiteral("zlconnector%1").arg(n)));
        copy(QStringLiteral("/bin/sleep"), other + QStringLiteral("zlsched"));
        copy(QStringLiteral("/bin/sleep"), prog + QStringLiteral("zlconnector17"));
        qputenv("ZEPHLINK_UNIT_DIR", path(QStringLiteral("units")).toUtf8());
    }
    void TearDown() override
    {
        for (auto* p : {&zephlink, &restart, &decoySched, &decoyConnector})
            if (*p) {
                (*p)->kill();
                (*p)->waitForFinished(3000);
            }
        EndEveryProcessIn(prog);
        EndEveryProcessIn(other);
        qunsetenv("ZEPHLINK_UNIT_DIR");
        SchemaDb::TearDown();
    }
    static void copy(const QString& from, const QString& to)
    {
        ASSERT_TRUE(QFile::copy(from, to)) << from.toStdString();
        QFile::setPermissions(to, QFile::permissions(from) | QFileDevice::ExeOwner);
    }
    // The pids whose argv[0] lies in folder (and is name, when given).
    static QList<qint64> processes(const QString& folder, const QString& name = QString())
    {
        return ProgramProcesses::Ids(ProgramProcesses::Find(folder, name, true));
    }
    std::unique_ptr<QProcess> start(const QString& program, const QStringList& args)
    {
        auto p = std::make_unique<QProcess>();
        p->setProcessEnvironment(environment());
        p->start(program, args);
        EXPECT_TRUE(p->waitForStarted(5000)) << program.toStdString();
        return p;
    }
    QString log() { return QString::fromLatin1(readFile(path(QStringLiteral("Logs/Zephlink.log")))); }
    static bool alive(qint64 pid) { return ::kill(pid_t(pid), 0) == 0; }

    QString prog, other;
    std::unique_ptr<QProcess> zephlink, restart, decoySched, decoyConnector;
};

ZL_DB_ENGINES(RestartRealFamily);

TEST_P(RestartRealFamily, EndsTheFamilyButNotTheDecoysAndBringsItBack)
{
    const RunResult setup = run(prog + QStringLiteral("zlsetup"), {}, 60000);
    ASSERT_EQ(setup.exitCode, 0) << setup.out.toStdString() << setup.err.toStdString();
    mdlZLRegistry::LoadSettings();
    exec(QStringLiteral("UPDATE \"settings\" SET \"log_level\" = 2, \"log_to_disk\" = TRUE"));
    zephlink = start(prog + QStringLiteral("zephlink"), {});
    const QString up = QStringLiteral("Connector1 start detected");
    ASSERT_TRUE(waitFor([&] { return log().count(up) >= 1 && !processes(prog, QStringLiteral("zlsched")).isEmpty(); },
                        120000))
        << log().toStdString();
    decoySched = start(other + QStringLiteral("zlsched"), {QStringLiteral("600")});
    decoyConnector = start(prog + QStringLiteral("zlconnector17"), {QStringLiteral("600")});

    const QList<qint64> watcher = processes(prog, QStringLiteral("zldbmonitor"));
    ASSERT_EQ(watcher.size(), 1);
    QList<qint64> old;
    for (const char* name : {"zephlink", "zlsched", "zlconnector1"}) {
        const QList<qint64> pids = processes(prog, QLatin1String(name));
        ASSERT_EQ(pids.size(), 1) << name;
        old << pids;
    }

    QElapsedTimer clock;
    clock.start();
    restart = start(prog + QStringLiteral("zlrestart"), {});
    ASSERT_TRUE(waitFor([&] { return !alive(old[0]) || !alive(old[1]) || !alive(old[2]); }, 90000));
    // The 10-s timer comes before the stop request.
    EXPECT_GE(clock.elapsed(), 9000);
    EXPECT_TRUE(waitFor([&] { return !alive(old[0]) && !alive(old[1]) && !alive(old[2]); }, 15000));
    EXPECT_EQ(decoySched->state(), QProcess::Running);
    EXPECT_EQ(decoyConnector->state(), QProcess::Running);

    ASSERT_TRUE(waitFor([&] { return log().count(up) >= 2; }, 150000)) << log().toStdString();
    const QList<qint64> service = processes(prog, QStringLiteral("zephlink"));
    ASSERT_EQ(service.size(), 1);
    EXPECT_NE(service[0], old[0]);
    ASSERT_TRUE(waitFor([&] { return processes(prog, QStringLiteral("zlsched")).size() == 1; }, 60000));
    EXPECT_NE(processes(prog, QStringLiteral("zlsched")).value(0), old[1]);
    EXPECT_TRUE(restart->state() == QProcess::NotRunning || restart->waitForFinished(30000));
    EXPECT_EQ(restart->exitCode(), 0);
    EXPECT_TRUE(waitFor([&] { return processes(prog, QStringLiteral("zldbmonitor")).size() == 1; }, 30000));

    exec(QStringLiteral("UPDATE \"control\" SET \"zephlink_run\" = FALSE"));
    EXPECT_TRUE(waitFor([&] { return !alive(service[0]); }, 200000));
    EXPECT_TRUE(waitFor([&] { return processes(prog, QStringLiteral("zldbmonitor")).isEmpty(); }, 20000));
}

}  // namespace
