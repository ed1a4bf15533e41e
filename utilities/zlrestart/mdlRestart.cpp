// The sequence keeps the waits that give the family time to stop: the
// service gets 5 s after its stop, then up to 25 s more (outside the service
// modes every counted process is asked to stop and given the service's own
// stop waits), everything 10 s before the kills and 10 s before the new start. "taskkill /IM" ended every
// process of a name on the machine; here only the processes the scan counted
// (program file in Prog_Dir, the same home, the family's account), while
// they still hold their ids, and their descendants die, so a copy elsewhere,
// another home's family, another account's stand-in and whatever took an
// ended module's id live on.
#include "utilities/zlrestart/mdlRestart.h"

#include "shared/db/DBObject.h"
#include "shared/db/RecordSet.h"
#include "shared/files/HomeFolders.h"
#include "shared/files/SystemFiles.h"

#include "shared/log/mdlZLErrorLogging.h"
#include "shared/process/ProcessIdentity.h"
#include "shared/process/ProcessList.h"
#include "shared/process/ProgramStart.h"
#include "shared/process/ServiceHost.h"
#include "shared/process/StartLines.h"
#include "shared/registry/MachineFileProblem.h"
#include "shared/registry/mdlZLRegistry.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QProcess>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <utility>
#include <sys/stat.h>
#include <unistd.h>

