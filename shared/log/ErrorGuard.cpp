#include "shared/log/ErrorGuard.h"

#include "shared/process/ProcessContext.h"

#include <cstdio>
#include <cstdlib>

namespace {

// Until a program links a handler, a failure ends it: nothing may loop forever
// on a reporter that cannot halt.
class FallbackReporter final : public ErrorReporter {
public:
    void HandleError(const ZlError& e, const QString& procedureText) override
    {
        std::fprintf(stderr, "Program Halted. Error# %d %s in %s\n", e.number,
                     e.description.toUtf8().constData(), procedureText.toUtf8().constData());
        std::exit(1);
    }
};

FallbackReporter g_fallback;
ErrorReporter* g_default = nullptr;
ErrorReporter* g_installed = nullptr;

}  // namespace

ErrorReporter& CurrentErrorReporter()
{
    if (g_installed)
        return *g_installed;
    if (g_default)
        return *g_default;
    return g_fallback;
}

void BlockFailures::Before()
{
    ProcessContext& c = ctx();
    // The data layer and the handler's unlisted database numbers set both to
    // 100 so that the next call halts: no count of a block undoes that.
    constexpr int kSpent = 100;
    if (!failed_ || c.ErrorCount >= kSpent || c.ErrorStage >= kSpent)
        return;
    c.ErrorCount = count_;
    c.ErrorStage = stage_;
}

void BlockFailures::After()
{
    failed_ = true;
    count_ = ctx().ErrorCount;
    stage_ = ctx().ErrorStage;
}

void SetErrorReporter(ErrorReporter* reporter) { g_installed = reporter; }
void SetDefaultErrorReporter(ErrorReporter* reporter) { g_default = reporter; }
