// The nightly maintenance, split around a restart of the scheduler: the daily
// shutdown posts the pause requests and ends the program; the start-up
// maintenance of every start waits for the modules, trims the logs, compacts
// the embedded database, purges and resets, and lets the modules go on.
// Its statements go through the tick's guard ("Procedure: repeat_timer");
// the data steps with failure lines of their own go on after a failure.
#include "scheduler/frmZLSched.h"
#include "shared/files/OwnFolder.h"

#include "database/DatabaseCompaction.h"
#include "scheduler/MaintenancePurge.h"
#include "shared/db/DBObject.h"
#include "shared/log/ErrorGuard.h"
#include "shared/process/ProcessContext.h"
#include "shared/db/RecordSet.h"
#include "shared/db/mdlDatabase.h"
#include "shared/files/mdlZLCommonFiles.h"
#include "shared/process/mdlZLCommonProcess.h"
#include "shared/log/mdlZLErrorLogging.h"
#include "shared/registry/mdlZLRegistry.h"

#include <QCoreApplication>

namespace {

const char* const P = "repeat_timer";

void log(const char* level, const QString& text)
{
    mdlZLErrorLogging::LogEvent(QLatin1String(level), QStringLiteral("monitor/disk"), QStringLiteral("general"), text);
}
void detail(const QString& text) { log("detail", text); }
void yield() { QCoreApplication::processEvents(); }
using RecordFields::flag;
bool setting(const QString& name)
{
    return mdlZLRegistry::GetSetting(name).toCBool().value_or(false);
}
QString connectFlag() { return ctx().DB_Dir + QStringLiteral("connect.flg"); }
// The flag the other programs wait on is believed only as a file of the
// service's own (OwnFolder::FlagSet): it is made by that rule, closed to
// others whatever the umask, and whatever stands at its name is replaced or
// removed itself, never written or removed through.
void removeConnectFlag() { OwnFolder(ctx().DB_Dir).Remove(QStringLiteral("connect.flg")); }
void writeConnectFlag()
{
    const OwnFolder folder(ctx().DB_Dir);
    if (!folder.IsOpen() || !folder.WriteBytes(QStringLiteral("connect.flg"), QByteArrayLiteral("flag\r\n"), true))
        throw ZlError::fromErrno(folder.IsOpen() && errno ? errno : EIO, connectFlag());
}

// The logs of every program, in the order they are trimmed.
QStringList LogFiles()
{
    QStringList names = {QStringLiteral("ZLAdmin.log"),   QStringLiteral("Zephlink.log"),
                         QStringLiteral("ZLSched.log"),   QStringLiteral("ZLGAscii.log"),
                         QStringLiteral("ZLGMail.log"),   QStringLiteral("ZLGWeb.log"),
                         QStringLiteral("ZLGTap.log"),    QStringLiteral("ZLGSerial.log"),
                         QStringLiteral("ZLGUI.log"),     QStringLiteral("SMTPin.log"),
                         QStringLiteral("SMTPout.log"),   QStringLiteral("POPin.log"),
                         QStringLiteral("POPout.log"),    QStringLiteral("DUN.log"),
                         QStringLiteral("SPAM.log")};
    for (int n = 1; n <= 16; ++n)
        names << QStringLiteral("ZLConnector%1.log").arg(n);
    return names;
}

const QString kPauseAll = QStringLiteral(
    "UPDATE \"control\" SET \"zephlink_pause\" = TRUE, \"roverid_pause\" = TRUE, \"rizedavi_pause\" = TRUE, "
    "\"zovera_pause\" = TRUE, \"vedezo_pause\" = TRUE, \"dazazuzaz_pause\" = TRUE, \"sched_pause\" = TRUE");
// The daily shutdown leaves the service program running.
const QString kPauseModules = QStringLiteral(
    "UPDATE \"control\" SET \"roverid_pause\" = TRUE, \"rizedavi_pause\" = TRUE, \"zovera_pause\" = TRUE, "
    "\"vedezo_pause\" = TRUE, \"dazazuzaz_pause\" = TRUE, \"sched_pause\" = TRUE");
const QString kPauseConnectors = QStringLiteral("UPDATE \"dialers\" SET \"pause\" = TRUE");

}  // namespace

