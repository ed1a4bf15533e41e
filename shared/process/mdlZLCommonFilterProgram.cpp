#include "shared/process/mdlZLCommonFilterProgram.h"

#include "shared/files/HomeFolders.h"
#include "shared/log/ZlError.h"
#include "shared/process/mdlZLCommonProcess.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QRegularExpression>

#include <algorithm>

namespace mdlZLCommon {

namespace {

constexpr qint64 kWakeEveryMs = 500;

BoundedRun runServingEvents(const QString& program, const QStringList& arguments, double limitSeconds,
                            const std::function<bool()>& stopWanted = {})
{
    // The filter program runs from the program folder with the caller's
    // rights: one another account could have changed is not started.
    if (const QString refused = HomeFolders::ProgramRefusal(program); !refused.isEmpty()) {
        BoundedRun run;
        run.outcome = BoundedRun::NotStarted;
        run.startError = refused;
        return run;
    }
    // Waits with events running: the heartbeat, the log flush and a stop
    // go on while the child works. The step never outlasts the limit.
    const QDeadlineTimer limit(qint64(limitSeconds * 1000));
    return RunBounded(
        program, arguments, limitSeconds,
        [&limit](QProcess& proc) {
            WaitForChildEnd(proc, std::clamp<qint64>(limit.remainingTime(), 10, kWakeEveryMs));
        },
        stopWanted);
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

BoundedRun RunFilterProgramUntil(const QStringList& arguments, double limitSeconds,
                                 const std::function<bool()>& stopWanted)
{
    return runServingEvents(FilterProgramPath(), arguments, limitSeconds, stopWanted);
}

void RunFilterProgram(const QStringList& arguments)
{
    switch (runServingEvents(FilterProgramPath(), arguments, FilterTimeLimitSeconds()).outcome) {
    case BoundedRun::Ended:
    case BoundedRun::Stopped:  // no stop is asked for here
        return;
    case BoundedRun::NotStarted:
        throw ZlError(53, QStringLiteral("Filter program could not be started"), QStringLiteral("RunFilterProgram"));
    case BoundedRun::TimedOut:
        throw ZlError(57, QStringLiteral("Filter program did not end in time"), QStringLiteral("RunFilterProgram"));
    }
}

bool RunBatchFile(const QString& batch, const QString& file)
{
    return runServingEvents(QStringLiteral("/bin/sh"), {batch, file}, BatchTimeLimitSeconds()).outcome ==
           BoundedRun::Ended;
}

}  // namespace mdlZLCommon
