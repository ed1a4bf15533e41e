// The restart program's module: the watch list of the family's 24 programs
// with a running flag and the counted process ids of each, the scan that
// fills them, and the commands of the sequence (systemctl stop/start, the
// kill of a program with its descendants, the start of zephlink), every one
// started detached and never waited for. Nothing here fails: a command that
// cannot start or a process that cannot be read is passed over.
#pragma once

#include "shared/process/ProcessList.h"
#include "shared/process/mdlRestartSleep.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace mdlRestart {

// The 24 names in their fixed order: zephlink, zlsched, zlgascii, zlgmail,
// zlmailserver, zlgserial, zlgtap, zlgweb, zlconnector1 to zlconnector16.
const QStringList& WatchList();

// The last scan's verdict of one watched name, and the processes counted for
// it (their ids and start times).
bool Running(const QString& name);
QList<ProcessEntry> RunningProcesses(const QString& name);

// Clears every flag, then sets each from the process list (programs of
// Prog_Dir running for this home as the family's account), never counting
// this program itself.
void ScanProcesses();

// Where the sequence's commands go; tests install a recorder.
class RestartCommands {
public:
    virtual ~RestartCommands() = default;
    // Starts program with its arguments detached, never waited for.
    virtual void Start(const QString& program, const QStringList& arguments) = 0;
    // Starts the service program detached through the program rule
    // (ProgramStart) and reads its first lines (StartLines): empty when its
    // start check passed, else why not (a refusal's line, also logged; its
    // own lines; or the line of a program that could not be started).
    virtual QStringList StartService(const QString& program)
    {
        Start(program, {});
        return {};
    }
    // Ends each process that still holds its id (its start time the
    // scan's) and its descendants with SIGKILL.
    virtual void KillTree(const QList<ProcessEntry>& processes) = 0;
    // Asks each process that still holds its id to stop (SIGTERM), as
    // run.sh's Ctrl-C does: it finishes what it has in work first.
    virtual void Stop(const QList<ProcessEntry>& processes) = 0;
    // Ends with SIGKILL whatever of the stopped processes' trees, as they
    // stood at the stop, outlived the wait: a module that ended leaves its
    // children (a batch file, a pppd) to init, out of any later scan.
    virtual void KillStopped() {}
    // The service's run flag in the control row (zephlink_run): false once
    // a stop was asked; nullopt when it cannot be read now (the database
    // held, refused or gone) or holds Null, which asks nothing.
    virtual std::optional<bool> ServiceRunFlag() { return std::nullopt; }
};
class SystemCommands : public RestartCommands {
public:
    void Start(const QString& program, const QStringList& arguments) override;
    QStringList StartService(const QString& program) override;
    void KillTree(const QList<ProcessEntry>& processes) override;
    void Stop(const QList<ProcessEntry>& processes) override;
    void KillStopped() override;
    std::optional<bool> ServiceRunFlag() override;

private:
    QList<ProcessEntry> stopped_;
};
RestartCommands& Commands();
void SetCommands(RestartCommands* commands);  // nullptr: the system's

// root and every descendant of it (parents and start times read from
// /proc/<pid>/stat), parents before children, never this process.
QList<ProcessEntry> ProcessTree(const ProcessEntry& root);

// Service mode: Run_Type exactly "NTService" or "ZLService".
bool ServiceMode(const QString& runType);
// Prog_Dir as read, or the current folder when it is empty; ends with "/".
QString RestartProgramFolder(const QString& progDir);

// Outside the service modes the family is asked to stop (SIGTERM to each
// counted process) and given the service's own stop waits, this long,
// before anything is killed: a connector that has a relay's 250 in hand
// writes or keeps that outcome instead of losing it to a kill.
constexpr int kFamilyStopSeconds = 153;

// The sequence of the timer, once. closed() is asked after every wait and
// command; once it answers true nothing more is started. Why the family was
// not started again, in lines: a machine settings file that gives nothing
// (then nothing is stopped either), a service program refused or missing,
// or the lines of one that refused its start (outside service mode); empty
// when it started, or when the sequence was closed. runAtStart: the
// service's run flag as it stood when the restart began (read at the
// sequence's start when not given). A stop asked meanwhile (the flag read
// true then and false just before the sequence stops the family; the
// family's own orderly stop clears it after that) stands: the family is
// stopped and nothing is started, with StopStandsLine in the log.
QStringList RunSequence(const std::function<bool()>& closed);
QStringList RunSequence(const std::function<bool()>& closed, std::optional<bool> runAtStart);
extern const char* const StopStandsLine;

}  // namespace mdlRestart