void frmZLSched::DailyShutdown(const QString& Cleanup)
{
    log("general", QStringLiteral("Initiating cleanup routines"));
    // "now" runs once: later date changes wait until the value is changed.
    if (Cleanup.trimmed().toLower() == QLatin1String("now"))
        Guarded(P, [&] {
            mdlZLRegistry::SetValue(mdlZLRegistry::ProductKey, QStringLiteral("Cleanup"),
                                    VbValue(QStringLiteral("disabled")), 1);
        });
    removeConnectFlag();
    Guarded(P, [&] { execute(kPauseConnectors); });
    Guarded(P, [&] { execute(kPauseModules); });
    // The supervisor starts the scheduler again, whose first pass runs the
    // start-up half.
    StopProgram();
}

bool frmZLSched::interfacesStillRunning(const RecordSet& control, bool ignoreTap, bool ignoreSerial)
{
    struct Interface {
        const char* runSetting;
        bool running;
        const char* stateColumn;
        bool ignored;
    };
    const Interface list[] = {
        {"rizedavi_reg_run", Running.RizEdavi, "rizedavi_state", false},
        {"roverid_reg_run", Running.RovErid || Running.MailServer, "roverid_state", false},
        {"zovera_reg_run", Running.ZovEra, "zovera_state", false},
        {"vedezo_reg_run", Running.VedEzo, "vedezo_state", ignoreTap},
        {"dazazuzaz_reg_run", Running.DazAzuzaz, "dazazuzaz_state", ignoreSerial},
    };
    for (const Interface& i : list) {
        if (i.ignored)
            continue;
        // Switched on for this machine: its process is watched; elsewhere
        // only its state flag can tell.
        const bool here = setting(QLatin1String(i.runSetting));
        if (here ? i.running : flag(control, i.stateColumn))
            return true;
    }
    return false;
}

bool frmZLSched::connectorsStillRunning()
{
    auto rs = SchedDb->OpenRecordset(QStringLiteral("SELECT \"num\" FROM \"dialers\" WHERE (\"state\" = TRUE)"));
    if (rs->Eof())
        return false;
    GetProcesses();
    for (; !rs->Eof(); rs->MoveNext()) {
        const qint32 num = rs->Fields(QStringLiteral("num")).toCLng().value_or(0);
        const bool here = num >= 1 && num <= 16 && setting(QStringLiteral("connector_reg_run_%1").arg(num));
        // A connector switched off here shows only its state, which is true.
        if (!here || Running.Connector[num])
            return true;
    }
    return false;
}

void frmZLSched::compactDatabase()
{
    if (ctx().SqlServerMode) {
        mdlZLCommon::Pause(0.5);
        return;
    }
    // Every open connection holds zephlink.ldb shared; three tries 0.5 s
    // apart to find it free.
    bool free = false;
    for (int i = 0; i < 3 && !free; ++i) {
        free = mdlDatabase::LockFileGone();
        if (!free)
            mdlZLCommon::Pause(0.5);
    }
    if (!free) {
        detail(QStringLiteral("Unable to remove database lock file - database in use"));
        return;
    }
    detail(QStringLiteral("Attempting to compact database"));
    mdlZLCommon::Pause(3);
    QString cause;
    if (mdlDatabase::CompactDatabase(&cause))
        log("general", QStringLiteral("Database compacted"));
    else
        detail(QStringLiteral("Unable to compact - ") + cause);  // "database in use" when it is
}

