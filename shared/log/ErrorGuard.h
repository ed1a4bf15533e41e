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

// One guarded block's count of its own consecutive failures. The handler's
// counters (ErrorCount, ErrorStage) are the program's, and a procedure that
// arms a handler sets them to 0 when it starts (the status reads, the log
// call, a timer's tick): a step run again, or an event served in the
// handler's pause, may start one, and a block retried through it would then
// never reach its warnings or its halt. So from its second failure on, a
// block hands the handler the counters the handler decided on at the
// block's last failure (before its lines, prompts or pause let events run),
// whatever ran in between; a step that spent them for a halt (the
// data layer giving up) keeps them spent. Its first failure meets them as its
// procedure left them.
class BlockFailures {
public:
    BlockFailures() = default;
    BlockFailures(const BlockFailures&) = delete;
    BlockFailures& operator=(const BlockFailures&) = delete;
    // A handler that raised (a give-up, a halt that unwinds) never came
    // back to After: the block's place among the open ones goes with it.
    ~BlockFailures();
    // Before the handler is told of a failure of the block.
    void Before();
    // The handler returned to have the step run again.
    void After();

private:
    bool failed_ = false;
    int count_ = 0;
    int stage_ = 0;
};

// Runs step until it succeeds; every ZlError goes to onError first, which
// returns to have the step run again, or raises or ends the program to stop.
// The handler counts the block's own consecutive failures (BlockFailures).
template <class OnError, class Step>
auto RetriedAfter(OnError&& onError, Step&& step) -> decltype(step())
{
    BlockFailures own;
    for (;;) {
        try {
            return step();
        } catch (const ZlError& e) {
            own.Before();
            onError(e);
            own.After();
        }
    }
}

// Runs step until it succeeds; every ZlError goes to the reporter first.
// The caller resets ErrorCount and ErrorStage when its procedure starts; while
// the block is retried the handler counts the block's own failures.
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
