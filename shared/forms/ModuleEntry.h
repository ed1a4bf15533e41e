// The entry frame the module programs share: the command line verbs
// ("install" [account [password]], "uninstall"), the engine options with a
// random lock delay, the single-instance lock per module, the database
// presence test of service mode, and the two runners every module's Main and
// module start go through. The pieces end nothing; the runners end the
// process on every fatal condition after writing its one line.
#pragma once
#include "shared/files/HomeFolders.h"

#include <QString>
#include <QStringList>

#include <functional>

class DBObject;
class RecordSet;
class ServiceHost;
class ZlMainForm;

namespace ModuleEntry {

struct CommandLine {
    QString verb;      // "" normal start, else the first word as written
    QString account;   // the second word (".\\" added when it holds no "\\")
    QString password;  // the rest of the line, trimmed; never logged or kept
    bool hasAccount = false;
    bool valid() const { return verb.isEmpty() || verb == QLatin1String("install") || verb == QLatin1String("uninstall"); }
};
// The words after the program name, joined and split again at blanks.
CommandLine ParseCommandLine(const QStringList& arguments);

// The network servers' switches: "install", "uninstall" or "reinstall" after
// "/" or "-" (any letter case), "/user:" + account and "/password:" + text
// (accepted, never kept), "/name:" + service name (a further instance).
// Anything else makes the line invalid.
struct ServiceSwitches {
    QString verb;      // "", "install", "uninstall" or "reinstall"
    QString account;   // as written after "/user:"
    bool hasAccount = false;
    QString serviceName;  // "/name:" + a further instance's service name
    bool valid = true;
};
ServiceSwitches ParseServiceSwitches(const QStringList& arguments);

// A lock delay from 10 to 19 ms from a clock-seeded generator, and
// retries = divisor / delay (500 for the connector: 26..50).
struct EngineOptions {
    int lockDelay = 10;
    int lockRetry = 50;
};
EngineOptions DrawEngineOptions(int divisor);
// Sets the options on the database layer in their fixed order.
void ApplyEngineOptions(const EngineOptions& options);

// flock on $ZEPHLINK_HOME/run/<moduleName>.lock, held for the life of the
// process; false when another process holds it.
bool AcquireSingleInstance(const QString& moduleName);
QString InstanceLockFile(const QString& moduleName);
// The same per user, for desktop programs that a workstation user runs (who
// cannot write the home's run folder): the lock lies in
// $XDG_RUNTIME_DIR/zephlink/, else in $HOME/.config/zephlink/run/.
bool AcquireUserSingleInstance(const QString& moduleName);

// Service mode: DB_Dir holds a connection file the family takes (its text
// not blank, ConnectionFile::Read) or zephlink.mdb (its name matched without
// regard to case); a connection file passed over holds neither.
bool DatabasePresent();

// A start that ends: the log line exactly as the program logs it, and on
// standard error the same reason with the path concerned, for whoever
// started the program from a terminal (a log may be where nobody looks).
void StartFailure(const QString& line, const QString& path);
// The home folder, when it does not exist: a start there cannot log, so
// StartFailure's terminal line is all there is. True when it exists; the
// line written (without the program's name before it) is added to said.
bool HomePresent(QStringList* said = nullptr);

// The home's folders of uses (HomeFolders) held to the family's rule before
// the program reads or writes any of them; the settings that place them are
// read first. Each folder refused has its line on standard error (the
// terminal, or the service's log where the service started the program:
// StartLines), in the program's own log when the log folder itself passes,
// and in the monitor's event of the program; true when none was (standard
// error is then handed over, StartLines::HandOver).
// With opensDatabase the database folder as the connection file's reading
// judges it too, once the folders passed (ConnectionFile::RefusalIn): a
// folder refused or that this account may not open, a connection file or a
// link at the SQLite file passed over opens no database, never the SQLite
// file in its place, and does not mend itself, so its line refuses the
// start as a folder's does (a folder missing goes on to the start's own
// road).
bool HomeFoldersSound(unsigned uses, bool opensDatabase = false);
// The home and registry/ as a program that reads the home's registry under
// its own account judges them (HomeFolders::SettingsRefusals): the desktop
// programs and the registry editor. Each refused has its line on standard
// error (and added to said, without the program's name); true when none
// was.
bool SettingsFoldersSound(QStringList* said = nullptr);

// Waits up to 10 x 0.5 s, letting events run, for started to become true.
bool WaitForServiceStart(const bool& started);

// ---- Runners -----------------------------------------------------------------

// What differs between the modules' entries; the order of the steps is fixed.
struct EntrySteps {
    int lockDivisor = 500;          // engine retries = divisor / lock delay
    // Makes and loads the main window (ZlStartModule, the error reporter,
    // Form_Load and whatever the module sets up around them).
    std::function<ZlMainForm*()> loadForm;
    // true: a failing install or uninstall ends quietly with 0; false: its
    // error ends the entry as a start-up error.
    bool quietServiceVerbs = true;
    QString anotherInstanceLine;    // the whole line written for a second start
    // The single-instance lock's name where it is not the module's (the
    // connector's is keyed by its number, as what its runs leave is).
    QString instanceName;
    std::function<void()> afterSingleInstance;  // optional
    std::function<void()> serviceStart;         // the form's Start event
    const bool* serviceStarted = nullptr;       // set by serviceStart
    std::function<void()> startModule;          // the module start (not service mode)
    // The last flush of an early exit: FlushLogQueuesAtExit instead of
    // FlushLogQueues.
    bool flushAtExit = false;
    // The network servers' switches (ParseServiceSwitches) in place of the
    // module verbs: "reinstall" removes and writes the unit, an invalid line
    // says so on standard error too, and the start always goes to
    // startModule (the server decides its service or desktop run itself).
    bool serviceSwitches = false;
    // Optional: runs with the account set, right before the unit is written
    // (a server adds its account-dependent unit lines here).
    std::function<void(ServiceHost&)> beforeInstall;
    // false: no single-instance lock (servers whose instances live in their
    // own folders).
    bool singleInstance = true;
    // The home's folders the program uses (HomeFolders::Folder bits): a
    // plain start refuses to run, exit 1, when one of them fails the rule.
    unsigned homeFolders = HomeFolders::kEveryProgram;
    // The program opens the database: a plain start is refused, exit 1, when
    // the connection file is passed over (HomeFoldersSound).
    bool opensDatabase = true;
    // The module's name (its log file's, its monitor events'), known from
    // the start: the folder check's lines go there before the window is
    // made.
    QString moduleName;
};
// The program entry: engine options, window, command line verbs, single
// instance, service mode's wait for the Start event, or the module start.
// Returns when the program is to run on, else ends the process.
void RunEntry(const EntrySteps& steps);

// What differs between the modules' starts.
struct StartSteps {
    QString versionText;                       // "Module Started (v...)"
    QString settingsQuery;                     // the settings row, as the module reads it
    std::function<void(const RecordSet&)> readSettings;  // optional: the module's own columns
    ServiceHost* service = nullptr;            // stopped on a version conflict in service mode
    // Runs with the open database after the checks; its errors end the start.
    std::function<void(DBObject&)> start;
    bool flushAtExit = false;
};
// "Failed to open database <file>: <number> <engine's reason>", the file
// being DB_Dir's database file or server connection file; for a folder that
// holds nothing for this account "Failed to open database: " and the
// folder's line (ConnectionFile::Reading::folderLine).
QString OpenFailureLine(const QString& reason);

// The module start: the version line, the database opened (else
// OpenFailureLine in the log and on standard error), dbversion, log_to_disk
// and log_level from the settings row, schema 1000 insisted on ("Module
// stopped. Database version conflict"), then steps.start and the database closed. Every failure ends the process;
// an error of a step is written as "Error: <n> <text> in main2".
void RunModuleStart(const StartSteps& steps);

// Processes pending events, flushes the log queues and ends with code.
[[noreturn]] void EndProcess(int code, bool flushAtExit = false);

}  // namespace ModuleEntry
