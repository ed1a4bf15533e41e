// Outside programs an input interface or a delivery runs on a message and
// must not wait for without end: the site's filter program `zlfilter` of the
// program folder and the pre-processing batch files of polled and watched
// folders. Each runs with an argument list (never a shell line) under a time
// limit while the program's events go on; an input's filter that cannot
// start or overruns raises ZlError (a filter error), a delivery reads the
// outcome, a batch file that cannot start or overruns is only reported.
#pragma once

#include "shared/process/mdlZLCommonProcess.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace mdlZLCommon {

// The limits, 60 seconds each; tests shorten them.
double& FilterTimeLimitSeconds();
double& BatchTimeLimitSeconds();

// <program folder>zlfilter.
QString FilterProgramPath();

// The filter program's arguments: "settingsfile=" + settings, then, when a
// debug file is given, "debugfile=" + it (a " /append" in it, any case,
// becomes the separate argument "debugappend=true"), then the file.
QStringList FilterProgramArguments(const QString& settings, const QString& debugFile, bool debugSet,
                                   const QString& file);

// Runs the filter program and waits for its end while the program's events
// run, woken by the child's end or every half second. At limitSeconds, or
// as soon as stopWanted answers true, the filter's whole process group is
// killed; the outcome tells which (and a start error its reason). The
// program starts only through the program rule (ProgramStart): a refused
// one is NotStarted, its line the start error.
BoundedRun RunFilterProgramUntil(const QStringList& arguments, double limitSeconds,
                                 const std::function<bool()>& stopWanted = {});

// The same under FilterTimeLimitSeconds: ZlError 53 when it cannot start
// ("Filter program could not be started: " and why, the program rule's line
// of a refused one), 57 when it runs past the limit (killed).
void RunFilterProgram(const QStringList& arguments);

// "/bin/sh <batch> <file>", waited for at most the limit; false when it could
// not start or was killed at the limit. A batch file the program rule refused
// is not run: its line is logged, false comes back and *refused is set.
bool RunBatchFile(const QString& batch, const QString& file, bool* refused = nullptr);

}  // namespace mdlZLCommon
