#include "shared/process/mdlZLCommonFilterProgram.h"

#include "shared/log/ZlError.h"
#include "shared/log/mdlZLErrorLogging.h"
#include "shared/process/ProgramStart.h"
#include "shared/process/mdlZLCommonProcess.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QRegularExpression>

#include <algorithm>

namespace mdlZLCommon {

namespace {

constexpr qint64 kWakeEveryMs = 500;

// Waits with events running: the heartbeat, the log flush and a stop go on
// while the child works. The step never outlasts the limit.
std::function<void(QProcess&)> servingEvents(const QDeadlineTimer& limit)
{
    return [limit](QProcess& proc) {
        WaitForChildEnd(proc, std::clamp<qint64>(limit.remainingTime(), 10, kWakeEveryMs));
    };
}

// The filter program runs from the program folder with the caller's
// rights: through the program rule only (a refused one is NotStarted with
// its line).
BoundedRun runFilterProgram(const QStringList& arguments, double limitSeconds,
                            const std::function<bool()>& stopWanted = {})
{
    return ProgramStart::StartOrLoad({.file = FilterProgramPath(),
                                      .way = ProgramStart::Way::ToItsEnd,
                                      .args = arguments,
                                      .limitSeconds = limitSeconds,
                                      .waitStep = servingEvents(QDeadlineTimer(qint64(limitSeconds * 1000))),
                                      .stopWanted = stopWanted})
        .run;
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
    return runFilterProgram(arguments, limitSeconds, stopWanted);
}

void RunFilterProgram(const QStringList& arguments)
{
    const BoundedRun run = runFilterProgram(arguments, FilterTimeLimitSeconds());
    switch (run.outcome) {
    case BoundedRun::Ended:
    case BoundedRun::Stopped:  // no stop is asked for here
        return;
    case BoundedRun::NotStarted:
        // Why it did not start (a refusal's line among them) goes with it.
        throw ZlError(53,
                      QStringLiteral("Filter program could not be started") +
                          (run.startError.isEmpty() ? QString() : QStringLiteral(": ") + run.startError),
                      QStringLiteral("RunFilterProgram"));
    case BoundedRun::TimedOut:
        throw ZlError(57, QStringLiteral("Filter program did not end in time"), QStringLiteral("RunFilterProgram"));
    }
}

bool RunBatchFile(const QString& batch, const QString& file, bool* refused)
{
    if (refused)
        *refused = false;
    // The shell runs the batch file's words with this program's rights,
    // root's as a rule: it runs only as the program rule takes a script (a
    // file of root's or the service's, of one name, that neither group nor
    // others may write, in a folder held likewise), never one another
    // account could have put or changed in a folder it may write.
    const double limit = BatchTimeLimitSeconds();
    const ProgramStart::Result r = ProgramStart::StartOrLoad({.file = batch,
                                                              .way = ProgramStart::Way::ScriptToItsEnd,
                                                              .args = {file},
                                                              .limitSeconds = limit,
                                                              .waitStep = servingEvents(QDeadlineTimer(qint64(limit * 1000)))});
    if (r.Refused()) {
        // The file it was asked for waits while the batch file stays as it
        // is, and every pass asks again: the refusal is said once a run.
        mdlZLErrorLogging::LogEventOnce(QStringLiteral("general"), QStringLiteral("monitor/disk"),
                                        QStringLiteral("general"), r.refusal);
        if (refused)
            *refused = true;
        return false;
    }
    return r.run.outcome == BoundedRun::Ended;
}

}  // namespace mdlZLCommon
