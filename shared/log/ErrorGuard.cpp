#include "shared/log/ErrorGuard.h"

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

void SetErrorReporter(ErrorReporter* reporter) { g_installed = reporter; }
void SetDefaultErrorReporter(ErrorReporter* reporter) { g_default = reporter; }
