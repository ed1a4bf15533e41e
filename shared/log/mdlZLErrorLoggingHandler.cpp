// The common error handler: counts consecutive failures (one count for all
// classes), retries database and file failures after a 1 to 2 second pause
// with a warning stage between series, and halts on anything else or on a
// spent limit: report, stop the unit, end the process at once. Every step of
// it is skipped when it fails, so no report can keep a halt from ending the
// program or a retry from being granted.
#include "shared/log/mdlZLErrorLogging.h"
#include "shared/log/HandlerCounts.h"
#include "shared/log/RetriedDatabaseNumbers.h"

#include "shared/log/LogFileLock.h"
#include "shared/text/Cp1252.h"
#include "shared/process/ProcessContext.h"
#include "shared/forms/ZlMainForm.h"
#include "shared/log/frmWarning.h"
#include "shared/process/ProgramStart.h"
#include "shared/process/mdlZLCommonProcess.h"

#include <QApplication>
#include <QPointer>
#include <QRandomGenerator>

#include <algorithm>
#include <iterator>

namespace mdlZLErrorLogging {

namespace {

bool retryableDatabaseError(int n)
{
    return RetriedDatabaseNumbers().contains(n);
}

enum class ErrorClass { Database, File, Other };

// The retried classes: a failure within the threshold of consecutive ones
// is retried at once; past it a warning round begins, and the round past the
// halt round halts. Database numbers outside the retried set go to the
// limit at once and so halt on their first failure.
struct HandlerClass {
    int lo;
    int hi;
    ErrorClass kind;
    int retryThreshold;
    int haltRound;
    bool onlyRetriedNumbers;  // the others go to the limit at once
    bool databaseHalt;        // a halt marks the database halted
};

constexpr HandlerClass kClasses[] = {
    {3000, 3799, ErrorClass::Database, 5, 1, true, true},
    {52, 76, ErrorClass::File, 10, 4, false, false},
};

struct ClassTexts {
    QString warningMonitor;
    QString warningDisk;
    QString warningWindow;
    QString haltMonitor;
    QString haltDisk;
};

ClassTexts textsFor(ErrorClass k, const QString& n, const QString& d, const QString& p)
{
    ClassTexts t;
    switch (k) {
    case ErrorClass::Database:
        t.warningMonitor = QStringLiteral("Warning. Unable to access database: ") + p + QStringLiteral(". Retrying...");
        t.warningWindow = QStringLiteral("Unable to access database. Retrying...");
        t.haltMonitor = QStringLiteral("Program Halted. Database error: ") + n + QLatin1Char(' ') + d +
                        QStringLiteral(" in ") + p;
        break;
    case ErrorClass::File:
        t.warningMonitor =
            QStringLiteral("Warning. Unable to access file/directory: ") + p + QStringLiteral(". Retrying...");
        t.warningWindow = QStringLiteral("Unable to access file/directory. Retrying...");
        t.haltMonitor = QStringLiteral("Program Halted. File/Directory error: ") + n + QLatin1Char(' ') + d +
                        QStringLiteral(" in ") + p;
        break;
    case ErrorClass::Other:
        t.haltMonitor =
            QStringLiteral("Program Halted. Error# ") + n + QLatin1Char(' ') + d + QStringLiteral(" in ") + p;
        break;
    }
    if (!t.warningMonitor.isEmpty())
        t.warningDisk = QStringLiteral("  ") + t.warningMonitor;
    t.haltDisk = QStringLiteral("  ") + t.haltMonitor;
    return t;
}

void processEvents()
{
    if (QCoreApplication::instance())
        QCoreApplication::processEvents();
}

void sendToMonitorTargets(const QString& event, const QString& text)
{
    SendToConfiguredTargets(ctx().ModuleName, event, text);
}

void writeDiskLine(const QString& diskText)
{
    WriteHandlerLine(ctx().ModuleName + QStringLiteral(".log"), diskText);
}

void warningStage(const ClassTexts& t)
{
    if (ctx().ZLM_Enabled)
        SkipFailure([&] { sendToMonitorTargets(QStringLiteral("general"), t.warningMonitor); });
    if (ctx().log_to_disk)
        SkipFailure([&] { writeDiskLine(t.warningDisk); });
    if (ctx().Run_Type == QLatin1String("Application"))
        SkipFailure([&] { ShowWarning(t.warningWindow); });
}

QString programFolder()
{
    if (!ctx().Prog_Dir.isEmpty())
        return ctx().Prog_Dir;
    return QCoreApplication::applicationDirPath() + QLatin1Char('/');
}

[[noreturn]] void halt(const ClassTexts& t)
{
    ProcessContext& c = ctx();
    ZlMainForm::HaltBegins();
    if (c.ZLM_Enabled)
        SkipFailure([&] { sendToMonitorTargets(QStringLiteral("general"), t.haltMonitor); });
    if (c.log_to_disk)
        SkipFailure([&] { writeDiskLine(t.haltDisk); });
    if (c.ZLM_Enabled)
        SkipFailure([&] { sendToMonitorTargets(QStringLiteral("stopped"), QString()); });
    c.ProgramHalting = true;
    if (c.ModuleName == QLatin1String("Zephlink")) {
        // The service program is the supervisor: only the restart program can
        // bring the whole system back.
        SkipFailure([] { mdlZLCommon::CloseDbMonitor(); });
        // It runs with this program's rights: through the program rule
        // only; a refused one says so in this program's log.
        SkipFailure([] {
            const ProgramStart::Result started =
                ProgramStart::StartOrLoad({.file = programFolder() + QStringLiteral("zlrestart")});
            if (started.Refused())
                writeDiskLine(started.refusal);
        });
    }
    processEvents();
    // Without a stop this handler ends the program as it stands; a stop
    // already signalled is owed the window's closing.
    ZlMainForm::EndHalt(c.Run_Type == QLatin1String("NTService") || c.Run_Type == QLatin1String("ZLService"), [] {
        if (!ServiceHost::StopSignalled())
            return;
        if (ZlMainForm* form = MainForm())
            form->UnloadForm();
    });
    // Lines still queued would be lost with the process.
    SkipFailure([] { FlushLogQueues(); });
    ZlTerminateProcess(1);
}

void retry()
{
    const double r = QRandomGenerator::global()->generateDouble();
    SkipFailure([&] { mdlZLCommon::Pause(1.0 + r); });
}

class CommonHandler final : public ErrorReporter {
public:
    void HandleError(const ZlError& error, const QString& procedureText) override
    {
        mdlZLErrorLogging::HandleError(error, procedureText);
    }
};

CommonHandler g_commonHandler;

// Linked in, the common handler is the default reporter of the program.
const bool g_installed = [] {
    SetDefaultErrorReporter(&g_commonHandler);
    return true;
}();

// The one warning window of the program.
QPointer<frmWarning>& warningWindow()
{
    static QPointer<frmWarning> w;
    return w;
}

}  // namespace

void SendToConfiguredTargets(const QString& module, const QString& event, const QString& text)
{
    const QString data = module + QLatin1Char('|') + DateTimeText() + QLatin1Char('|') + event + QLatin1Char('|') +
                         text + QLatin1Char('\r');
    QPointer<ZlMainForm> form = MainForm();
    if (!form)
        return;
    SkipFailure([&] { form->udp_control.setRemotePort(ctx().ZLM_Port); });
    SkipFailure([&] { form->udp_control.setRemoteHost(QStringLiteral("127.0.0.1")); });
    SkipFailure([&] { form->udp_control.SendData(data); });
    processEvents();
    for (int i = 1; i <= 3; ++i) {
        if (!form)
            return;
        if (!ctx().MonitorTargetEnabled[i])
            continue;
        SkipFailure([&] { form->udp_control.setRemoteHost(ctx().ZLM_IP[i]); });
        SkipFailure([&] { form->udp_control.SendData(data); });
        processEvents();
    }
}

void WriteHandlerLine(const QString& fileName, const QString& text, bool yield)
{
    SkipFailure([] { HoldDiskLog(); });
    SkipFailure([&] {
        const QString line = DateTimeText() + text;
        AppendToLogFile(LogFolder() + fileName, Cp1252::fromUnicode(line) + "\r\n");
    });
    if (yield)
        processEvents();
    SkipFailure([] { ReleaseDiskLog(); });
}

ErrorReporter& CommonErrorReporter() { return g_commonHandler; }

void InstallCommonErrorHandler()
{
    (void)g_installed;
    SetDefaultErrorReporter(&g_commonHandler);
}

void HandleError(const ZlError& error, const QString& procedureText)
{
    const int number = error.number;
    // An engine message may carry "|" or a line break, which would break the
    // monitor's framing and the log's lines: both are cleaned as log texts are.
    const QString n = QString::number(number);
    const QString d = CleanText(error.description);
    const QString p = CleanText(procedureText);
    ProcessContext& c = ctx();

    c.ErrorCount += 1;
    for (const HandlerClass& k : kClasses) {
        if (number < k.lo || number > k.hi)
            continue;
        if (k.onlyRetriedNumbers && !retryableDatabaseError(number)) {
            c.ErrorCount = 100;
            c.ErrorStage = 100;
        }
        if (c.ErrorCount <= k.retryThreshold) {
            HandlerCounts::Decided();
            retry();
            return;
        }
        c.ErrorStage += 1;
        c.ErrorCount = 0;
        // Before the warning's lines and the pause let events run.
        HandlerCounts::Decided();
        const ClassTexts t = textsFor(k.kind, n, d, p);
        if (c.ErrorStage > k.haltRound) {
            if (k.databaseHalt)
                c.DatabaseHalted = true;
            halt(t);
        }
        warningStage(t);
        retry();
        return;
    }
    halt(textsFor(ErrorClass::Other, n, d, p));
}

void ShowWarning(const QString& text)
{
    if (ctx().Run_Type != QLatin1String("Application"))
        return;
    // A widget in a program without a QApplication aborts it.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    QPointer<frmWarning>& w = warningWindow();
    if (w) {
        // A new warning replaces the old one and starts its own 3600 ms.
        w->visible_timer.stop();
        delete w.data();
    }
    w = new frmWarning;
    w->setWindowTitle(ctx().ModuleName + QStringLiteral(" Warning Message"));
    w->message.setText(text);
    mdlZLCommon::CenterForm(w);
    w->show();
    w->visible_timer.start();
    processEvents();
}

void ResetWarningWindow()
{
    if (warningWindow())
        delete warningWindow().data();
    warningWindow() = nullptr;
}

const QList<int>& RetriedDatabaseNumbers()
{
    static const QList<int> n = {3002, 3006, 3008, 3009, 3024, 3040, 3043, 3044, 3045, 3046, 3050, 3051, 3146,
                                 3151, 3164, 3186, 3187, 3188, 3189, 3196, 3197, 3202, 3211, 3212, 3218, 3239,
                                 3260, 3261, 3262, 3356, 3465, 3531, 3566, 3572, 3576, 3624, 3733, 3734};
    return n;
}

}  // namespace mdlZLErrorLogging
