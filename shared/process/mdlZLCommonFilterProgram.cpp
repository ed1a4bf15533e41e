#include "shared/process/mdlZLCommonFilterProgram.h"

#include "shared/log/ZlError.h"
#include "shared/process/mdlZLCommonProcess.h"

#include <QProcess>
#include <QRegularExpression>

namespace mdlZLCommon {

namespace {

BoundedRun::Outcome runBounded(const QString& program, const QStringList& arguments, double limitSeconds)
{
    // Short waits with events running: the window-message hook and the log
    // timer go on while the child works.
    return RunBounded(program, arguments, limitSeconds, [](QProcess& proc) {
               if (!proc.waitForFinished(0))
                   WaitMs(50);
           }).outcome;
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
    case BoundedRun::Ended:
        return;
    case BoundedRun::NotStarted:
        throw ZlError(53, QStringLiteral("Filter program could not be started"), QStringLiteral("RunFilterProgram"));
    case BoundedRun::TimedOut:
        throw ZlError(57, QStringLiteral("Filter program did not end in time"), QStringLiteral("RunFilterProgram"));
    }
}

bool RunBatchFile(const QString& batch, const QString& file)
{
    return runBounded(QStringLiteral("/bin/sh"), {batch, file}, BatchTimeLimitSeconds()) == BoundedRun::Ended;
}

}  // namespace mdlZLCommon
