#include "shared/forms/FormErrorHandler.h"

#include "shared/text/Cp1252.h"
#include "shared/process/DataWait.h"
#include "shared/process/ProcessContext.h"
#include "shared/forms/ZlMainForm.h"
#include "shared/process/mdlZLCommonProcess.h"
#include "shared/log/mdlZLErrorLogging.h"
#include "shared/log/HandlerCounts.h"
#include "shared/log/RetriedDatabaseNumbers.h"

#include <QCoreApplication>
#include <QFile>
#include <QPointer>
#include <QRandomGenerator>

namespace {

void processEvents()
{
    if (QCoreApplication::instance())
        QCoreApplication::processEvents();
}

// The module's datagrams and disk lines go the common handler's way.
void sendToTargets(const QString& event, const QString& text)
{
    mdlZLErrorLogging::SendToConfiguredTargets(ctx().ModuleName, event, text);
}

void writeDiskLine(const QString& text)
{
    mdlZLErrorLogging::WriteHandlerLine(ctx().ModuleName + QStringLiteral(".log"), QStringLiteral("  ") + text);
}

// The modem numbers and texts are the same in every table that has them;
// only how long a failing line is retried differs.
FormErrorClass modemClass(int retryThreshold, int haltRound)
{
    FormErrorClass modem;
    modem.lo = 8000;
    modem.hi = 8020;
    modem.retryThreshold = retryThreshold;
    modem.haltRound = haltRound;
    modem.warningPrefix = QStringLiteral("Warning. Unable to access modem: ");
    modem.windowText = QStringLiteral("Unable to access modem. Retrying...");
    modem.haltPrefix = QStringLiteral("Program Halted. Modem error: ");
    return modem;
}

}  // namespace

bool FormErrorClass::matches(int number) const
{
    if (except.contains(number))
        return false;
    if (number < lo || number > hi)
        return false;
    return listed.isEmpty() || listed.contains(number);
}

const FormErrorClass* FormErrorClass::FirstMatch(const QList<FormErrorClass>& classes, int number)
{
    for (const FormErrorClass& k : classes)
        if (k.matches(number))
            return &k;
    return nullptr;
}

const FormErrorClass& FormErrorHandler::classOf(int number) const
{
    const FormErrorClass* k = FormErrorClass::FirstMatch(classes, number);
    return k ? *k : other;
}

void FormErrorHandler::HandleError(const ZlError& error, const QString& procedureText)
{
    ProcessContext& c = ctx();
    // Engine texts may carry CR, LF or "|": cleaned as the log call cleans.
    QString description = mdlZLErrorLogging::CleanText(error.description);
    const QString procedure = mdlZLErrorLogging::CleanText(procedureText);
    c.ErrorCount += 1;
    const FormErrorClass& k = classOf(error.number);
    if (k.forceLimit) {
        c.ErrorCount = 100;
        c.ErrorStage = 100;
    }
    const bool transient = k.retryThreshold > 0 || k.forceLimit;
    bool halt = !transient;
    const bool roundEnds = transient && c.ErrorCount >= std::max(1, k.retryThreshold);
    if (roundEnds) {
        c.ErrorStage += 1;
        c.ErrorCount = 0;
    }
    // Before the warning's lines and the pause let events run.
    HandlerCounts::Decided();
    if (roundEnds) {
        if (c.ErrorStage >= k.haltRound) {
            halt = true;
        } else if (!k.warningPrefix.isEmpty()) {
            const QString warning = k.warningPrefix + procedure + QStringLiteral(". Retrying...");
            if (c.ZLM_Enabled)
                SkipFailure([&] { sendToTargets(QStringLiteral("general"), warning); });
            if (c.log_to_disk)
                SkipFailure([&] { writeDiskLine(warning); });
            if (!k.windowText.isEmpty() && c.Run_Type == QLatin1String("Application"))
                SkipFailure([&] { mdlZLErrorLogging::ShowWarning(k.windowText); });
        }
    }
    if (halt) {
        // Before the modem's and the no-data halt's yields and the report's:
        // a stop met there waits for the halt line.
        ZlMainForm::HaltBegins();
        if (k.extra == FormErrorClass::Extra::DatabaseHalt)
            c.DatabaseHalted = true;
        if (k.extra == FormErrorClass::Extra::ClearCarrier && clearCarrier) {
            SkipFailure([&] { clearCarrier(); });
            processEvents();
        }
        if (k.extra == FormErrorClass::Extra::XmppText && xmppErrorText)
            SkipFailure([&] {
                // The client's own text says more than the number's; when it
                // has none (the error came from elsewhere) the description
                // stays, so the halt line still names the failure.
                const QString t = xmppErrorText();
                if (!t.isEmpty())
                    description = mdlZLErrorLogging::CleanText(t);
            });
        const QString text = k.haltPrefix + QString::number(error.number) + QLatin1Char(' ') + description +
                             QStringLiteral(" in ") + procedure;
        if (c.ZLM_Enabled)
            SkipFailure([&] { sendToTargets(QStringLiteral("general"), text); });
        if (c.log_to_disk)
            SkipFailure([&] { writeDiskLine(text); });
        if (c.ZLM_Enabled)
            SkipFailure([&] { sendToTargets(QStringLiteral("stopped"), QString()); });
        if (marksProgramHalting) {
            c.ProgramHalting = true;
            // The waits below this handler end at once instead of at their deadlines.
            DataWait::Wake();
        }
        ZlMainForm::EndHalt(c.Run_Type == QLatin1String("NTService"), unloadForm);
        SkipFailure([] { mdlZLErrorLogging::FlushLogQueuesAtExit(); });
        ZlTerminateProcess(1);
    }
    const double r = QRandomGenerator::global()->generateDouble();
    SkipFailure([&] { mdlZLCommon::Pause(1.0 + r); });
}

