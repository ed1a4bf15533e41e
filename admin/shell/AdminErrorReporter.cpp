/*
 * Answers a raised error by its number: either it returns, so that the caller can run its step
 * again, or it ends the program. HandleError counts the failure in ErrorTries, and DatabaseRule or
 * FileRule turns each full run of tries into one step of ErrorCycles. Both counters are shared
 * with the rest of mdlZLAdmin; online_help, for one, zeroes them before its work.
 */
#include "admin/shell/AdminErrorReporter.h"

#include "admin/shell/mdlZLAdmin.h"
#include "database/DatabaseCompaction.h"
#include "shared/db/DBObject.h"
#include "shared/forms/FormErrorHandler.h"
#include "shared/log/ZlError.h"
#include "shared/log/HandlerCounts.h"
#include "shared/log/mdlZLErrorLogging.h"
#include "shared/process/mdlZLCommonProcess.h"
#include "shared/widgets/ZlHaltRoad.h"

#include <QRandomGenerator>

namespace {

void RandomPause()
{
    // The count stands as the rule left it, whatever the pause runs.
    HandlerCounts::Decided();
    const double seconds = QRandomGenerator::global()->generateDouble();
    // A failure raised during the pause is dropped, so it cannot lead back into the reporter.
    SkipFailure([&] { mdlZLCommon::Pause(seconds); });
}

QString FatalTitle() { return mdlZLAdmin::AppTitle + QStringLiteral(" Fatal Error"); }

[[noreturn]] void EndAfterBox(const QString& text) { ZlHaltRoad::EndAfterBox(text, FatalTitle()); }

// A number from the engine's range keeps the engine's text; one that never
// came from the engine still gets a text to show.
QString DescriptionOf(const ZlError& error)
{
    if (!error.description.isEmpty())
        return error.description;
    const QString known = ZlErrorTextForNumber(error.number);
    return known.isEmpty() ? QStringLiteral("Application-defined or object-defined error") : known;
}

void RepairDatabase()
{
    // The close comes before the compaction, which works on the database file. Each step has its
    // own SkipFailure, so a failed close does not keep the compaction from being tried.
    SkipFailure([] {
        if (mdlZLAdmin::AdminDb)
            mdlZLAdmin::AdminDb->CloseDb();
    });
    if (mdlZLAdmin::UsingSqlServer)
        return;
    // The compaction keeps the old file until the new one is complete.
    SkipFailure([] { mdlDatabase::CompactDatabase(); });
    SkipFailure([] { mdlZLCommon::Pause(1.0); });
}

void DatabaseRule(const ZlError& error, const QString& P, const QString& D)
{
    using namespace mdlZLAdmin;
    // HandleError has already counted this failure. From zeroed counters, failures 1 to 5 only
    // pause, the 6th warns and opens a second round, 7 to 11 pause and the 12th ends the program.
    if (ErrorTries <= 5) {
        RandomPause();
        return;
    }
    ErrorCycles += 1;
    ErrorTries = 0;
    if (ErrorCycles > 1)
        EndAfterBox(QStringLiteral("Excessive database errors: %1 %2 in %3 Program Halted").arg(error.number).arg(D, P));
    SkipFailure([&] { ShowWarning(QStringLiteral("Excessive database retries in %1 : %2").arg(P).arg(error.number)); });
    RandomPause();
}

void FileRule(const ZlError& error, const QString& P, const QString& D, bool serial)
{
    using namespace mdlZLAdmin;
    // Each round is 11 failures. From zeroed counters, file errors warn at 11, 22, 33 and 44 and
    // ask at the 55th; serial errors warn up to the 110th and ask at the 121st.
    const int limit = serial ? 10 : 4;
    if (ErrorTries <= 10) {
        RandomPause();
        return;
    }
    ErrorCycles += 1;
    ErrorTries = 0;
    if (ErrorCycles <= limit) {
        const QString warning = serial ? QStringLiteral("Excessive modem errors %1 : %2")
                                       : QStringLiteral("Excessive file retries in %1 : %2");
        SkipFailure([&] { ShowWarning(warning.arg(P).arg(error.number)); });
        RandomPause();
        return;
    }
    const QString question = (serial ? QStringLiteral("Excessive modem errors: %1 %2 in %3")
                                     : QStringLiteral("Excessive file errors: %1 %2 in %3"))
                                 .arg(error.number)
                                 .arg(D, P) +
                             QStringLiteral("\r\n\r\n'OK' to continue or 'Cancel' to stop");
    // Comes back only on OK. ErrorTries is already 0, so clearing ErrorCycles grants the full
    // number of rounds again.
    ZlHaltRoad::AskGoOnOrEnd(question, FatalTitle());
    ErrorCycles = 0;
    SkipFailure([] { HideWarning(); });
    RandomPause();
}

}  // namespace

AdminErrorReporter::Kind AdminErrorReporter::KindOf(int number)
{
    // These three also lie within 3001-3799, so they must be tested before that range, as must the
    // retried numbers.
    if (number == 3049 || number == 3343 || number == 3428)
        return Kind::DatabaseDamaged;
    if (FormErrorHandler::RetriedDatabaseNumbers().contains(number))
        return Kind::DatabaseRetried;
    if (number >= 3001 && number <= 3799)
        return Kind::DatabaseOther;
    if (number >= 52 && number <= 76)
        return Kind::File;
    if (number >= 8000 && number <= 8020)
        return Kind::Serial;
    return Kind::Other;
}

void AdminErrorReporter::HandleError(const ZlError& error, const QString& P)
{
    using namespace mdlZLAdmin;
    const QString D = DescriptionOf(error);
    ErrorTries += 1;
    // The repair runs other code that may change the shared counters; putting them back keeps
    // repeated damage counting towards the limit.
    const int T0 = ErrorTries;
    const int C0 = ErrorCycles;
    switch (KindOf(error.number)) {
    case Kind::DatabaseDamaged:
        RepairDatabase();
        ErrorTries = T0;
        ErrorCycles = C0;
        DatabaseRule(error, P, D);
        return;
    case Kind::DatabaseRetried:
        DatabaseRule(error, P, D);
        return;
    case Kind::DatabaseOther:
        // Skips the retries: 100 tries pass the pause branch and cycle 101 is above 1, so the
        // first such error ends the program.
        ErrorTries = 100;
        ErrorCycles = 100;
        DatabaseRule(error, P, D);
        return;
    case Kind::File:
        FileRule(error, P, D, false);
        return;
    case Kind::Serial:
        FileRule(error, P, D, true);
        return;
    case Kind::Other:
        break;
    }
    EndAfterBox(QStringLiteral("Error #%1 %2 in %3").arg(error.number).arg(D, P));
}

namespace mdlZLAdmin {

void InstallErrorReporter()
{
    // Static because the reporter is installed by address and must outlive this call.
    static AdminErrorReporter reporter;
    SetErrorReporter(&reporter);
}

void HandleError(const ZlError& error, const QString& procedureText)
{
    InstallErrorReporter();
    CurrentErrorReporter().HandleError(error, procedureText);
}

}  // namespace mdlZLAdmin
