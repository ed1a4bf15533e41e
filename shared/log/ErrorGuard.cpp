#include "shared/log/ErrorGuard.h"

#include "shared/log/HandlerCounts.h"
#include "shared/process/ProcessContext.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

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

namespace {

// The guarded blocks whose handler call is under way, innermost last: a
// handler's pause may run events whose blocks fail and call it again.
struct Frame {
    const BlockFailures* block;
    bool decided;
    int count;
    int stage;
};
std::vector<Frame>& frames()
{
    static std::vector<Frame> f;
    return f;
}

}  // namespace

void HandlerCounts::Decided()
{
    if (frames().empty())
        return;
    Frame& f = frames().back();
    f.decided = true;
    f.count = ctx().ErrorCount;
    f.stage = ctx().ErrorStage;
}

void BlockFailures::Before()
{
    ProcessContext& c = ctx();
    // The data layer and the handler's unlisted database numbers set both to
    // 100 so that the next call halts: no count of a block undoes that.
    constexpr int kSpent = 100;
    if (failed_ && c.ErrorCount < kSpent && c.ErrorStage < kSpent) {
        c.ErrorCount = count_;
        c.ErrorStage = stage_;
    }
    frames().push_back({this, false, 0, 0});
}

void BlockFailures::After()
{
    failed_ = true;
    count_ = ctx().ErrorCount;
    stage_ = ctx().ErrorStage;
    // The handler's own values, whatever its pause ran; a frame above this
    // one is a block left by an exception and goes with it.
    std::vector<Frame>& fs = frames();
    for (std::size_t i = fs.size(); i-- > 0;) {
        if (fs[i].block != this)
            continue;
        if (fs[i].decided) {
            count_ = fs[i].count;
            stage_ = fs[i].stage;
        }
        fs.resize(i);
        break;
    }
}

void SetErrorReporter(ErrorReporter* reporter) { g_installed = reporter; }
void SetDefaultErrorReporter(ErrorReporter* reporter) { g_default = reporter; }
