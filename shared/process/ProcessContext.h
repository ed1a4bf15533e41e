// The values one process shares across the shared modules: its identity in
// logs and datagrams, its copies of the log settings, the error handler's
// counters and halt flags, the dialect flags of the last database opening, the
// clock offset, and the settings the registry loaders fill. Exactly one set
// per process, reached through ctx(). Tests reset it with ResetProcessContext.
#pragma once

#include <QList>
#include <QString>
#include <functional>

struct ProcessContext {
    // Identity and log settings.
    QString ModuleName;
    int MainFormIndex = 0;
    int log_level = 0;
    bool log_to_disk = false;
    // Programs that carry no log module (administration, desktop client)
    // switch the log call off.
    bool LogEnabled = true;

    // Common error handler.
    int ErrorCount = 0;
    int ErrorStage = 0;
    bool DatabaseHalted = false;
    bool ProgramHalting = false;
    // A halt has begun, whichever handler made it and whatever it does with
    // ProgramHalting: the work it broke off never resumes.
    bool HaltBegun = false;
    // A halt is writing its report or running the closing itself: a Stop
    // event that comes meanwhile is not raised, so that it cannot close
    // before the halt line or run the closing a second time; the halt finds
    // the stop in ServiceHost::StopSignalled().
    bool StopEventHeld = false;

    // Database opening.
    bool SqlServerMode = false;
    bool PassThroughMode = false;
    double ServerTimeOffset = 0.0;  // days: database clock minus local clock
    int EngineLockRetry = 0;

    // Registry settings (product key, Services, Monitor), filled by
    // mdlZLRegistry::LoadSettings and LoadMonitorSettings.
    QString Prog_Dir;
    QString DB_Dir;
    QString Log_Dir;
    QString Archive_Dir;
    QString Backup_Dir;
    QString DB_Password;  // plain; never logged or shown
    bool SyncTimeWithServer = true;
    int DB_Timeout = 2;
    int DB_Retries = 3;
    int Obfuscate_Msg_Chars = 0;
    QString Run_Type;
    bool ZLM_Enabled = false;
    QString ZLM_Port;
    QString ZLM_IP[4] = {QStringLiteral("127.0.0.1"), {}, {}, {}};
    bool MonitorTargetEnabled[4] = {true, false, false, false};
    bool ArchiveMode = false;

    // The service account that the administration program's first-run
    // dialog collected (empty when it was not used); the database creation
    // stores both, scrambled, in control.tempdata1/2. Never logged.
    QString ServiceAccount;
    QString ServicePassword;

    // The process groups of the children a bounded run is waiting for
    // (mdlZLCommon::RunBounded): a closing that ends the process inside
    // that wait (a stop's time up, a halt) ends them with it, so that no
    // batch or filter runs on after its program.
    QList<qint64> BoundedChildGroups;

    // Seams for tests: how the process ends on a halt, and how the handler's
    // waits pass. Production leaves them empty (exit at once, real waits).
    std::function<void(int code)> exitHook;
    std::function<void(double seconds)> pauseHook;
};

ProcessContext& ctx();
void ResetProcessContext();

// Ends the process at once through exitHook when one is set, else _exit;
// the bounded runs' children first (BoundedChildGroups).
[[noreturn]] void ZlTerminateProcess(int code);
