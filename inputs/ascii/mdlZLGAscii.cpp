#include "inputs/ascii/mdlZLGAscii.h"

#include "inputs/ascii/RizEdaviReaders.h"
#include "inputs/ascii/frmRizEdavi.h"
#include "shared/DBObject.h"
#include "shared/ModuleEntry.h"
#include "shared/ProcessContext.h"
#include "shared/RecordSet.h"
#include "shared/mdlDatabase.h"
#include "shared/mdlZLCommonProcess.h"
#include "shared/mdlZLErrorLogging.h"

#include <QCoreApplication>

namespace mdlZLGAscii {

bool ServiceStarted = false;

namespace {
void log(const QString& text)
{
    mdlZLErrorLogging::LogEvent(QStringLiteral("general"), QStringLiteral("monitor/disk"), QStringLiteral("general"),
                                text);
}
void logStopped()
{
    mdlZLErrorLogging::LogEvent(QStringLiteral("general"), QStringLiteral("monitor"), QStringLiteral("stopped"),
                                QString());
}
// The early exits end here, without the window's closing: a second start
// must leave the live instance's Running, socket and rizedavi_state alone.
[[noreturn]] void endProcess(int code)
{
    QCoreApplication::processEvents();
    mdlZLErrorLogging::FlushLogQueuesAtExit();
    ZlTerminateProcess(code);
}
QString versionText()
{
    return QStringLiteral("Module Started (v%1.%2.%3)")
        .arg(PROJECT_VERSION_MAJOR)
        .arg(PROJECT_VERSION_MINOR)
        .arg(PROJECT_VERSION_PATCH);
}
}  // namespace

void HookCopyData(RizEdaviState& state)
{
    // A window that cannot listen takes no hand-over texts; the rest of the
    // program works on.
    if (!RizEdavi::HookCopyData(state))
        mdlZLErrorLogging::LogEvent(QStringLiteral("general"), QStringLiteral("monitor/disk"), QStringLiteral("general"),
                                    QStringLiteral("Unable to hook window messages"));
}

void UnhookCopyData(RizEdaviState& state) { RizEdavi::UnhookCopyData(state); }

void Main()
{
    ProcessContext& c = ctx();
    const QStringList args = QCoreApplication::arguments();
    c.ProgramHalting = false;
    c.log_to_disk = true;
    try {
        ModuleEntry::ApplyEngineOptions(ModuleEntry::DrawEngineOptions(500));
        auto* form = new frmRizEdavi(QCoreApplication::instance());
        ZlStartModule(QStringLiteral("ZLGAscii"), form);  // registry, monitor, queues, MainFormIndex
        SetErrorReporter(&form->errorsub);
        form->Form_Load();

        const ModuleEntry::CommandLine cl = ModuleEntry::ParseCommandLine(args.mid(1));
        if (!cl.account.isEmpty()) {
            // The password has no meaning for a unit and is never kept.
            form->NTService1.Account = cl.account;
            form->NTService1.SetPassword(cl.password);
        }
        if (cl.verb == QLatin1String("install")) {
            try {
                form->NTService1.Interactive = !cl.hasAccount;
                form->NTService1.Install();
            } catch (const ZlError&) {
            }
            endProcess(0);
        }
        if (cl.verb == QLatin1String("uninstall")) {
            try {
                form->NTService1.Uninstall();
            } catch (const ZlError&) {
            }
            endProcess(0);
        }
        if (!cl.verb.isEmpty()) {
            mdlZLErrorLogging::WriteLogLine(QStringLiteral("Invalid commandline option... exiting"));
            endProcess(1);
        }
        if (!ModuleEntry::AcquireSingleInstance(c.ModuleName)) {
            mdlZLErrorLogging::WriteLogLine(QStringLiteral("Another instance of ") + c.ModuleName +
                                            QStringLiteral(" is already running... exiting"));
            endProcess(1);
        }
        // Only the instance that holds the lock takes over the window socket.
        form->HookCopyData();
        if (c.Run_Type == QLatin1String("NTService")) {
            if (!ModuleEntry::DatabasePresent()) {
                mdlZLErrorLogging::WriteLogLine(QStringLiteral("Unable to start. Database not found... exiting"));
                endProcess(1);
            }
            QObject::connect(&form->NTService1, &ServiceHost::startRequested, form, &frmRizEdavi::NTService1_Start);
            form->NTService1.StartService();
            if (!ModuleEntry::WaitForServiceStart(ServiceStarted))
                endProcess(1);
            return;
        }
        main2();
    } catch (const ZlError& e) {
        mdlZLErrorLogging::WriteLogLine(QStringLiteral("Startup error in Main:") + QString::number(e.number) +
                                        QLatin1Char(' ') + e.description);
        endProcess(1);
    }
}

void main2()
{
    ProcessContext& c = ctx();
    frmRizEdavi* form = RizEdaviForm();
    try {
        DBObject db;
        log(versionText());
        bool opened = false;
        try {
            opened = db.OpenDb(1, false);
        } catch (const ZlError&) {
            opened = false;
        }
        if (!opened) {
            log(QStringLiteral("Failed to open database"));
            logStopped();
            endProcess(1);
        }
        qint32 dbversion = 0;
        {
            auto rs = db.OpenRecordset(
                QStringLiteral("SELECT \"dbversion\", \"log_to_disk\", \"log_level\" FROM \"settings\""));
            QCoreApplication::processEvents();
            if (!rs->Eof()) {
                dbversion = rs->Fields(QStringLiteral("dbversion")).toCLng().value_or(0);
                c.log_to_disk = rs->Fields(QStringLiteral("log_to_disk")).toCBool().value_or(false);
                c.log_level = rs->Fields(QStringLiteral("log_level")).toCLng().value_or(0);
            }
        }
        if (dbversion != 1000) {
            c.log_to_disk = true;
            log(QStringLiteral("Module stopped. Database version conflict"));
            logStopped();
            if (c.Run_Type == QLatin1String("NTService")) {
                if (form)
                    form->NTService1.StopService();
                mdlZLCommon::Pause(30);
            } else {
                db.CloseDb();
            }
            endProcess(1);
        }
        mdlDatabase::TakeStartOffset(db);
        if (form)
            form->StartTick();
        db.CloseDb();
    } catch (const ZlError& e) {
        log(QStringLiteral("Error: ") + QString::number(e.number) + QLatin1Char(' ') + e.description +
            QStringLiteral(" in main2"));
        endProcess(1);
    }
}

}  // namespace mdlZLGAscii
