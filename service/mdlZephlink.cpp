#include "service/mdlZephlink.h"
#include "shared/process/ProgramUsage.h"

#include "shared/forms/ZlApplication.h"

#include "database/DatabaseCompaction.h"
#include "service/frmZephlink.h"
#include "shared/db/DBObject.h"
#include "shared/log/ErrorGuard.h"
#include "shared/forms/ModuleEntry.h"
#include "shared/process/ProcessContext.h"
#include "shared/process/ProgramStart.h"
#include "shared/db/QueryObject.h"
#include "shared/db/RecordSet.h"
#include "shared/registry/Registry.h"
#include "shared/db/mdlDatabase.h"
#include "shared/mdlZLCommon.h"
#include "shared/log/mdlZLErrorLogging.h"
#include "shared/registry/mdlZLRegistry.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <cstdio>

#include <pwd.h>

namespace mdlZephlink {

bool ServiceStarted = false;
qint32 LockDelay = 10;

namespace {
void processEvents()
{
    if (QCoreApplication::instance())
        QCoreApplication::processEvents();
}

void log(const QString& dest, const QString& event, const QString& text)
{
    mdlZLErrorLogging::LogEvent(QStringLiteral("general"), dest, event, text);
}

bool serviceMode()
{
    const QString& m = ctx().Run_Type;
    return m == QLatin1String("NTService") || m == QLatin1String("ZLService");
}

void startHidden(const QString& program, const QStringList& args)
{
    if (frmZephlink* f = ZephlinkForm(); f && f->startHidden)
        f->startHidden(program, args);
}

[[noreturn]] void failAndRestart(const QString& line, const QString& path, const QString& cause = QString())
{
    ModuleEntry::StartFailure(line, path);
    if (!cause.isEmpty())
        ModuleEntry::StartFailure(cause, QString());
    processEvents();
    SkipFailure([] { mdlZLCommon::CloseDbMonitor(); });
    SkipFailure([] { StartRestartProgram(); });
    EndProgram(1);
}

// An account that reaches a root-written unit file must be an existing
// local user, not merely a well-formed word.
bool accountUsable(const QString& account)
{
    try {
        const QString user = ServiceHost::AccountUser(account);
        return ::getpwnam(user.toLocal8Bit().constData()) != nullptr;
    } catch (const ZlError&) {
        return false;
    }
}
}  // namespace

bool WantsWidgets()
{
    return ZlWantsWidgets();
}

void StartRestartProgram()
{
    startHidden(mdlZLCommon::ProgramFolder() + QStringLiteral("zlrestart"), {});
}

void EndProgram(int code)
{
    processEvents();
    SkipFailure([] { mdlZLErrorLogging::FlushLogQueuesAtExit(); });
    ZlTerminateProcess(code);
}

void Main(int argc, char** argv)
{
    ProcessContext& c = ctx();
    const QStringList args = QCoreApplication::arguments();
    c.ModuleName = QStringLiteral("Zephlink");
    c.ProgramHalting = false;
    c.log_to_disk = true;
    // The verbs need no home; a start does, and would make the folder by its
    // first step.
    if (ModuleEntry::ParseCommandLine(args.mid(1)).verb.isEmpty() &&
        (!ModuleEntry::HomePresent() ||
         !ModuleEntry::HomeFoldersSound(HomeFolders::kEveryProgram | HomeFolders::Tmp | HomeFolders::Programs, true)))
        ZlTerminateProcess(1);
    try {
        const ModuleEntry::EngineOptions options = ModuleEntry::DrawEngineOptions(500);
        LockDelay = options.lockDelay;
        ModuleEntry::ApplyEngineOptions(options);
        auto* form = new frmZephlink(QCoreApplication::instance());
        ZlStartModule(QStringLiteral("Zephlink"), form);  // registry, monitor, queues, MainFormIndex
        form->TrayIconState = 0;
        form->NTService1.ServiceName = QStringLiteral("Zephlink");
        form->NTService1.DisplayName = QStringLiteral("Zephlink");
        form->Form_Load();

        const ModuleEntry::CommandLine cl = ModuleEntry::ParseCommandLine(args.mid(1));
        if (!cl.account.isEmpty()) {
            form->NTService1.Account = cl.account;
            form->NTService1.SetPassword(cl.password);  // no meaning to systemd; never kept
        }
        if (cl.verb == QLatin1String("install")) {
            form->NTService1.Interactive = !cl.hasAccount;
            if (cl.hasAccount && !accountUsable(cl.account)) {
                mdlZLErrorLogging::WriteLogLine(QStringLiteral("Unable to install. No such local account... exiting"));
                EndProgram(1);
            }
            // The stop waits: 3 s, 30 s for the scheduler, the interfaces
            // and the mail server, 120 s for the connectors.
            form->NTService1.ExtraServiceLines = {QStringLiteral("TimeoutStopSec=200")};
            form->NTService1.EnableOnInstall = true;
            SkipFailure([&] { form->NTService1.Install(); });
            EndProgram(0);
        }
        if (cl.verb == QLatin1String("uninstall")) {
            form->NTService1.EnableOnInstall = true;
            SkipFailure([&] { form->NTService1.Uninstall(); });
            EndProgram(0);
        }
        if (!cl.verb.isEmpty()) {
            mdlZLErrorLogging::WriteLogLine(QStringLiteral("Invalid commandline option... exiting"));
            ProgramUsage::PrintRefusal(cl.verb);
            EndProgram(2);
        }
        if (!ModuleEntry::AcquireSingleInstance(c.ModuleName)) {
            ModuleEntry::StartFailure(QStringLiteral("Another instance of zephlink is already running... exiting"),
                                      ModuleEntry::InstanceLockFile(c.ModuleName));
            EndProgram(1);
        }
        const QString folder = mdlZLCommon::ProgramFolder();
        if (c.DB_Dir.isEmpty() || folder.isEmpty() || !QFileInfo(folder + QStringLiteral("zephlink")).isFile()) {
            ModuleEntry::StartFailure(
                QStringLiteral("Unable to start. Program or database folder is incorrect... exiting"),
                QStringLiteral("Prog_Dir ") + (folder.isEmpty() ? QStringLiteral("(not set)") : folder) +
                    QStringLiteral(", DB_Dir ") + (c.DB_Dir.isEmpty() ? QStringLiteral("(not set)") : c.DB_Dir));
            EndProgram(1);
        }
        // A database folder refused or not to be opened, or a connection
        // file passed over, since the start check: no database, and no
        // restart either, for neither mends itself.
        if (const QString refusal = ConnectionFile::RefusalIn(c.DB_Dir); !refusal.isEmpty()) {
            ModuleEntry::StartFailure(refusal, QString());
            EndProgram(1);
        }
        // One that cannot be reached now (a mount that does not answer) is
        // a missing one: the restart brings the family back when it does,
        // and the folder's own line says why after the start's.
        if (!ModuleEntry::DatabasePresent()) {
            const ConnectionFile::Reading folderNow = ConnectionFile::Read(c.DB_Dir, false);
            failAndRestart(QStringLiteral("Unable to start. unable to access database file... exiting"),
                           c.DB_Dir + QStringLiteral("zephlink.mdb"),
                           folderNow.FolderUnreachable() ? folderNow.folderLine : QString());
        }
        startHidden(folder + QStringLiteral("zldbmonitor"), {});
        if (serviceMode()) {
            form->TrayIconState = 1;
            QObject::connect(&form->NTService1, &ServiceHost::startRequested, form, &frmZephlink::NTService1_Start);
            form->NTService1.StartService();
            if (!ModuleEntry::WaitForServiceStart(ServiceStarted))
                EndProgram(0);
            return;
        }
        main2();
    } catch (const ZlError& e) {
        failAndRestart(QStringLiteral("Startup error in Main: ") + QString::number(e.number) + QLatin1Char(' ') +
                       mdlZLErrorLogging::CleanText(e.description) + QStringLiteral("... restarting"),
                       QString());
    }
}

void ServiceStart()
{
    ServiceStarted = true;
    try {
        main2();
    } catch (const ZlError& e) {
        failAndRestart(QStringLiteral("Startup error in Service Start: ") + QString::number(e.number) +
                       QLatin1Char(' ') + mdlZLErrorLogging::CleanText(e.description) +
                       QStringLiteral("... restarting"),
                       QString());
    }
}

void MarkInstalledModules()
{
    ctx().ErrorCount = 0;
    ctx().ErrorStage = 0;
    mdlZLRegistry::CreateKey(mdlZLRegistry::ProductKey, HKEY_LOCAL_MACHINE);
    QStringList names = {QStringLiteral("ZLGAscii"), QStringLiteral("ZLGMail"), QStringLiteral("ZLGWeb"),
                         QStringLiteral("ZLGTap"), QStringLiteral("ZLGSerial"), QStringLiteral("ZLSched")};
    for (int n = 1; n <= 16; ++n)
        names << QStringLiteral("ZLConnector%1").arg(n);
    for (const QString& name : names) {
        try {
            mdlZLRegistry::SetValue(mdlZLRegistry::ProductKey, name, VbValue(QStringLiteral("1")), REG_SZ);
        } catch (const ZlError& e) {
            if (e.number != 13)
                throw;
        }
    }
}

void main2()
{
    ProcessContext& c = ctx();
    frmZephlink* form = ZephlinkForm();
    // "file not found" passes a statement over; anything else restarts.
    auto stepOf = [](auto&& f) {
        try {
            f();
        } catch (const ZlError& e) {
            if (e.number != 53)
                throw;
        }
    };
    try {
        auto db = std::make_unique<DBObject>();
        log(QStringLiteral("monitor/disk"), QStringLiteral("general"),
            QStringLiteral("Module Started ") + frmZephlink::VersionText());
        // A database folder that holds nothing for this account, or a
        // connection file passed over, opens no database, the SQLite file no
        // more than the server, and does not mend itself: no restart.
        const ConnectionFile::Reading connection = ConnectionFile::Read(c.DB_Dir, false);
        if (const QString refusal = ConnectionFile::RefusalIn(c.DB_Dir); !refusal.isEmpty()) {
            log(QStringLiteral("monitor/disk"), QStringLiteral("general"), refusal);
            std::fprintf(stderr, "Zephlink: %s\n", refusal.toLocal8Bit().constData());
            log(QStringLiteral("monitor"), QStringLiteral("stopped"), QString());
            SkipFailure([] { mdlZLCommon::CloseDbMonitor(); });
            EndProgram(1);
        }
        const bool server = connection.Server();
        // The compaction runs only when no program holds the file; it never
        // deletes or copies the engine's side files itself.
        if (!server)
            stepOf([] {
                if (mdlDatabase::LockFileGone())
                    mdlDatabase::CompactDatabase();
            });
        bool opened = false;
        try {
            opened = db->OpenDb(1, false);
        } catch (const ZlError&) {
            opened = false;
        }
        if (!opened) {
            log(QStringLiteral("monitor/disk"), QStringLiteral("general"), QStringLiteral("Failed to open database - restarting"));
            // A folder that cannot be reached now (refused ones ended above)
            // is named with its cause before the restart.
            if (const ConnectionFile::Reading now = ConnectionFile::Read(c.DB_Dir, false); now.FolderUnreachable())
                log(QStringLiteral("monitor/disk"), QStringLiteral("general"), now.folderLine);
            log(QStringLiteral("monitor"), QStringLiteral("stopped"), QString());
            processEvents();
            SkipFailure([] { mdlZLCommon::CloseDbMonitor(); });
            SkipFailure([] { StartRestartProgram(); });
            EndProgram(1);
        }
        qint32 dbversion = 0;
        stepOf([&] {
            auto rs = db->OpenRecordset(QStringLiteral("SELECT \"dbversion\", \"log_to_disk\", \"log_level\" FROM \"settings\""));
            processEvents();
            if (!rs->Eof()) {
                dbversion = rs->Fields(QStringLiteral("dbversion")).toCLng().value_or(0);
                c.log_to_disk = rs->Fields(QStringLiteral("log_to_disk")).toCBool().value_or(false);
                c.log_level = rs->Fields(QStringLiteral("log_level")).toCLng().value_or(0);
            }
        });
        if (dbversion != 1000) {
            log(QStringLiteral("monitor/disk"), QStringLiteral("general"), QStringLiteral("Module stopped. Database version conflict"));
            log(QStringLiteral("monitor"), QStringLiteral("stopped"), QString());
            SkipFailure([] { mdlZLCommon::CloseDbMonitor(); });
            if (serviceMode()) {
                // A stop refused or never asked is not waited for.
                if (form && form->NTService1.StopService())
                    mdlZLCommon::Pause(30);
                EndProgram(1);
            }
            SkipFailure([&] { db->CloseDb(); });
            EndProgram(1);
        }
        stepOf([&] { mdlDatabase::TakeStartOffset(*db); });
        stepOf([&] {
            QueryObject q;
            db->Execute(q.Build(0, QStringLiteral("control"), {QStringLiteral("zephlink_run"), true}));
        });
        stepOf([] { MarkInstalledModules(); });
        const QString aux = mdlZLCommon::ProgramFolder() + QStringLiteral("auxstart.sh");
        if (QFileInfo(aux).isFile()) {
            // The shell's start is the script's: judged by the program rule.
            startHidden(QString::fromLatin1(ProgramStart::kShell), {aux});
            processEvents();
        }
        if (form)
            form->repeat_timer.start(1000);
        SkipFailure([&] { db->CloseDb(); });
    } catch (const ZlError& e) {
        log(QStringLiteral("monitor/disk"), QStringLiteral("general"),
            QStringLiteral("Error: ") + QString::number(e.number) + QLatin1Char(' ') + e.description +
                QStringLiteral(" in main2 - restarting..."));
        processEvents();
        SkipFailure([] { mdlZLCommon::CloseDbMonitor(); });
        SkipFailure([] { StartRestartProgram(); });
        EndProgram(1);
    }
}

}  // namespace mdlZephlink