const QList<int>& FormErrorHandler::RetriedDatabaseNumbers()
{
    return mdlZLErrorLogging::RetriedDatabaseNumbers();
}

QList<FormErrorClass> FormErrorHandler::ConnectorClasses()
{
    using E = FormErrorClass::Extra;
    QList<FormErrorClass> k;
    FormErrorClass db;
    db.lo = 3000;
    db.hi = 3799;
    db.listed = RetriedDatabaseNumbers();
    db.retryThreshold = 6;
    db.haltRound = 2;
    db.warningPrefix = QStringLiteral("Warning. Unable to access database: ");
    db.windowText = QStringLiteral("Unable to access database. Retrying...");
    db.haltPrefix = QStringLiteral("Program Halted. Database error: ");
    db.extra = E::DatabaseHalt;
    k << db;
    FormErrorClass dbOther = db;
    dbOther.listed.clear();
    dbOther.forceLimit = true;
    k << dbOther;
    FormErrorClass file;
    file.lo = 52;
    file.hi = 76;
    file.retryThreshold = 11;
    file.haltRound = 5;
    file.warningPrefix = QStringLiteral("Warning. Unable to access file/directory: ");
    file.windowText = QStringLiteral("Unable to access file/directory. Retrying...");
    file.haltPrefix = QStringLiteral("Program Halted. File/Directory error: ");
    k << file;
    FormErrorClass modem = modemClass(4, 4);
    modem.extra = E::ClearCarrier;
    k << modem;
    FormErrorClass nodata;
    nodata.lo = nodata.hi = 35758;
    nodata.retryThreshold = 2;
    nodata.haltRound = 2;
    nodata.warningPrefix = QStringLiteral("Warning. No data received: ");
    nodata.haltPrefix = QStringLiteral("Program Halted. Internet error: ");
    nodata.extra = E::ClearCarrier;
    k << nodata;
    FormErrorClass xmpp;
    xmpp.lo = 30000;
    xmpp.hi = 39999;
    xmpp.except = {35758};
    xmpp.haltPrefix = QStringLiteral("Program Halted. XMPP error: ");
    xmpp.extra = E::XmppText;
    k << xmpp;
    return k;
}

QList<FormErrorClass> FormErrorHandler::SchedulerClasses()
{
    // The connector's first three classes: listed database numbers, other
    // database numbers, files and folders.
    return ConnectorClasses().mid(0, 3);
}

QList<FormErrorClass> FormErrorHandler::ComInputClasses()
{
    // The scheduler's classes and a modem class of their own: a serial line
    // that stays unusable is retried longer than the connector's modem, and
    // there is no carrier to clear.
    QList<FormErrorClass> k = SchedulerClasses();
    k << modemClass(11, 11);
    return k;
}

FormErrorClass FormErrorHandler::OtherClass()
{
    FormErrorClass o;
    o.haltPrefix = QStringLiteral("Program Halted. Error# ");
    return o;
}
