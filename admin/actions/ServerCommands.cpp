#include "admin/actions/ServerCommands.h"

#include "admin/actions/NodeActions.h"
#include "admin/shell/AdminServiceCommands.h"
#include "admin/shell/mdlZLAdmin.h"
#include "admin/shell/tadmin.h"
#include "shared/db/mdlDatabase.h"
#include "shared/log/ErrorGuard.h"
#include "shared/process/mdlZLCommonProcess.h"
#include "shared/widgets/ZlPrompt.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace zladmin::actions {

namespace {

// Why a program file cannot run, as the system would say it.
QString WhyNotRunnable(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return QStringLiteral("No such file or directory");
    if (!info.isFile())
        return QStringLiteral("Not a program file");
    if (!info.isExecutable())
        return QStringLiteral("Permission denied");
    return QStringLiteral("It could not be run");
}

using mdlZLAdmin::ReportUnableToStart;

// Starts a program of the program folder, detached, through the program
// rule; the box when it cannot, with the line of a program or folder
// another account could have changed, which starts nothing.
void StartProgram(const QString& name)
{
    const QString path = ctx().Prog_Dir + name;
    QString refused;
    if (mdlZLAdmin::RunProgram(path, 0, {}, false, &refused))
        return;
    ReportUnableToStart(path, refused.isEmpty() ? WhyNotRunnable(path) : refused);
}

}  // namespace

void StartServer()
{
    mdlZLAdmin::FindRunningPrograms(QStringLiteral("current"));
    if (mdlZLAdmin::ServiceRunning) {
        // A second start would do nothing; a silent click reads as a start
        // that failed unseen, so the operator is told why nothing happens.
        MsgBox(QStringLiteral("Zephlink is already running."), ZlButtons::OK, mdlZLAdmin::AppTitle);
        return;
    }
    const QString& runType = ctx().Run_Type;
    if (runType != QLatin1String("ZLService") && runType != QLatin1String("NTService")) {
        StartProgram(QStringLiteral("zephlink"));
        return;
    }
    if (!mdlZLAdmin::ServiceControl(QStringLiteral("start"), QStringLiteral("zephlink")))
        ReportUnableToStart(QStringLiteral("zephlink.service"), QStringLiteral("systemctl could not start it"));
}

void StopServer()
{
    // Every step runs even when the one before it failed.
    SkipFailure([] {
        if (mdlZLAdmin::AdminDb)
            mdlZLAdmin::AdminDb->Execute(
                QStringLiteral("UPDATE \"control\" SET \"zephlink_run\" =") + mdlDatabase::SqlFalse(), -1);
    });
    SkipFailure([] { mdlZLCommon::CloseRestartProgram(); });
    QCoreApplication::processEvents();
}

void StartMonitor() { StartProgram(QStringLiteral("zlmonitor")); }

void ExitProgram()
{
    if (tadmin* main = MainWindow())
        main->close();
}

void RegisterServerCommands()
{
    for (const char* prefix : {"zephlink", "program"}) {
        const QString p = QLatin1String(prefix);
        RegisterCommandOnce(p + QStringLiteral("_start"), StartServer);
        RegisterCommandOnce(p + QStringLiteral("_stop"), StopServer);
        RegisterCommandOnce(p + QStringLiteral("_monitor"), StartMonitor);
    }
    RegisterCommandOnce(QStringLiteral("zephlink_exit"), ExitProgram);
    RegisterCommandOnce(QStringLiteral("program_quit"), ExitProgram);
}

}  // namespace zladmin::actions
