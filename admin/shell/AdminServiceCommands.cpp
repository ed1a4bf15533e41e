#include "admin/shell/AdminServiceCommands.h"

#include "admin/shell/mdlZLAdmin.h"
#include "shared/process/ProcessIdentity.h"
#include "shared/process/ProcessList.h"
#include "shared/process/ProgramStart.h"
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
    ProgramStart::Request request{program, ProgramStart::Way::ToItsEnd, ProgramStart::From::Named, arguments};
    request.limitSeconds = kCommandLimitSeconds;
    request.waitStep = [&clean](QProcess& p) {
        p.waitForFinished(50);
        QCoreApplication::processEvents();
        clean = p.state() == QProcess::NotRunning && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    };
    const ProgramStart::Result started = ProgramStart::StartOrLoad(request);
    if (started.Refused())
        mdlZLAdmin::WriteAdminLog(started.refusal);
    return started.run.outcome == mdlZLCommon::BoundedRun::Ended && clean;
}

// A program of the program folder run to its end as RunCommand runs one,
// through the program rule: it runs with this program's rights, root's
// when the page is applied as root. False (after the box) when refused.
bool RunFamilyCommand(const QString& name, const QStringList& arguments)
{
    const QString program = ctx().Prog_Dir + name;
    const ProgramStart::Result ran = ProgramStart::StartOrLoad({.file = program,
                                                                .way = ProgramStart::Way::ToItsEnd,
                                                                .args = arguments,
                                                                .limitSeconds = kCommandLimitSeconds,
                                                                .waitStep = [](QProcess& p) {
                                                                    p.waitForFinished(50);
                                                                    QCoreApplication::processEvents();
                                                                }});
    if (ran.Refused()) {
        ReportUnableToStart(program, ran.refusal);
        return false;
    }
    return true;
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

void ReportUnableToStart(const QString& path, const QString& reason)
{
    HideWait();
    MsgBox(QStringLiteral("Unable to start ") + path + QStringLiteral(": ") + reason, ZlButtons::OK, AppTitle);
}

bool InstallVerifier(const QString& account)
{
    return RunFamilyCommand(QStringLiteral("zlverify"), WithAccount(QStringLiteral("install"), account));
}

bool RemoveVerifier() { return RunFamilyCommand(QStringLiteral("zlverify"), {QStringLiteral("uninstall")}); }

bool InstallServiceProgram(const QString& account)
{
    return RunFamilyCommand(QStringLiteral("zephlink"), WithAccount(QStringLiteral("install"), account));
}

void RunServiceProgram()
{
    // The service's start check hands its standard error over as soon as
    // it passes; what came before is why it did not start (the home
    // refused), and the operator who asked for the restart sees it here.
    const QString program = ctx().Prog_Dir + QStringLiteral("zephlink");
    ProgramStart::Result started = ProgramStart::StartOrLoad(
        {.file = program, .way = ProgramStart::Way::WithLines, .workingFolder = FolderOfPath(program)});
    if (started.Refused()) {
        ReportUnableToStart(program, started.refusal);
        return;
    }
    if (started.pid <= 0)
        return;
    const QStringList lines = StartLines::ReadToEnd(started.lines, kStartLinesMs);
    if (!started.lines.Refused())
        return;
    for (const QString& line : lines)
        std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
    std::fflush(stderr);
    MsgBox(QStringLiteral("Zephlink did not start") +
               (lines.isEmpty() ? QStringLiteral(".") : QStringLiteral(":\n") + lines.join(QLatin1Char('\n'))),
           ZlButtons::OK,
           QStringLiteral("Zephlink Not Started"), ZlIcon::Critical);
}

void StartTrayProgram()
{
    const QString program = ctx().Prog_Dir + QStringLiteral("zlstray");
    QString refused;
    if (!RunProgram(program, 4, {}, false, &refused) && !refused.isEmpty())
        ReportUnableToStart(program, refused);
}

void EndRestartProgram()
{
    const FamilyAccountScope family(FamilyAccount());
    for (const ProcessEntry& e : CurrentProcessSource().ProcessEntries())
        if (e.name == QLatin1String("zlrestart"))
            SignalSameProcess(e.pid, e.startTime, SIGTERM);
}

}  // namespace mdlZLAdmin
