#include "admin/shell/AdminServiceCommands.h"

#include "admin/shell/mdlZLAdmin.h"
#include "shared/process/ProcessIdentity.h"
#include "shared/process/ProcessList.h"
#include "shared/process/ServiceHost.h"
#include "shared/process/mdlZLCommonProcess.h"

#include <QCoreApplication>
#include <QProcess>

#include <csignal>

namespace mdlZLAdmin {

namespace {

constexpr double kCommandLimitSeconds = 60;

// Runs to its end (at most the limit) while the window events go on; true
// when it ended by itself with status 0.
bool RunCommand(const QString& program, const QStringList& arguments)
{
    bool clean = false;
    const mdlZLCommon::BoundedRun run =
        mdlZLCommon::RunBounded(program, arguments, kCommandLimitSeconds, [&clean](QProcess& p) {
            p.waitForFinished(50);
            QCoreApplication::processEvents();
            clean = p.state() == QProcess::NotRunning && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
        });
    return run.outcome == mdlZLCommon::BoundedRun::Ended && clean;
}

QStringList WithAccount(const QString& verb, const QString& account)
{
    QStringList args{verb};
    if (!account.isEmpty())
        args << account;
    return args;
}

}  // namespace

bool ServiceControl(const QString& verb, const QString& service)
{
    return RunCommand(ServiceHost::SystemctlProgram(), {verb, service + QStringLiteral(".service")});
}

void InstallVerifier(const QString& account)
{
    RunCommand(ctx().Prog_Dir + QStringLiteral("zlverify"), WithAccount(QStringLiteral("install"), account));
}

void RemoveVerifier() { RunCommand(ctx().Prog_Dir + QStringLiteral("zlverify"), {QStringLiteral("uninstall")}); }

void InstallServiceProgram(const QString& account)
{
    RunCommand(ctx().Prog_Dir + QStringLiteral("zephlink"), WithAccount(QStringLiteral("install"), account));
}

void RunServiceProgram() { RunProgram(ctx().Prog_Dir + QStringLiteral("zephlink"), 0, {}, false); }

void StartTrayProgram() { RunProgram(ctx().Prog_Dir + QStringLiteral("zlstray"), 4, {}, false); }

void EndRestartProgram()
{
    const FamilyAccountScope family(FamilyAccount());
    for (const ProcessEntry& e : CurrentProcessSource().ProcessEntries())
        if (e.name == QLatin1String("zlrestart"))
            SignalSameProcess(e.pid, e.startTime, SIGTERM);
}

}  // namespace mdlZLAdmin