void frmZLSched::StartupMaintenance(std::unique_ptr<RecordSet>& settingsRs, std::unique_ptr<RecordSet>& controlRs)
{
    // 1-2. From here on the modules are asked to stand still.
    FirstPass = false;
    GUILogIt(QStringLiteral("general"), QStringLiteral("monitor"), QStringLiteral("stopped"), QString());
    LastCleanupDate = Clock.LocalNow().date();
    log("general", QStringLiteral("Running cleanup routine"));
    GUILogIt(QStringLiteral("general"), QStringLiteral("monitor/disk"), QStringLiteral("general"),
             QStringLiteral("Running cleanup routine"));

    // 3-6. The flag file goes first, so that no program reconnects.
    removeConnectFlag();
    Guarded(P, [&] { execute(QStringLiteral("UPDATE \"control\" SET \"sched_state\" = FALSE")); });
    Guarded(P, [&] { execute(kPauseAll); });
    Guarded(P, [&] { execute(kPauseConnectors); });

    // 7-8. Interfaces.
    detail(QStringLiteral("Waiting for interfaces to pause"));
    const bool ignoreSerial = Guarded(P, [&] { return setting(QStringLiteral("DazAzuzazIgnoreRestart")); });
    const bool ignoreTap = Guarded(P, [&] { return setting(QStringLiteral("VedEzoIgnoreRestart")); });
    bool ended = false;
    for (int check = 0; check < 30 && !ended; ++check) {
        ended = Guarded(P, [&] {
            openControl(controlRs);
            GetProcesses();
            return !interfacesStillRunning(*controlRs, ignoreTap, ignoreSerial);
        });
        if (!ended)
            mdlZLCommon::Pause(1);
    }
    detail(ended ? QStringLiteral("Interfaces paused") : QStringLiteral("Timeout... continuing"));

    // 9. Connectors.
    detail(QStringLiteral("Waiting for connectors to pause"));
    ended = false;
    for (int check = 0; check < 30 && !ended; ++check) {
        ended = Guarded(P, [&] { return !connectorsStillRunning(); });
        if (!ended)
            mdlZLCommon::Pause(1);
    }
    detail(ended ? QStringLiteral("Connectors paused") : QStringLiteral("Timeout... continuing"));

    // 10. The service program.
    detail(QStringLiteral("Waiting for server module to pause"));
    ended = false;
    for (int check = 0; check < 30 && !ended; ++check) {
        ended = Guarded(P, [&] {
            auto rs = SchedDb->OpenRecordset(
                QStringLiteral("SELECT 1 FROM \"control\" WHERE (\"zephlink_state\" = TRUE) LIMIT 1"));
            return rs->Eof();
        });
        if (!ended)
            mdlZLCommon::Pause(1);
    }
    detail(ended ? QStringLiteral("Server module paused") : QStringLiteral("Timeout... continuing"));
    yield();

    // 11-12. Logs, with the queues held so that no line lands in a file
    // being cut.
    detail(ArchiveLogs ? QStringLiteral("Archiving log files") : QStringLiteral("Trimming log files"));
    ZipLogArchive = Guarded(P, [&] { return mdlZLRegistry::GetSetting(QStringLiteral("ZipLogArchive")).toCBool().value_or(true); });
    mdlZLErrorLogging::FlushLog();
    mdlZLErrorLogging::HoldDiskLog();
    for (const QString& name : LogFiles())
        trim_log(name);
    mdlZLErrorLogging::ReleaseDiskLog();

    // 13-14. The connection let go entirely (queries and connection), or
    // its own shared lock would make the compaction skip.
    Guarded(P, [&] {
        FreeRs(settingsRs);
        FreeRs(controlRs);
        FreeDb();
    });
    yield();
    compactDatabase();

    // 15-16.
    Guarded(P, [&] {
        SchedDb = std::make_unique<DBObject>();
        openSettings(settingsRs);
        openControl(controlRs);
    });
    zlsched::PurgeSettings purge;
    Guarded(P, [&] {
        purge.purge_after = settingsRs->Fields(QStringLiteral("purge_after"));
        purge.roverid_enabled = flag(*settingsRs, "roverid_enabled");
    });
    zlsched::PurgeAndResetFlags(*SchedDb, purge);

    // 17-18. The other programs may reconnect.
    Guarded(P, [&] { writeConnectFlag(); });
    log("general", QStringLiteral("Module Resumed"));
    GUILogIt(QStringLiteral("detail"), QStringLiteral("monitor/disk"), QStringLiteral("general"),
             QStringLiteral("Time synchronized with database"));

    // 19.
    Guarded(P, [&] {
        openSettings(settingsRs);
        openControl(controlRs);
    });
}
