#include "scheduler/mdlZLSched.h"

#include "scheduler/SchedRoutingAttach.h"
#include "scheduler/frmZLSched.h"
#include "shared/DBObject.h"
#include "shared/ModuleEntry.h"
#include "shared/ProcessContext.h"
#include "shared/RecordSet.h"
#include "shared/mdlDatabase.h"
#include "shared/mdlZLCommonProcess.h"
#include "shared/mdlZLErrorLogging.h"

#include <QCoreApplication>

namespace mdlZLSched {

bool ServiceStarted = false;

namespace {
void log(const QString& level, const QString& dest, const QString& event, const QString& text)
{
    mdlZLErrorLogging::LogEvent(level, dest, event, text);
}
[[noreturn]] void endProcess(int code)
{
    QCoreApplication::processEvents();
    mdlZLErrorLogging::FlushLogQueues();
    ZlTerminateProcess(code);
}
}  // namespace

QString VersionText()
{
    return QStringLiteral("Module Started (v%1.%2.%3)")
        .arg(PROJECT_VERSION_MAJOR)
        .arg(PROJECT_VERSION_MINOR)
        .arg(PROJECT_VERSION_PATCH);
}

void Main(int, char**)
{
    ProcessContext& c = ctx();
    const QStringList args = QCoreApplication::arguments();
    c.ProgramHalting = false;
    c.log_to_disk = true;
    try {
        ModuleEntry::ApplyEngineOptions(ModuleEntry::DrawEngineOptions(1000));
        auto* form = new frmZLSched(QCoreApplication::instance());
        AttachRouting(*form);
        ZlStartModule(QStringLiteral("ZLSched"), form);  // registry, monitor, queues, MainFormIndex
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
                // An installation that fails ends without a line.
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
            mdlZLErrorLogging::WriteLogLine(
                QStringLiteral("Another instance of the scheduler is already running... exiting"));
            endProcess(1);
        }
        if (c.Run_Type == QLatin1String("NTService")) {
            if (!ModuleEntry::DatabasePresent()) {
                mdlZLErrorLogging::WriteLogLine(QStringLiteral("Unable to start. Database not found... exiting"));
                endProcess(1);
            }
            QObject::connect(&form->NTService1, &ServiceHost::startRequested, form, &frmZLSched::NTService1_Start);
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
    frmZLSched* form = SchedForm();
    try {
        DBObject db;
        log(QStringLiteral("general"), QStringLiteral("monitor/disk"), QStringLiteral("general"), VersionText());
        bool opened = false;
        try {
            opened = db.OpenDb(1, false);
        } catch (const ZlError&) {
            opened = false;
        }
        if (!opened) {
            log(QStringLiteral("general"), QStringLiteral("monitor/disk"), QStringLiteral("general"),
                QStringLiteral("Failed to open database"));
            log(QStringLiteral("general"), QStringLiteral("monitor"), QStringLiteral("stopped"), QString());
            endProcess(1);
        }
        qint32 dbversion = 0;
        bool guiEnabled = false;
        {
            auto rs = db.OpenRecordset(QStringLiteral(
                "SELECT \"log_to_disk\", \"dbversion\", \"gui_enabled\", \"log_level\" FROM \"settings\""));
            QCoreApplication::processEvents();
            if (!rs->Eof()) {
                dbversion = rs->Fields(QStringLiteral("dbversion")).toCLng().value_or(0);
                c.log_level = rs->Fields(QStringLiteral("log_level")).toCLng().value_or(0);
                c.log_to_disk = rs->Fields(QStringLiteral("log_to_disk")).toCBool().value_or(false);
                guiEnabled = rs->Fields(QStringLiteral("gui_enabled")).toCBool().value_or(false);
            }
        }
        if (dbversion != 1000) {
            c.log_to_disk = true;
            log(QStringLiteral("general"), QStringLiteral("monitor/disk"), QStringLiteral("general"),
                QStringLiteral("Module stopped. Database version conflict"));
            log(QStringLiteral("general"), QStringLiteral("monitor"), QStringLiteral("stopped"), QString());
            if (c.Run_Type == QLatin1String("NTService")) {
                form->NTService1.StopService();
                mdlZLCommon::Pause(30);
            } else {
                db.CloseDb();
            }
            endProcess(1);
        }
        form->GuiEnabled = guiEnabled;
        form->GuiEnabledLast = guiEnabled;
        // The offset is taken once and never changed: the stamp the other
        // programs follow is this clock.
        mdlDatabase::TakeStartOffset(db);
        form->StartTick();
        db.CloseDb();
    } catch (const ZlError& e) {
        log(QStringLiteral("general"), QStringLiteral("monitor/disk"), QStringLiteral("general"),
            QStringLiteral("Error: ") + QString::number(e.number) + QLatin1Char(' ') + e.description +
                QStringLiteral(" in main2"));
        endProcess(1);
    }
}

}  // namespace mdlZLSched
