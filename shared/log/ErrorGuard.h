// The guard of a procedure: a failing step throws ZlError; the guard passes it
// with "Procedure: <name>" to the program's error reporter, which either
// returns (the step runs again) or halts the program and never returns.
// The reporter is the common error handler by default; the administration
// program and the desktop client install their own.
#pragma once

#include "shared/log/ZlError.h"

#include <QString>
#include <exception>
#include <utility>

class ErrorReporter {
public:
    virtual ~ErrorReporter() = default;
    // Returns to ask for a retry; a halt does not return.
    virtual void HandleError(const ZlError& error, const QString& procedureText) = 0;
};

// The reporter in use; the common handler of mdlZLErrorLogging unless a
// program installed another one.
ErrorReporter& CurrentErrorReporter();
void SetErrorReporter(ErrorReporter* reporter);  // nullptr: back to the default

// The default reporter's hook, set by mdlZLErrorLogging.
void SetDefaultErrorReporter(ErrorReporter* reporter);

// Runs step until it succeeds; every ZlError goes to onError first, which
// returns to have the step run again, or raises or ends the program to stop.
template <class OnError, class Step>
auto RetriedAfter(OnError&& onError, Step&& step) -> decltype(step())
{
    for (;;) {
        try {
            return step();
        } catch (const ZlError& e) {
            onError(e);
        }
    }
}

// Runs step until it succeeds; every ZlError goes to the reporter first.
// The caller resets ErrorCount and ErrorStage when its procedure starts.
template <class Step>
auto Guarded(const char* procedure, Step&& step) -> decltype(step())
{
    return RetriedAfter(
        [procedure](const ZlError& e) {
            CurrentErrorReporter().HandleError(e, QStringLiteral("Procedure: ") + QLatin1String(procedure));
        },
        std::forward<Step>(step));
}

// Runs one statement of a routine that must never fail its caller (the log
// call, the error handlers): a ZlError or a standard exception skips the
// statement. Anything else passes, so a test's exit hook still unwinds.
template <class Step>
void SkipFailure(Step&& step)
{
    try {
        step();
    } catch (const ZlError&) {
    } catch (const std::exception&) {
    }
}
