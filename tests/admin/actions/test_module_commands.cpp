// The start and stop items of the tree's module popups write the run and
// pause flags the supervisor acts on, with one audit row each; the server
// items start the real service program, which brings up the family, and
// Stop Server ends it. Both engines, through the popups as a user picks.
#include "admin/RunningFamily.h"
#include "admin/tree/ObjectTreeFixture.h"

#include "admin/actions/ModuleCommands.h"
#include "admin/shell/tadmin.h"
#include "shared/process/ServiceHost.h"

#include <QDir>
#include <QFileInfo>
#include <QMap>

#include <csignal>

#include <pwd.h>
#include <sys/stat.h>

namespace {

using namespace zladmin;

const char* kControlStems[] = {"sched", "rizedavi", "roverid", "dazazuzaz", "vedezo", "zovera"};

class ModuleCommands : public ObjectTreeFixture {
protected:
    void SetUp() override
    {
        ObjectTreeFixture::SetUp();
        if (HasFatalFailure())
            return;
        user(QStringLiteral("someone"), 'r');  // no first-use window
        start();
    }
    // Every flag the commands may touch: control's run and pause columns and
    // each dialers row's.
    QMap<QString, bool> flags()
    {
        QMap<QString, bool> f;
        QSqlQuery q(raw());
        QStringList cols;
        for (const char* s : kControlStems)
            cols << QStringLiteral("\"%1_run\", \"%1_pause\"").arg(QLatin1String(s));
        q.exec(QStringLiteral("SELECT ") + cols.join(", ") + QStringLiteral(" FROM \"control\""));
        EXPECT_TRUE(q.next());
        int i = 0;
        for (const char* s : kControlStems) {
            f[QLatin1String(s) + QStringLiteral("_run")] = q.value(i++).toBool();
            f[QLatin1String(s) + QStringLiteral("_pause")] = q.value(i++).toBool();
        }
        q.exec(QStringLiteral("SELECT \"num\", \"run\", \"pause\" FROM \"dialers\""));
        while (q.next()) {
            f[QStringLiteral("run%1").arg(q.value(0).toInt())] = q.value(1).toBool();
            f[QStringLiteral("pause%1").arg(q.value(0).toInt())] = q.value(2).toBool();
        }
        return f;
    }
    void setAll(bool run, bool pause)
    {
        QStringList sets;
        for (const char* s : kControlStems)
            sets << QStringLiteral("\"%1_run\" = %2, \"%1_pause\" = %3")
                        .arg(QLatin1String(s), run ? "TRUE" : "FALSE", pause ? "TRUE" : "FALSE");
        rawExec(QStringLiteral("UPDATE \"control\" SET ") + sets.join(", "));
        rawExec(QStringLiteral("UPDATE \"dialers\" SET \"run\" = %1, \"pause\" = %2")
                    .arg(run ? "TRUE" : "FALSE", pause ? "TRUE" : "FALSE"));
    }
    void pick(const QString& menu, const QString& item)
    {
        prompt->menuPick(item);
        form->menus.Popup(menu, QPoint());
    }
};

TEST_P(ModuleCommands, EachItemWritesItsFlagsAndOneAuditRow)
{
    struct Row {
        const char* menu;
        const char* item;
        const char* head;
        QStringList changed;  // flags that flip; every other stays
        const char* audit;
    };
    QStringList allInterfaces, allRuns, allConnectors, connectorRuns;
    for (const char* s : {"rizedavi", "roverid", "dazazuzaz", "vedezo", "zovera"}) {
        allInterfaces << QLatin1String(s) + QStringLiteral("_run") << QLatin1String(s) + QStringLiteral("_pause");
        allRuns << QLatin1String(s) + QStringLiteral("_run");
    }
    for (int n = 1; n <= 16; ++n) {
        allConnectors << QStringLiteral("run%1").arg(n) << QStringLiteral("pause%1").arg(n);
        connectorRuns << QStringLiteral("run%1").arg(n);
    }
    const Row rows[] = {
        {"scheduler_popup", "scheduler_start", "Scheduler", {"sched_run", "sched_pause"}, "Scheduler|Start Requested"},
        {"scheduler_popup", "scheduler_stop", "Scheduler", {"sched_run"}, "Scheduler|Stop Requested"},
        {"zovera_popup", "zovera_start", "ZovEra", {"zovera_run", "zovera_pause"}, "ZovEra|Start Requested"},
        {"dazazuzaz_popup", "dazazuzaz_stop", "DazAzuzaz", {"dazazuzaz_run"}, "DazAzuzaz|Stop Requested"},
        {"services_popup", "services_start", "Interfaces", allInterfaces, "All Interfaces|Start Requested"},
        {"services_popup", "services_stop", "Interfaces", allRuns, "All Interfaces|Stop Requested"},
        {"connector_popup", "connector_start", "Connector12", {"run12", "pause12"}, "Connector12|Start Requested"},
        {"connector_popup", "connector_stop", "Connector7", {"run7"}, "Connector7|Stop Requested"},
        {"connectors_popup", "connectors_start", "Connectors", allConnectors, "All Connectors|Start Requested"},
        {"connectors_popup", "connectors_stop", "Connectors", connectorRuns, "All Connectors|Stop Requested"},
    };
    for (const Row& r : rows) {
        const bool starting = QByteArray(r.item).endsWith("_start");
        // A start finds everything stopped and paused, a stop everything
        // running and paused: the pause flag a stop leaves is visible.
        setAll(!starting, true);
        const QMap<QString, bool> before = flags();
        ASSERT_EQ(before.size(), 12 + 32) << "sixteen connector rows";
        const int audits = int(auditRows().size());
        mdlZLAdmin::PathHead = QLatin1String(r.head);
        pick(QLatin1String(r.menu), QLatin1String(r.item));
        QMap<QString, bool> expected = before;
        for (const QString& c : r.changed)
            expected[c] = !expected[c];
        EXPECT_EQ(flags(), expected) << r.item;
        const QStringList audit = auditRows();
        ASSERT_EQ(audit.size(), audits + 1) << r.item;
        EXPECT_TRUE(audit.last().startsWith(QLatin1String(r.audit))) << audit.last().toStdString();
    }
    EXPECT_TRUE(prompt->drained());
    EXPECT_EQ(actions::ConnectorNumber(QStringLiteral("Connector16")), QStringLiteral("16"));
}

// The service program: Start Server runs it from the program folder (and
// nothing while it runs), Stop Server clears its run flag.
class ServerCommands : public ModuleCommands {
protected:
    void SetUp() override
    {
        AdminFixture::SetUp();
        if (HasFatalFailure())
            return;
        installRegistry();
        createDatabase();
        // Copies, not links: the process list knows the family by the
        // folder of each program file.
        const QString from = binDir() + QStringLiteral("/zephlink");
        QFile::remove(progDir() + QStringLiteral("zephlink"));
        ASSERT_TRUE(QFile::copy(from, progDir() + QStringLiteral("zephlink")));
        QFile::setPermissions(progDir() + QStringLiteral("zephlink"), QFile::permissions(from));
        user(QStringLiteral("someone"), 'r');
        ObjectTreeFixture::start();
    }
    void TearDown() override
    {
        EndEveryProcessIn(progDir());
        ModuleCommands::TearDown();
    }
    QList<qint64> family(const QString& name = QString()) const { return ProcessesIn(progDir(), name); }
    bool connectorUp(int n) { return family(QStringLiteral("zlconnector%1").arg(n)).size() == 1; }
    // The service's run flag in the control row.
    bool runFlag()
    {
        QSqlQuery q(raw());
        EXPECT_TRUE(q.exec(QStringLiteral("SELECT \"zephlink_run\" FROM \"control\"")) && q.next());
        return q.value(0).toBool();
    }
};

TEST_P(ServerCommands, StartServerRunsTheServiceProgramOnceAndStopServerClearsItsFlag)
{
    // Up once its start-up has set its run flag: a stop asked sooner would
    // be undone by that start-up.
    rawExec(QStringLiteral("UPDATE \"control\" SET \"zephlink_run\" = FALSE"));
    pick(QStringLiteral("zephlink_popup"), QStringLiteral("zephlink_start"));
    ASSERT_TRUE(waitFor([&] { return family(QStringLiteral("zephlink")).size() == 1 && runFlag(); }, 20000));
    // Running: a second start starts nothing and says why.
    prompt->answer(QStringLiteral("ZL Admin"), ZlAnswer::OK);
    pick(QStringLiteral("program_popup"), QStringLiteral("program_start"));
    EXPECT_EQ(family(QStringLiteral("zephlink")).size(), 1);
    ASSERT_FALSE(prompt->boxes.isEmpty());
    EXPECT_EQ(prompt->boxes.last().text, QStringLiteral("Zephlink is already running."));
    pick(QStringLiteral("zephlink_popup"), QStringLiteral("zephlink_stop"));
    // The service's own tests show it ending on the cleared flag.
    EXPECT_FALSE(runFlag());
    EXPECT_TRUE(prompt->drained());
}

TEST_P(ServerCommands, ServiceModesGoThroughSystemctlAndMissingProgramsSaySo)
{
    const QString fake = binDir() + QStringLiteral("/../peers-bin/svcstate/systemctl");
    if (!QFileInfo::exists(fake))
        GTEST_SKIP() << "fake systemctl not built";
    const QString old = ServiceHost::SystemctlProgram();
    ServiceHost::SetSystemctlProgram(fake);
    for (const char* mode : {"NTService", "ZLService"}) {
        ctx().Run_Type = QLatin1String(mode);
        QFile::remove(path(QStringLiteral("systemctl.calls")));
        pick(QStringLiteral("zephlink_popup"), QStringLiteral("zephlink_start"));
        EXPECT_TRUE(QString::fromUtf8(readFile(path(QStringLiteral("systemctl.calls"))))
                        .contains(QStringLiteral("start zephlink.service")))
            << mode;
        EXPECT_TRUE(family(QStringLiteral("zephlink")).isEmpty()) << mode;
    }
    // systemctl refusing: the box names the unit.
    writeFile(path(QStringLiteral("systemctl.broken")), "");
    prompt->answer(QStringLiteral("ZL Admin"), ZlAnswer::OK);
    pick(QStringLiteral("program_popup"), QStringLiteral("program_start"));
    ASSERT_FALSE(prompt->boxes.isEmpty());
    EXPECT_TRUE(prompt->boxes.last().text.startsWith(QStringLiteral("Unable to start zephlink.service")));
    ServiceHost::SetSystemctlProgram(old);

    // No monitor in the program folder.
    prompt->answer(QStringLiteral("ZL Admin"), ZlAnswer::OK);
    pick(QStringLiteral("program_popup"), QStringLiteral("program_monitor"));
    EXPECT_EQ(prompt->boxes.last().text,
              QStringLiteral("Unable to start ") + progDir() + QStringLiteral("zlmonitor: No such file or directory"));
    // Stop Server with no server: the flag is cleared all the same.
    rawExec(QStringLiteral("UPDATE \"control\" SET \"zephlink_run\" = TRUE"));
    pick(QStringLiteral("program_popup"), QStringLiteral("program_stop"));
    QSqlQuery q(raw());
    q.exec(QStringLiteral("SELECT \"zephlink_run\" FROM \"control\""));
    ASSERT_TRUE(q.next());
    EXPECT_FALSE(q.value(0).toBool());
    EXPECT_TRUE(prompt->drained());
}

// Start Server runs the service program with this user's rights only from a
// program folder, and as a program, nobody else may change: any other is
// refused with the box that names what fails and how to mend it, and
// nothing starts.
TEST_P(ServerCommands, StartServerStartsNoProgramOthersMayChange)
{
    const QString folder = progDir();
    const QString program = folder + QStringLiteral("zephlink");
    const QString owner = QString::fromLocal8Bit(::getpwuid(::geteuid())->pw_name);
    struct Case {
        const char* what;
        QString entry;
        mode_t mode;
        QString line;
    };
    const Case cases[] = {
        {"a folder its group may write", folder, 0775,
         QStringLiteral("Folder is writable by its group - not used: %1 (owner %2, mode 0775; fix: chmod g-w,o-w %1, then remove the entries another account put in it)")
             .arg(folder, owner)},
        {"a program its group may write", program, 0775,
         QStringLiteral("Program is writable by its group - not used: %1 (owner %2, mode 0775; fix: replace %1 from the build (install, or reinstall): another account may have changed it)")
             .arg(program, owner)},
        {"a program others may write", program, 0757,
         QStringLiteral("Program is writable by others - not used: %1 (owner %2, mode 0757; fix: replace %1 from the build (install, or reinstall): another account may have changed it)")
             .arg(program, owner)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(::chmod(QFile::encodeName(c.entry).constData(), c.mode), 0);
        prompt->answer(QStringLiteral("ZL Admin"), ZlAnswer::OK);
        pick(QStringLiteral("zephlink_popup"), QStringLiteral("zephlink_start"));
        ASSERT_FALSE(prompt->boxes.isEmpty());
        EXPECT_EQ(prompt->boxes.last().text, QStringLiteral("Unable to start ") + program + QStringLiteral(": ") + c.line);
        // The start is refused before any process is made.
        EXPECT_TRUE(family(QStringLiteral("zephlink")).isEmpty());
        ASSERT_EQ(::chmod(QFile::encodeName(c.entry).constData(), 0755), 0);
    }
    EXPECT_TRUE(prompt->drained());
}

}  // namespace

ZL_DB_ENGINES(ModuleCommands);
ZL_DB_ENGINES(ServerCommands);
