// A window program's end in a test process: the exit hook throws Ended with
// the program's exit code instead of ending the process, so the test sees
// where its program would have stopped; and the count of calls of an error
// handler until it ends the program, from fresh error counts.
#pragma once

#include "shared/log/ErrorGuard.h"
#include "shared/process/ProcessContext.h"

#include <QString>

struct Ended {
    int code;
};

inline void throwOnExit()
{
    ctx().exitHook = [](int code) { throw Ended{code}; };
}

// The number of the call that ended the program, or 0 when limit calls did not.
inline int callsUntilHalt(ErrorReporter& handler, const ZlError& error, int limit)
{
    ctx().ErrorCount = 0;
    ctx().ErrorStage = 0;
    for (int call = 1; call <= limit; ++call) {
        try {
            handler.HandleError(error, QStringLiteral("Procedure: repeat_timer"));
        } catch (const Ended&) {
            return call;
        }
    }
    return 0;
}
