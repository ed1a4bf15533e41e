#include "shared/process/mdlZLCommonFilterProgram.h"

#include "shared/log/ZlError.h"
#include "shared/process/mdlZLCommonProcess.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QRegularExpression>

#include <csignal>
#include <unistd.h>

namespace mdlZLCommon {

namespace {

enum class RunOutcome { Ended, NotStarted, TimedOut };

RunOutcome runBounded(const QString& program, const QStringList& arguments, double limitSeconds)
{
    QProcess proc;
    proc.setStandardInputFile(QProcess::nullDevice());
    proc.setStandardOutputFile(QProcess::nullDevice());
    proc.setStandardErrorFile(QProcess::nullDevice());
    // A group of its own: a script that hangs is ended with whatever it
    // started, instead of leaving its children behind.
    proc.setChildProcessModifier([] { ::setpgid(0, 0); });
    proc.start(program, arguments);
    if (!proc.waitForStarted(10000))
        return RunOutcome::NotStarted;
    const QDeadlineTimer limit(qint64(limitSeconds * 1000));
    // Short waits with events running: the window-message hook and the log
    // timer go on while the child works.
    while (proc.state() != QProcess::NotRunning && !limit.hasExpired()) {
        if (!proc.waitForFinished(0))
            WaitMs(50);
    }
    if (proc.state() != QProcess::NotRunning) {
        if (const qint64 pid = proc.processId(); pid > 0)
            ::kill(-pid_t(pid), SIGKILL);
        proc.kill();
        proc.waitForFinished(2000);
        return RunOutcome::TimedOut;
    }
    return RunOutcome::Ended;
}

}  // namespace

double& FilterTimeLimitSeconds()
{
    static double limit = 60;
    return limit;
}

double& BatchTimeLimitSeconds()
{
    static double limit = 60;
    return limit;
}

QString FilterProgramPath() { return ProgramFolder() + QStringLiteral("zlfilter"); }

QStringList FilterProgramArguments(const QString& settings, const QString& debugFile, bool debugSet,
                                   const QString& file)
{
    QStringList args{QStringLiteral("settingsfile=") + settings};
    if (debugSet) {
        QString debug = debugFile;
        static const QRegularExpression append(QStringLiteral(" /append"),
                                               QRegularExpression::CaseInsensitiveOption);
        const bool appendWanted = debug.contains(append);
        debug.remove(append);
        args << QStringLiteral("debugfile=") + debug;
        if (appendWanted)
            args << QStringLiteral("debugappend=true");
    }
    args << file;
    return args;
}

void RunFilterProgram(const QStringList& arguments)
{
    switch (runBounded(FilterProgramPath(), arguments, FilterTimeLimitSeconds())) {
    case RunOutcome::Ended:
        return;
    case RunOutcome::NotStarted:
        throw ZlError(53, QStringLiteral("Filter program could not be started"), QStringLiteral("RunFilterProgram"));
    case RunOutcome::TimedOut:
        throw ZlError(57, QStringLiteral("Filter program did not end in time"), QStringLiteral("RunFilterProgram"));
    }
}

bool RunBatchFile(const QString& batch, const QString& file)
{
    return runBounded(QStringLiteral("/bin/sh"), {batch, file}, BatchTimeLimitSeconds()) == RunOutcome::Ended;
}

}  // namespace mdlZLCommon
