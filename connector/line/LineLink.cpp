#include "connector/line/LineLink.h"

#include "shared/process/ProcessContext.h"
#include "shared/process/mdlZLCommonProcess.h"
#include "shared/log/mdlZLErrorLogging.h"

#include <chrono>

LineClock LineClock::Real()
{
    LineClock c;
    c.nowMs = [] {
        using namespace std::chrono;
        return qint64(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
    };
    c.pause = [](double seconds) { mdlZLCommon::Pause(seconds); };
    return c;
}

LineLink::LineLink() : Clock(LineClock::Real()), Stopping([] { return ctx().ProgramHalting; }) {}

void LineLink::InterCommandWait(qint64 ms)
{
    if (ms > 0 && !stopping())
        Clock.pause(double(ms) / 1000.0);
}

void LineLink::LogSent(const QByteArray& data, bool mask)
{
    if (ctx().log_level < 3)
        return;
    if (mask) {
        mdlZLErrorLogging::LogEvent(QStringLiteral("debug"), QStringLiteral("monitor/disk"),
                                    QStringLiteral("general"), QStringLiteral("Sent: (CENSORED)"));
        return;
    }
    if (data.isEmpty())
        return;
    mdlZLErrorLogging::LogEvent(QStringLiteral("debug"), QStringLiteral("monitor/disk"), QStringLiteral("general"),
                                QStringLiteral("Sent:") + PrintableLineText(data));
}

void LineLink::LogReceived(const QByteArray& data)
{
    if (ctx().log_level < 3 || data.isEmpty())
        return;
    mdlZLErrorLogging::LogEvent(QStringLiteral("debug"), QStringLiteral("monitor/disk"), QStringLiteral("general"),
                                QStringLiteral("Received:") + PrintableLineText(data));
}
