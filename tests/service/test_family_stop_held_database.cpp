// The family's stop while another program holds the SQLite database, with
// the real scheduler, the ASCII input and two connectors, in the run modes
// "NTService" and "Application": every flag write of the stop fails under
// the lock, and every module ends all the same, within the bound README
// gives, and no drop file is taken after. In "NTService" the modules are
// units of the stub systemctl (it runs and stops them as systemd would) and
// the service's stop runs in this process, as systemd's stop event makes
// it; their unit files are the ones the modules' own install writes.
#include "DeliveringFamily.h"

#include "service/frmZephlink.h"
#include "shared/forms/ZlMainForm.h"
#include "shared/process/ProcessContext.h"
#include "shared/process/ServiceHost.h"
#include "support/QueueLock.h"

#include <QElapsedTimer>
#include <QSqlQuery>

namespace {

// README's bound on the stop under a held database (seconds): the stop's
// own 3 s before the scheduler, each flag write's wait for the lock, and the
// modules' own ends.
constexpr int kStopBoundSeconds = 25;

struct Ended {
    int code;
};

const QStringList kModules = {QStringLiteral("zlsched"), QStringLiteral("zlgascii"), QStringLiteral("zlconnector1"),
                              QStringLiteral("zlconnector2")};

class FamilyStopHeldDatabase : public DeliveringFamily {
protected:
    void SetUp() override
    {
        DeliveringFamily::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(QFile::link(QStringLiteral("zlconnector"), prog + QStringLiteral("zlconnector2")));
        copy(binDir() + QStringLiteral("/zlgascii"), QStringLiteral("zlgascii"));
        ascii = path(QStringLiteral("ascii/"));
        for (const char* sub : {"process", "good", "bad"})
            FixtureModes::Folder(ascii + QLatin1String(sub));
        FixtureModes::Folder(dbDir() + QStringLiteral("MailOut"));
        using namespace mdlZLRegistry;
        put(ServicesKey, "Connector2_Run", QStringLiteral("true"));
        put(ServicesKey, "RizEdavi_Run", QStringLiteral("true"));
        // One repeat of a failing statement: the held database halts a
        // step in seconds rather than in a quarter of a minute.
        SetValue(ProductKey, QStringLiteral("DB_Retries"), VbValue(qint32(1)), REG_DWORD);
        db->Execute(QStringLiteral("UPDATE \"settings\" SET \"rizedavi_enabled\" = TRUE, \"rizedavi_poll\" = 1, "
                                   "\"rizedavi_reg_int\" = FALSE, \"rizedavi_path\" = ?"),
                    -1, {ascii});
        db->Execute(QStringLiteral("UPDATE \"users\" SET \"ascii_service\" = TRUE WHERE \"user\" = 'alice'"));
        db->Execute(QStringLiteral("UPDATE \"dialers\" SET \"run\" = TRUE, \"pause\" = FALSE WHERE \"num\" <= 2"));
    }
    void TearDown() override
    {
        if (holding_)
            QueueLock::Release(raw(QStringLiteral("holder")));
        form_.reset();
        ServiceHost::SetSystemctlProgram(QStringLiteral("/usr/bin/systemctl"));
        DeliveringFamily::TearDown();
    }
    static QString stub() { return peers() + QStringLiteral("/svcstate/systemctl"); }
    QString logs() const
    {
        QString all;
        for (const QString& f : QDir(path(QStringLiteral("Logs"))).entryList({QStringLiteral("*.log")}, QDir::Files))
            all += QStringLiteral("==== ") + f + QLatin1Char('\n') +
                   QString::fromUtf8(readFile(path(QStringLiteral("Logs/")) + f)).right(3000);
        return all;
    }
    void drop(const QString& name, const QString& text)
    {
        writeFile(ascii + name + QStringLiteral(".tmp"), ("alice\r\nops\r\n" + text + "\r\n").toUtf8());
        ASSERT_TRUE(QFile::rename(ascii + name + QStringLiteral(".tmp"), ascii + name + QStringLiteral(".asc")));
    }
    int queued(const QString& text)
    {
        QSqlQuery q(raw());
        q.prepare(QStringLiteral("SELECT COUNT(*) FROM \"messages\" WHERE \"message\" LIKE ?"));
        q.addBindValue(text + QLatin1Char('%'));
        return q.exec() && q.next() ? q.value(0).toInt() : -1;
    }
    bool maintenanceOver() { return readFile(path(QStringLiteral("Logs/ZLSched.log"))).contains("Module Resumed"); }
    bool allModulesRun()
    {
        for (const QString& m : kModules)
            if (ourProcesses(m).size() != 1)
                return false;
        return true;
    }
    // The family at work: every module runs, the scheduler's start-up
    // maintenance is over and the input takes a drop file.
    void awaitWork()
    {
        ASSERT_TRUE(waitFor([&] { return allModulesRun(); }, 60000)) << logs().toStdString();
        ASSERT_TRUE(waitFor([&] { return maintenanceOver(); }, 90000)) << logs().toStdString();
        ASSERT_NO_FATAL_FAILURE(drop(QStringLiteral("first"), QStringLiteral("before the stop")));
        ASSERT_TRUE(waitFor([&] { return queued(QStringLiteral("before the stop")) == 1; }, 60000)) << logs().toStdString();
    }
    void hold()
    {
        ASSERT_NO_FATAL_FAILURE(QueueLock::Hold(raw(QStringLiteral("holder")), false));
        holding_ = true;
    }
    // After the stop: nothing of the family runs, and a drop file put now
    // stays where it was put.
    void expectNothingTakesADropFile()
    {
        EXPECT_TRUE(ourProcesses().isEmpty()) << logs().toStdString();
        ASSERT_NO_FATAL_FAILURE(drop(QStringLiteral("late"), QStringLiteral("after the stop")));
        EXPECT_TRUE(ourProcesses().isEmpty());
        EXPECT_TRUE(QFileInfo::exists(ascii + QStringLiteral("late.asc")));
    }

