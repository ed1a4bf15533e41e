#include "shared/log/ErrorGuard.h"

#include "shared/log/HandlerCounts.h"
#include "shared/process/ProcessContext.h"

#include <cstdio>
#include <cstdlib>
#include <optional>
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

int HandlerCounts::OpenBlocks() { return int(frames().size()); }

namespace {

// Takes the block's frame away, with any left above it by a block an
// exception ended.
std::optional<Frame> takeFrameOf(const BlockFailures* block)
{
    std::vector<Frame>& fs = frames();
    for (std::size_t i = fs.size(); i-- > 0;) {
        if (fs[i].block != block)
            continue;
        const Frame f = fs[i];
        fs.resize(i);
        return f;
    }
    return std::nullopt;
}

}  // namespace

BlockFailures::~BlockFailures() { takeFrameOf(this); }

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
    // The handler's own values, whatever its pause ran.
    if (const std::optional<Frame> f = takeFrameOf(this); f && f->decided) {
        count_ = f->count;
        stage_ = f->stage;
    }
}

void SetErrorReporter(ErrorReporter* reporter) { g_installed = reporter; }
void SetDefaultErrorReporter(ErrorReporter* reporter) { g_default = reporter; }
