/*
 * Hands listed files to a callback one by one, testing clock and stop request before each, so a
 * pass can overrun its seconds by the file in work.
 */
#include "shared/input/InputPass.h"

#include "shared/log/ErrorGuard.h"

namespace InputPass {

double SecondsOfDay(const QDateTime& t) { return t.time().msecsSinceStartOfDay() / 1000.0; }

bool WorkThrough(const QList<QFileInfo>& files, const PassRules& rules, const std::function<QDateTime()>& now,
                 const std::function<void(const QFileInfo&)>& work,
                 const std::function<bool(const QFileInfo&, const ZlError&)>& fileError)
{
    const double start = SecondsOfDay(now());
    for (const QFileInfo& file : files) {
        const double nowSeconds = SecondsOfDay(now());
        // Seconds restart at midnight: a start at 86390 and a reading of 5 give -86385, far below
        // any positive limit, so only the second test ends that pass.
        if (nowSeconds - start >= rules.seconds || (rules.midnightEnds && nowSeconds < start))
            break;
        if (rules.stopping && rules.stopping())
            break;
        try {
            work(file);
        } catch (const ZlError& e) {
            if (fileError && fileError(file, e))
                continue;
            CurrentErrorReporter().HandleError(e, QStringLiteral("Procedure: ") + QLatin1String(rules.procedure));
            return false;
        }
    }
    return true;
}

}  // namespace InputPass