    QString ascii;
    bool holding_ = false;
    std::unique_ptr<frmZephlink> form_;
};

TEST_P(FamilyStopHeldDatabase, NTServiceEveryUnitEndsWithinTheBound)
{
    put(mdlZLRegistry::ServicesKey, "Run_Type", QStringLiteral("NTService"));
    writeFile(path(QStringLiteral("systemctl.follow")), "");
    writeFile(path(QStringLiteral("systemctl.run")), "");
    QProcessEnvironment env = environment();
    env.remove(QStringLiteral("INVOCATION_ID"));
    const auto run = [&](const QString& file, const QStringList& args) {
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(file, args);
        return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    };
    // Each module's own install writes its unit.
    for (const QString& m : kModules) {
        SCOPED_TRACE(m.toStdString());
        ASSERT_EQ(run(prog + m, {QStringLiteral("install")}), 0);
        const QString unit = QString::fromUtf8(readFile(path(QStringLiteral("units/")) + m + QStringLiteral(".service")));
        EXPECT_TRUE(unit.contains(QStringLiteral("\nPartOf=zephlink.service\n"))) << unit.toStdString();
        EXPECT_EQ(unit.contains(QStringLiteral("\nAfter=zlsched.service\n")), m != QLatin1String("zlsched"))
            << unit.toStdString();
        EXPECT_FALSE(unit.contains(QStringLiteral("After=zephlink.service"))) << unit.toStdString();
        EXPECT_TRUE(unit.contains(QStringLiteral("\nTimeoutStopSec=200\n"))) << unit.toStdString();
        EXPECT_TRUE(unit.contains(QStringLiteral("\nKillMode=process\n"))) << unit.toStdString();
    }
    // The run flags the service's first pass writes (its form runs here
    // only for the stop).
    db->Execute(QStringLiteral("UPDATE \"control\" SET \"zephlink_run\" = TRUE, \"zephlink_state\" = FALSE, "
                               "\"sched_run\" = TRUE, \"rizedavi_run\" = TRUE"));
    // The scheduler first: an input paused by its start-up maintenance ends,
    // for the service's watch to start again, which does not run here.
    const auto start = [&](const QString& m) {
        return run(stub(), {QStringLiteral("start"), QStringLiteral("--no-block"), m + QStringLiteral(".service")});
    };
    ASSERT_EQ(start(QStringLiteral("zlsched")), 0);
    ASSERT_TRUE(waitFor([&] { return maintenanceOver(); }, 90000)) << logs().toStdString();
    for (const QString& m : kModules.mid(1))
        ASSERT_EQ(start(m), 0);
    ASSERT_NO_FATAL_FAILURE(awaitWork());
    ASSERT_NO_FATAL_FAILURE(hold());

    // systemd's stop event to the service, in this process.
    ProcessContext& c = ctx();
    c.Run_Type = QStringLiteral("NTService");
    c.ModuleName = QStringLiteral("Zephlink");
    c.Prog_Dir = prog;
    c.Log_Dir = path(QStringLiteral("Logs/"));
    c.log_to_disk = true;
    c.log_level = 2;
    c.exitHook = [](int code) { throw Ended{code}; };
    ServiceHost::SetSystemctlProgram(stub());
    QFile::remove(path(QStringLiteral("systemctl.calls")));
    form_ = std::make_unique<frmZephlink>();
    c.MainFormIndex = FormIndex(QStringLiteral("frmZephlink"));
    form_->Form_Load();
    form_->MainDb = std::make_unique<DBObject>();
    form_->refresh();
    QElapsedTimer took;
    took.start();
    EXPECT_THROW(form_->OrderlyStop(true), Ended);
    ASSERT_TRUE(waitFor([&] { return ourProcesses().isEmpty(); }, 180000)) << logs().toStdString();
    const qint64 ms = took.elapsed();
    std::printf("NTService stop under a held database: %.1f s\n", double(ms) / 1000);
    EXPECT_LT(ms, kStopBoundSeconds * 1000) << logs().toStdString();
    ASSERT_NO_FATAL_FAILURE(expectNothingTakesADropFile());

    // Each unit asked once, the connectors and the input before the scheduler.
    QStringList stops;
    for (const QByteArray& line : readFile(path(QStringLiteral("systemctl.calls"))).split('\n'))
        if (line.startsWith("stop --no-block "))
            stops << QString::fromLatin1(line.mid(16));
    EXPECT_EQ(stops.size(), 4) << stops.join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(stops.value(3), QStringLiteral("zlsched.service")) << stops.join(QLatin1Char(' ')).toStdString();
    for (const QString& m : {QStringLiteral("zlgascii"), QStringLiteral("zlconnector1"), QStringLiteral("zlconnector2")})
        EXPECT_EQ(stops.count(m + QStringLiteral(".service")), 1) << m.toStdString();
}

TEST_P(FamilyStopHeldDatabase, ProcessModeEveryModuleEndsWithinTheBound)
{
    ASSERT_NO_FATAL_FAILURE(startZephlink());
    ASSERT_NO_FATAL_FAILURE(awaitWork());
    ASSERT_NO_FATAL_FAILURE(hold());
    QElapsedTimer took;
    took.start();
    zephlink->terminate();  // what run.sh's Ctrl-C and a service manager send
    ASSERT_TRUE(zephlink->waitForFinished(180000)) << logs().toStdString();
    ASSERT_TRUE(waitFor([&] { return ourProcesses().isEmpty(); }, 180000)) << logs().toStdString();
    const qint64 ms = took.elapsed();
    std::printf("process-mode stop under a held database: %.1f s\n", double(ms) / 1000);
    EXPECT_LT(ms, kStopBoundSeconds * 1000) << logs().toStdString();
    ASSERT_NO_FATAL_FAILURE(expectNothingTakesADropFile());
}

// The stop under SQLite's write lock, which holds every write of the file.
INSTANTIATE_TEST_SUITE_P(Embedded, FamilyStopHeldDatabase, ::testing::Values(SqlEngine::Sqlite),
                         [](const ::testing::TestParamInfo<SqlEngine>&) { return "SQLite"; });

}  // namespace
