#include "shared/process/ProcessContext.h"

#include <cstdio>
#include <cstdlib>
#include <signal.h>
#include <unistd.h>

namespace {
ProcessContext& instance()
{
    static ProcessContext c;
    return c;
}
}  // namespace

ProcessContext& ctx() { return instance(); }

void ResetProcessContext() { instance() = ProcessContext(); }

void ZlTerminateProcess(int code)
{
    // A child that a bounded run waited for has its own process group and
    // would outlive the wait that this end leaves: its whole group goes too,
    // as at its time limit.
    for (const qint64 group : instance().BoundedChildGroups)
        if (group > 0)
            ::kill(-pid_t(group), SIGKILL);
    instance().BoundedChildGroups.clear();
    if (instance().exitHook)
        instance().exitHook(code);
    // The hook may return (a test that only records the halt) or throw; when
    // it returns, the process still ends, as a halt must.
    std::fflush(nullptr);
    ::_exit(code);
}
