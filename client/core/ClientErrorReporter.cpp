#include "client/core/ClientErrorReporter.h"

#include "client/core/QCNet.h"
#include "shared/log/HandlerCounts.h"
#include "shared/log/ErrorGuard.h"
#include "shared/process/mdlZLCommonProcess.h"
#include "shared/widgets/ZlHaltRoad.h"

#include <QRandomGenerator>

namespace {

QString FatalTitle() { return QCNet::ProgramName + QStringLiteral(" Fatal Error"); }

QString DescriptionOf(const ZlError& error)
{
    if (!error.description.isEmpty())
        return error.description;
    const QString known = ZlErrorTextForNumber(error.number);
    return known.isEmpty() ? QStringLiteral("Application-defined or object-defined error") : known;
}

void Pause()
{
    // The count stands as the rule left it, whatever the pause runs.
    HandlerCounts::Decided();
    const double seconds = 0.5 + QRandomGenerator::global()->generateDouble();
    SkipFailure([&] { mdlZLCommon::Pause(seconds); });
}

const FormErrorClass* ClassOf(int number)
{
    static const QList<FormErrorClass> classes = ClientErrorReporter::Classes();
    return FormErrorClass::FirstMatch(classes, number);
}

}  // namespace

QList<FormErrorClass> ClientErrorReporter::Classes()
{
    FormErrorClass listed;
    listed.lo = 3000;
    listed.hi = 3799;
    // The lock and busy numbers the module programs retry, too.
    listed.listed = FormErrorHandler::RetriedDatabaseNumbers();
    listed.retryThreshold = 5;
    listed.haltRound = 2;
    listed.warningPrefix = QStringLiteral("Warning: Unable to access database in ");
    listed.haltPrefix = QStringLiteral("Fatal database error: ");
    FormErrorClass database = listed;
    database.listed.clear();
    database.forceLimit = true;
    FormErrorClass file;
    file.lo = 52;
    file.hi = 76;
    file.retryThreshold = 10;
    file.haltRound = 4;
    file.warningPrefix = QStringLiteral("Excessive file retries in ");
    file.haltPrefix = QStringLiteral("Excessive file errors: ");
    FormErrorClass modem = file;
    modem.lo = 8000;
    modem.hi = 8020;
    modem.haltRound = 10;
    modem.warningPrefix = QStringLiteral("Excessive modem errors ");
    modem.haltPrefix = QStringLiteral("Excessive modem errors: ");
    return {listed, database, file, modem};
}

void ClientErrorReporter::HandleError(const ZlError& error, const QString& P)
{
    using namespace QCNet;
    const QString D = DescriptionOf(error);
    const QString n = QString::number(error.number);
    ErrorCount += 1;
    const FormErrorClass* c = ClassOf(error.number);
    if (!c)
        ZlHaltRoad::EndAfterBox(QStringLiteral("Error #%1 %2 in %3").arg(n, D, P), FatalTitle());
    if (c->forceLimit) {
        ErrorCount = 100;
        ErrorSeries = 100;
    }
    if (ErrorCount > c->retryThreshold) {
        ErrorCount = 0;
        ErrorSeries += 1;
        const bool database = c->lo == 3000;
        if (ErrorSeries > c->haltRound) {
            if (database)
                ZlHaltRoad::EndAfterBox(c->haltPrefix + QStringLiteral("%1 %2 in %3Program Halted").arg(n, D, P),
                                        FatalTitle());
            ZlHaltRoad::AskGoOnOrEnd(c->haltPrefix + QStringLiteral("%1 %2 in %3\r\n\r\n'OK' to continue or "
                                                                    "'Cancel' to stop")
                                                         .arg(n, D, P),
                                     FatalTitle());
            ErrorSeries = 0;
            ZlHaltRoad::HideWarning();
        } else {
            SkipFailure([&] { ShowWarning(c->warningPrefix + P + QStringLiteral(" : ") + n); });
        }
    }
    Pause();
}

namespace QCNet {

void InstallErrorReporter()
{
    static ClientErrorReporter reporter;
    SetErrorReporter(&reporter);
}

void HandleError(const ZlError& error, const QString& procedureText)
{
    InstallErrorReporter();
    CurrentErrorReporter().HandleError(error, procedureText);
}

}  // namespace QCNet
