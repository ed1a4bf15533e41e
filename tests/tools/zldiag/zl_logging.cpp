// zldiag subcommands of the log module and its neighbours: log, error,
// log-lines, scramble, unscramble, setting, dates; and the start-up routine that main()
// runs for --module.
#include "ZlDiag.h"

#include "shared/log/ErrorGuard.h"
#include "shared/process/ProcessContext.h"
#include "shared/process/ServiceHost.h"
#include "shared/forms/ZlMainForm.h"
#include "shared/db/mdlDatabase.h"
#include "shared/text/mdlZLCommonDates.h"
#include "shared/text/mdlZLCommonScramble.h"
#include "shared/log/mdlZLErrorLogging.h"
#include "shared/registry/mdlZLRegistry.h"

#include <QCoreApplication>

#include <cstdio>

namespace {

bool g_started = false;

void startModule(const QString& module)
{
    if (g_started)
        return;
    g_started = true;
    // Test switches, read only here: retry pauses that pass at once, and a
    // fake systemctl.
    if (!qEnvironmentVariableIsEmpty("ZL_FAST_PAUSE"))
        ctx().pauseHook = [](double) {};
    if (!qEnvironmentVariableIsEmpty("ZL_SYSTEMCTL"))
        ServiceHost::SetSystemctlProgram(qEnvironmentVariable("ZL_SYSTEMCTL"));
    // Owned by the application, so it goes before the application does.
    auto* mainForm = new ZlMainForm(QStringLiteral("frmMain"), QCoreApplication::instance());
    ZlStartModule(module, mainForm);
}

// For a command run without main()'s start-up (never, unless the order of
// static set-up changes).
void ensureStarted(const zldiag::Args& a)
{
    startModule(a.opt(QStringLiteral("module"), QStringLiteral("ZLConnector1")));
}

const bool g_setStart = [] {
    zldiag::startModule() = startModule;
    return true;
}();

void print(const QString& s)
{
    std::fputs(s.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

int cmdLog(const zldiag::Args& a)
{
    ensureStarted(a);
    if (a.has(QStringLiteral("log-level")))
        ctx().log_level = a.opt(QStringLiteral("log-level")).toInt();
    mdlZLErrorLogging::LogEvent(a.opt(QStringLiteral("level")), a.opt(QStringLiteral("dest")),
                                a.opt(QStringLiteral("event")), a.opt(QStringLiteral("text")));
    mdlZLErrorLogging::FlushLog();
    return 0;
}

// N numbered lines into the program's own log, each flushed on its own as a
// running module appends them ("<date>  line 00001 ..."); prints "written N".
int cmdLogLines(const zldiag::Args& a)
{
    ensureStarted(a);
    const int count = a.opt(QStringLiteral("count"), QStringLiteral("1000")).toInt();
    for (int i = 1; i <= count; ++i) {
        mdlZLErrorLogging::OwnLogQueue().append(mdlZLErrorLogging::DateTimeText() +
                                                QStringLiteral("  line %1 appended while the trimmer runs")
                                                    .arg(i, 5, 10, QLatin1Char('0')));
        mdlZLErrorLogging::FlushLogQueues();
    }
    print(QStringLiteral("written %1").arg(count));
    return 0;
}

// K failures of one step through the guard, with no reset between them; the
// step succeeds on call K + 1 when the handler let it get that far.
int cmdError(const zldiag::Args& a)
{
    ensureStarted(a);
    const int number = a.opt(QStringLiteral("number")).toInt();
    const QString description = a.opt(QStringLiteral("description"));
    const QByteArray procedure = a.opt(QStringLiteral("procedure"), QStringLiteral("zldiag")).toUtf8();
    const int times = a.opt(QStringLiteral("times"), QStringLiteral("1")).toInt();
    int calls = 0;
    ctx().ErrorCount = 0;
    ctx().ErrorStage = 0;
    Guarded(procedure.constData(), [&] {
        if (calls < times) {
            ++calls;
            std::fprintf(stdout, "failure %d\n", calls);
            std::fflush(stdout);
            throw ZlError(number, description, QStringLiteral("zldiag"));
        }
    });
    mdlZLErrorLogging::FlushLog();
    print(QStringLiteral("retried %1").arg(calls));
    return 0;
}

int cmdScramble(const zldiag::Args& a)
{
    print(mdlZLCommon::Scramble(a.words.value(0)));
    return 0;
}

int cmdUnscramble(const zldiag::Args& a)
{
    print(mdlZLCommon::Unscramble(a.words.value(0)));
    return 0;
}

int cmdSetting(const zldiag::Args& a)
{
    ensureStarted(a);
    print(mdlZLRegistry::GetSetting(a.words.value(0)).toText());
    return 0;
}

int cmdDates(const zldiag::Args&)
{
    print(QStringLiteral("now ") + mdlZLCommon::GeneralDateText(mdlDatabase::NowCorrected()));
    print(QStringLiteral("rfc822 ") + mdlZLCommon::Rfc822DateLocal());
    print(QStringLiteral("rfc822utc ") + mdlZLCommon::Rfc822DateUtc());
    print(QStringLiteral("zone ") + mdlZLCommon::TimeZoneName());
    print(QStringLiteral("abbrev ") + mdlZLCommon::TimeZoneAbbrev());
    print(QStringLiteral("offset ") + mdlZLCommon::TimeZoneOffsetText());
    return 0;
}

}  // namespace

ZLDIAG_COMMAND("log", cmdLog);
ZLDIAG_COMMAND("log-lines", cmdLogLines);
ZLDIAG_COMMAND("error", cmdError);
ZLDIAG_COMMAND("scramble", cmdScramble);
ZLDIAG_COMMAND("unscramble", cmdUnscramble);
ZLDIAG_COMMAND("setting", cmdSetting);
ZLDIAG_COMMAND("dates", cmdDates);