namespace mdlRestart {

namespace {

QHash<QString, QList<ProcessEntry>>& scanned()
{
    static QHash<QString, QList<ProcessEntry>> s;
    return s;
}

RestartCommands*& installedCommands()
{
    static RestartCommands* c = nullptr;
    return c;
}

void processEvents()
{
    if (QCoreApplication::instance())
        QCoreApplication::processEvents();
}

void systemctl(const QString& verb, const QString& unit)
{
    Commands().Start(ServiceHost::SystemctlProgram(), {verb, unit});
}

}  // namespace

const QStringList& WatchList()
{
    static const QStringList list = [] {
        QStringList l{QStringLiteral("zephlink"), QStringLiteral("zlsched"),   QStringLiteral("zlgascii"),
                      QStringLiteral("zlgmail"),  QStringLiteral("zlmailserver"), QStringLiteral("zlgserial"),
                      QStringLiteral("zlgtap"),   QStringLiteral("zlgweb")};
        for (int n = 1; n <= 16; ++n)
            l << QStringLiteral("zlconnector%1").arg(n);
        return l;
    }();
    return list;
}

bool Running(const QString& name) { return !scanned().value(name).isEmpty(); }
QList<ProcessEntry> RunningProcesses(const QString& name) { return scanned().value(name); }

void ScanProcesses()
{
    scanned().clear();
    const qint64 self = ::getpid();
    for (const ProcessEntry& e : CurrentProcessSource().ProcessEntries()) {
        if (e.pid == self || !WatchList().contains(e.name))
            continue;
        scanned()[e.name] << e;
    }
    processEvents();
}

void SystemCommands::Start(const QString& program, const QStringList& arguments)
{
    // systemctl, the system's: started as the system-program rule takes it.
    const ProgramStart::Result started =
        ProgramStart::StartOrLoad({program, ProgramStart::Way::Detached, ProgramStart::From::Named, arguments});
    if (started.Refused())
        std::fprintf(stderr, "%s\n", qPrintable(started.refusal));
}

QStringList SystemCommands::StartService(const QString& program)
{
    // The restart runs it with its own rights, root's where the family runs
    // as root: through the program rule only.
    ProgramStart::Result started = ProgramStart::StartOrLoad({.file = program, .way = ProgramStart::Way::WithLines});
    if (started.Refused()) {
        // Its line goes to the log here and to the terminal with the others.
        mdlZLErrorLogging::WriteLogLine(started.refusal);
        return {started.refusal};
    }
    if (started.pid <= 0) {
        // Nothing started is no restart: it ends as a refused start does.
        struct stat st {};
        const QString line = QStringLiteral("Unable to start ") + program +
                             (::stat(QFile::encodeName(program).constData(), &st) != 0
                                  ? QStringLiteral(": no such program")
                                  : QStringLiteral(": it could not be started"));
        mdlZLErrorLogging::WriteLogLine(line);
        return {line};
    }
    // The check takes milliseconds; a loaded machine may take seconds.
    const QStringList lines = StartLines::ReadToEnd(started.lines, 20000);
    if (!started.lines.Refused())
        return {};
    return lines.isEmpty() ? QStringList{QStringLiteral("zephlink ended at its start")} : lines;
}

void SystemCommands::KillTree(const QList<ProcessEntry>& processes)
{
    // The scan was seconds ago: an id whose process ended since may belong
    // to anything now, and neither it nor the children of its new holder
    // are the family's.
    for (const ProcessEntry& e : processes)
        if (ProcessStartTime(e.pid) == e.startTime)
            for (const ProcessEntry& p : ProcessTree(e))
                SignalSameProcess(p.pid, p.startTime, SIGKILL);
}

void SystemCommands::Stop(const QList<ProcessEntry>& processes)
{
    for (const ProcessEntry& e : processes) {
        if (ProcessStartTime(e.pid) != e.startTime)
            continue;
        stopped_ << ProcessTree(e);
        SignalSameProcess(e.pid, e.startTime, SIGTERM);
    }
}

std::optional<bool> SystemCommands::ServiceRunFlag()
{
    // The database folder is judged as every program judges it before
    // opening; a flag that cannot be read now asks nothing.
    if (!HomeFolders::Refusals(HomeFolders::Database).isEmpty())
        return std::nullopt;
    try {
        DBObject db;
        db.OpenDb(1, false);
        const auto rs = db.OpenRecordset(QStringLiteral("SELECT \"zephlink_run\" FROM \"control\""));
        std::optional<bool> run;
        if (!rs->Eof()) {
            const VbValue v = rs->Fields(QStringLiteral("zephlink_run"));
            if (!v.isNull() && !v.isEmpty())
                run = v.toCBool();
        }
        db.CloseDb();
        return run;
    } catch (...) {
        return std::nullopt;
    }
}

void SystemCommands::KillStopped()
{
    // Each entry carries its start time: an id passed on since is spared.
    for (const ProcessEntry& p : std::exchange(stopped_, {}))
        SignalSameProcess(p.pid, p.startTime, SIGKILL);
}

RestartCommands& Commands()
{
    static SystemCommands system;
    return installedCommands() ? *installedCommands() : system;
}

void SetCommands(RestartCommands* commands) { installedCommands() = commands; }

QList<ProcessEntry> ProcessTree(const ProcessEntry& root)
{
    // One look at every process: its parent, and its start time, by which
    // the kill knows it again.
    QHash<qint64, QList<ProcessEntry>> children;
    for (const QString& p : SystemFiles::EntryNames(QStringLiteral("/proc"))) {
        bool numeric = false;
        const qint64 id = p.toLongLong(&numeric);
        if (!numeric)
            continue;
        const ProcessStat stat = ReadProcessStat(id);
        if (stat.startTime != 0)
            children[stat.parent] << ProcessEntry{id, QString(), stat.startTime};
    }
    const qint64 self = ::getpid();
    QList<ProcessEntry> tree;
    QList<qint64> seen;
    // The parent is killed first, so that a supervisor cannot restart a child
    // it just lost.
    QList<ProcessEntry> todo{root};
    while (!todo.isEmpty()) {
        const ProcessEntry e = todo.takeFirst();
        if (e.pid <= 0 || e.pid == self || seen.contains(e.pid))
            continue;
        seen << e.pid;
        tree << e;
        todo << children.value(e.pid);
    }
    return tree;
}

bool ServiceMode(const QString& runType)
{
    return runType == QLatin1String("NTService") || runType == QLatin1String("ZLService");
}

QString RestartProgramFolder(const QString& progDir)
{
    QString folder = progDir.isEmpty() ? QDir::currentPath() : progDir;
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}

const char* const StopStandsLine =
    "A stop was asked while the family restarted (zephlink_run is off): zephlink is not started again";

QStringList RunSequence(const std::function<bool()>& closed) { return RunSequence(closed, Commands().ServiceRunFlag()); }

namespace {

// The operator's stop landed while the service halted and the family was
// brought down: starting it now would undo that stop.
bool stopAskedSince(std::optional<bool> runAtStart)
{
    if (runAtStart != true || Commands().ServiceRunFlag() != false)
        return false;
    mdlZLErrorLogging::WriteLogLine(QString::fromLatin1(StopStandsLine));
    return true;
}

}  // namespace

QStringList RunSequence(const std::function<bool()>& closed, std::optional<bool> runAtStart)
{
    // Prog_Dir says which processes are the family's and where its zephlink
    // is: a settings file the home's rule refuses (another account's file or
    // link, one its group or others may write) could name any folder's
    // programs, and one that cannot be read names none, which would leave
    // the current folder's zephlink to start after the whole family is
    // stopped. Either way the restart stops and starts nothing. A file it
    // takes gives what it holds, as it does to zephlink: a line it does not
    // understand (a comment) is said and passed over, and a value it does
    // not hold is the default, as it is for a missing file.
    if (const QString line = mdlZLRegistry::MachineFileUnread(); !line.isEmpty()) {
        mdlZLErrorLogging::WriteLogLine(line);
        return {line};
    }
    if (const QString line = mdlZLRegistry::MachineFileProblem(); !line.isEmpty())
        mdlZLErrorLogging::WriteLogLine(line);
    const QString progDir = RestartProgramFolder(
        mdlZLRegistry::QueryValueLM(mdlZLRegistry::ProductKey, QStringLiteral("Prog_Dir")));
    const bool serviceMode =
        ServiceMode(mdlZLRegistry::QueryValueLM(mdlZLRegistry::ServicesKey, QStringLiteral("Run_Type")));
    const QStringList& watch = WatchList();
    const QString service = watch.first();
    // Read before the restart's own stop, which clears the same flag
    // wherever zephlink's orderly stop runs (a module's halt, not the
    // service's, started this restart).
    const bool stopAsked = stopAskedSince(runAtStart);

    if (serviceMode) {
        ScanProcesses();
        if (Running(service)) {
            systemctl(QStringLiteral("stop"), service);
            if (closed()) return {};
            SleepSeconds(5);
            if (closed()) return {};
            ScanProcesses();
        }
        for (qsizetype i = 1; i < watch.size(); ++i) {
            if (!Running(watch[i]))
                continue;
            systemctl(QStringLiteral("stop"), watch[i]);
            SleepSeconds(0.1f);
            if (closed()) return {};
        }
        ScanProcesses();
        for (int tries = 0; tries < 25 && Running(service); ++tries) {
            SleepSeconds(1);
            if (closed()) return {};
            ScanProcesses();
        }
    } else {
        // The stop zephlink's own stop gives (a connector finishes its
        // message and writes or keeps its outcome), then its waits.
        ScanProcesses();
        bool any = false;
        for (const QString& name : watch)
            if (Running(name)) {
                Commands().Stop(RunningProcesses(name));
                any = true;
            }
        if (closed()) return {};
        for (int tries = 0; any && tries < kFamilyStopSeconds; ++tries) {
            SleepSeconds(1);
            if (closed()) return {};
            ScanProcesses();
            any = std::any_of(watch.cbegin(), watch.cend(), [](const QString& n) { return Running(n); });
        }
    }

    SleepSeconds(10);
    if (closed()) return {};
    ScanProcesses();
    for (const QString& name : watch) {
        if (!Running(name))
            continue;
        Commands().KillTree(RunningProcesses(name));
        SleepSeconds(0.1f);
        if (closed()) return {};
    }
    if (!serviceMode)
        Commands().KillStopped();

    SleepSeconds(10);
    if (closed() || stopAsked) return {};
    if (serviceMode) {
        systemctl(QStringLiteral("start"), service);
        return {};
    }
    return Commands().StartService(progDir + service);
}

}  // namespace mdlRestart
