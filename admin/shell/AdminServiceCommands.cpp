#include "admin/shell/AdminServiceCommands.h"

#include "admin/shell/mdlZLAdmin.h"
#include "shared/process/ProcessIdentity.h"
#include "shared/process/ProcessList.h"
#include "shared/process/ServiceHost.h"
#include "shared/process/StartLines.h"
#include "shared/widgets/ZlPrompt.h"
#include "shared/process/mdlZLCommonProcess.h"

#include <QCoreApplication>
#include <QProcess>

#include <csignal>
#include <cstdio>

namespace mdlZLAdmin {

namespace {

constexpr double kCommandLimitSeconds = 60;
// How long a start's first lines are waited for: the check takes
// milliseconds, a loaded machine may take seconds.
constexpr int kStartLinesMs = 20000;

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

void RunServiceProgram()
{
    // The service's start check hands its standard error over as soon as
    // it passes; what came before is why it did not start (the home
    // refused), and the operator who asked for the restart sees it here.
    const QString program = ctx().Prog_Dir + QStringLiteral("zephlink");
    StartLines::Started started = StartLines::Start(program, {}, FolderOfPath(program));
    if (started.pid <= 0)
        return;
    const QStringList lines = StartLines::ReadToEnd(started, kStartLinesMs);
    if (!started.Refused())
        return;
    for (const QString& line : lines)
        std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
    std::fflush(stderr);
    MsgBox(QStringLiteral("Zephlink did not start") +
               (lines.isEmpty() ? QStringLiteral(".") : QStringLiteral(":\n") + lines.join(QLatin1Char('\n'))),
           ZlButtons::OK,
           QStringLiteral("Zephlink Not Started"), ZlIcon::Critical);
}

void StartTrayProgram() { RunProgram(ctx().Prog_Dir + QStringLiteral("zlstray"), 4, {}, false); }

void EndRestartProgram()
{
    const FamilyAccountScope family(FamilyAccount());
    for (const ProcessEntry& e : CurrentProcessSource().ProcessEntries())
        if (e.name == QLatin1String("zlrestart"))
            SignalSameProcess(e.pid, e.startTime, SIGTERM);
}

}  // namespace mdlZLAdmin
