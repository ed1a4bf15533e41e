// errorsub: the service form's error routine. Busy or locked database errors
// and file errors are retried after 1 to 2 s, with a warning at the end of
// each round; the last round, a database error outside the retried list and
// every other error halt: the halt line goes to the monitor and the log, the
// restart program is started (it brings the whole family back), and the
// program ends through the service stop or the form's unload.
#include "service/frmZephlink.h"

#include "service/mdlZephlink.h"
#include "shared/forms/FormErrorHandler.h"
#include "shared/log/ErrorGuard.h"
#include "shared/log/HandlerCounts.h"
#include "shared/process/ProcessContext.h"
#include "shared/process/mdlZLCommonProcess.h"
#include "shared/log/mdlZLErrorLogging.h"

#include <QCoreApplication>
#include <QRandomGenerator>

namespace {

void processEvents()
{
    if (QCoreApplication::instance())
        QCoreApplication::processEvents();
}

void sendToTargets(const QString& event, const QString& text)
{
    mdlZLErrorLogging::SendToConfiguredTargets(QStringLiteral("Zephlink"), event, text);
}

// The handler's line is written without letting events run.
void writeDiskLine(const QString& text)
{
    mdlZLErrorLogging::WriteHandlerLine(QStringLiteral("Zephlink.log"), QStringLiteral("  ") + text, false);
}

}  // namespace

const QList<int>& ZephlinkErrorSub::RetryableDatabaseNumbers()
{
    // The lock and busy numbers every module program retries.
    return FormErrorHandler::RetriedDatabaseNumbers();
}

void ZephlinkErrorSub::HandleError(const ZlError& error, const QString& procedureText)
{
    ProcessContext& c = ctx();
    // Engine texts may carry CR, LF or "|": cleaned as the log call cleans.
    const QString description = mdlZLErrorLogging::CleanText(error.description);
    const QString procedure = mdlZLErrorLogging::CleanText(procedureText);
    const int number = error.number;
    c.ErrorCount += 1;
    enum class Outcome { Retry, Warn, Halt } outcome = Outcome::Halt;
    enum class Kind { Database, File, Other } kind = Kind::Other;
    if (number >= 3000 && number <= 3799) {
        kind = Kind::Database;
        if (!RetryableDatabaseNumbers().contains(number)) {
            c.ErrorCount = 100;
            c.ErrorStage = 100;
        }
        if (c.ErrorCount <= 5) {
            outcome = Outcome::Retry;
        } else {
            c.ErrorStage += 1;
            c.ErrorCount = 0;
            outcome = c.ErrorStage <= 1 ? Outcome::Warn : Outcome::Halt;
        }
    } else if (number >= 52 && number <= 76) {
        kind = Kind::File;
        if (c.ErrorCount <= 10) {
            outcome = Outcome::Retry;
        } else {
            c.ErrorStage += 1;
            c.ErrorCount = 0;
            outcome = c.ErrorStage <= 4 ? Outcome::Warn : Outcome::Halt;
        }
    }

    // Before the warning's lines and the pause let events run.
    HandlerCounts::Decided();
    if (outcome == Outcome::Warn) {
        const bool db = kind == Kind::Database;
        const QString text = (db ? QStringLiteral("Warning. Unable to access database: ")
                                 : QStringLiteral("Warning. Unable to access file/directory: ")) +
                             procedure + QStringLiteral(". Retrying...");
        if (c.ZLM_Enabled)
            SkipFailure([&] { sendToTargets(QStringLiteral("general"), text); });
        if (c.log_to_disk)
            writeDiskLine(text);
        if (c.Run_Type == QLatin1String("Application"))
            SkipFailure([&] {
                mdlZLErrorLogging::ShowWarning(db ? QStringLiteral("Unable to access database. Retrying...")
                                                  : QStringLiteral("Unable to access file/directory. Retrying..."));
            });
        outcome = Outcome::Retry;
    }
    if (outcome == Outcome::Retry) {
        const double r = QRandomGenerator::global()->generateDouble();
        SkipFailure([&] { mdlZLCommon::Pause(1.0 + r); });
        return;
    }

    // The halt.
    QString prefix = QStringLiteral("Program Halted. Error# ");
    if (kind == Kind::Database) {
        prefix = QStringLiteral("Program Halted. Database error: ");
        c.DatabaseHalted = true;
    } else if (kind == Kind::File) {
        prefix = QStringLiteral("Program Halted. File/Directory error: ");
    }
    const QString text = prefix + QLatin1Char(' ') + QString::number(number) + QLatin1Char(' ') + description +
                         QStringLiteral(" in ") + procedure + QStringLiteral(" - Restarting...");
    if (c.ZLM_Enabled)
        SkipFailure([&] { sendToTargets(QStringLiteral("general"), text); });
    if (c.log_to_disk)
        writeDiskLine(text);
    if (c.ZLM_Enabled)
        SkipFailure([&] { sendToTargets(QStringLiteral("stopped"), QString()); });
    c.ProgramHalting = true;
    SkipFailure([] { mdlZLCommon::CloseDbMonitor(); });
    SkipFailure([] { mdlZephlink::StartRestartProgram(); });
    processEvents();
    const QString& mode = c.Run_Type;
    if (mode == QLatin1String("NTService") || mode == QLatin1String("ZLService")) {
        // A stop refused or never asked (its line logged) is not waited for.
        bool asked = false;
        SkipFailure([&] { asked = form_ && form_->NTService1.StopService(); });
        if (asked)
            SkipFailure([] { mdlZLCommon::Pause(30); });
    } else if (form_) {
        form_->Form_Unload();
    }
    mdlZephlink::EndProgram(1);
}
