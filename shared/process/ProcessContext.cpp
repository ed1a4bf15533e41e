#include "shared/process/ProcessContext.h"

#include <cstdio>
#include <cstdlib>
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
    if (instance().exitHook)
        instance().exitHook(code);
    // The hook may return (a test that only records the halt) or throw; when
    // it returns, the process still ends, as a halt must.
    std::fflush(nullptr);
    ::_exit(code);
}
