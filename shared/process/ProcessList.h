// Which of the system's programs are alive: the running flags of the service program, the
// scheduler, the five inputs, the mail server and the sixteen connectors, from systemd's unit
// states in the run mode "NTService", else from the process list, counting only processes whose
// program file lies in the program folder, that run for this $ZEPHLINK_HOME and that run as the
// family's account. Nothing fails or logs: what cannot be read does not count (a missing or
// broken systemctl gives -1 / not running).
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <sys/types.h>

struct RunningFlags {
    bool Service = false;  // the service program, "zephlink"
    bool Scheduler = false;
    bool RizEdavi = false;
    bool RovErid = false;
    bool DazAzuzaz = false;
    bool VedEzo = false;
    bool ZovEra = false;
    bool MailServer = false;
    bool Connector[17] = {};  // 1 to 16; 0 unused

    void Clear() { *this = RunningFlags(); }
    // The flag of a program name ("zlsched", "zlconnector7"); nullptr for none.
    bool* FlagOf(const QString& name);
};

// The names compared, in the order the services are asked: "zlsched",
// "zlgascii", "zlmailserver", "zlgmail", "zlgserial", "zlgtap", "zlgweb",
// "zlconnector1" to "zlconnector16", then the service program "zephlink".
QStringList SupervisedProgramNames();

// A program file's name as compared: the base name, lower-cased, cut at its
// last "." (unless that is its first character).
QString ProgramNameOf(const QString& programPath);

// One counted process: its id, its compared name and its start time (see
// ProcessIdentity.h; 0 where the source knows none, which no signal takes).
struct ProcessEntry {
    qint64 pid = 0;
    QString name;
    quint64 startTime = 0;
};

// The account whose processes count: real and effective uid both equal to
// it. Any local account may start the programs of the program folder under
// a module's name and with this home in its environment; only the family's
// own account is the family. That is this program's effective uid, unless a
// reader that runs as another account (the administration program) names
// the family's for a while.
uid_t FamilyAccount();
class FamilyAccountScope {
public:
    explicit FamilyAccountScope(uid_t account);
    ~FamilyAccountScope();
    FamilyAccountScope(const FamilyAccountScope&) = delete;
    FamilyAccountScope& operator=(const FamilyAccountScope&) = delete;

private:
    std::optional<uid_t> previous_;
};

// Where the answers come from; tests install a fake.
class ProcessSource {
public:
    virtual ~ProcessSource() = default;
    // The processes ProcessNames counts, with their ids; a source that knows
    // no ids gives 0 for each.
    virtual QList<ProcessEntry> ProcessEntries();
    // The compared names of the running processes whose program file lies in
    // the program folder, that run for the same home and as the family's
    // account, one per process.
    virtual QStringList ProcessNames() = 0;
    // The state of each named unit: 0 no such unit, 1 inactive or failed,
    // 2 activating, 3 deactivating, 4 active or reloading; -1 each when
    // systemctl cannot be asked.
    virtual QList<qint32> ServiceStates(const QStringList& serviceNames) = 0;
};

// /proc and systemctl (ServiceHost::SystemctlProgram()).
class SystemProcessSource : public ProcessSource {
public:
    QList<ProcessEntry> ProcessEntries() override;
    QStringList ProcessNames() override;
    QList<qint32> ServiceStates(const QStringList& serviceNames) override;
};

ProcessSource& CurrentProcessSource();
void SetProcessSource(ProcessSource* source);  // nullptr: back to the system's

// The state of one service by name (compared in lower case).
qint32 get_service_status(const QString& ServiceName);
// All flags false first, then true for each program found alive: in
// "NTService" (exactly so spelled) a unit state 2 to 4, else a process.
void GetProcesses(RunningFlags& flags);
