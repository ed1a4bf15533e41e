#include "shared/forms/ModuleEntry.h"

#include "shared/db/DBObject.h"
#include "shared/files/FileMaker.h"
#include "shared/files/FolderMaker.h"
#include "shared/process/ProcessContext.h"
#include "shared/db/RecordSet.h"
#include "shared/process/ServiceHost.h"
#include "shared/forms/ZlMainForm.h"
#include "shared/db/mdlDatabase.h"
#include "shared/files/mdlZLCommonFiles.h"
#include "shared/process/ProgramUsage.h"
#include "shared/process/StartLines.h"
#include "shared/process/mdlZLCommonProcess.h"
#include "shared/log/mdlZLErrorLogging.h"
#include "shared/registry/mdlZLRegistry.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace ModuleEntry {

CommandLine ParseCommandLine(const QStringList& arguments)
{
    CommandLine c;
    const QString line = arguments.join(QLatin1Char(' ')).trimmed();
    if (line.isEmpty())
        return c;
    const int blank = int(line.indexOf(QLatin1Char(' ')));
    c.verb = blank < 0 ? line : line.left(blank);
    if (blank < 0)
        return c;
    const QString rest = line.mid(blank + 1).trimmed();
    const int blank2 = int(rest.indexOf(QLatin1Char(' ')));
    c.account = blank2 < 0 ? rest : rest.left(blank2);
    c.password = blank2 < 0 ? QString() : rest.mid(blank2 + 1).trimmed();
    c.hasAccount = !c.account.isEmpty();
    if (c.hasAccount && !c.account.contains(QLatin1Char('\\')))
        c.account = QStringLiteral(".\\") + c.account;
    return c;
}

ServiceSwitches ParseServiceSwitches(const QStringList& arguments)
{
    ServiceSwitches s;
    for (const QString& arg : arguments) {
        if (arg.size() < 2 || (arg.at(0) != QLatin1Char('/') && arg.at(0) != QLatin1Char('-'))) {
            s.valid = false;
            continue;
        }
        const QString word = arg.mid(1);
        const QString lower = word.toLower();
        if (lower == QLatin1String("install") || lower == QLatin1String("uninstall") ||
            lower == QLatin1String("reinstall")) {
            s.verb = lower;
        } else if (lower.startsWith(QLatin1String("user:"))) {
            s.account = word.mid(5);
            s.hasAccount = !s.account.isEmpty();
        } else if (lower.startsWith(QLatin1String("name:")) && word.size() > 5) {
            s.serviceName = word.mid(5);
            // The name becomes a unit file's name: no path, no odd character.
            static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_-]+$"));
            if (!plain.match(s.serviceName).hasMatch())
                s.valid = false;
        } else if (lower.startsWith(QLatin1String("password:"))) {
            // Accepted for the old callers; a unit needs no password.
        } else {
            s.valid = false;
        }
    }
    return s;
}

EngineOptions DrawEngineOptions(int divisor)
{
    // Seeded from the clock, so processes started together draw apart.
    QRandomGenerator gen(quint32(QDateTime::currentMSecsSinceEpoch() ^ (quint64(::getpid()) << 16)));
    EngineOptions o;
    o.lockDelay = int(gen.generateDouble() * 10) + 10;
    o.lockRetry = divisor / o.lockDelay;
    return o;
}

void ApplyEngineOptions(const EngineOptions& options)
{
    // Of the engine's option table only the lock delay and retries have a
    // meaning for the layer: together they make its busy time-out.
    mdlDatabase::SetEngineOptions(options.lockDelay, options.lockRetry);
    ctx().EngineLockRetry = options.lockRetry;
}

QString InstanceLockFile(const QString& moduleName)
{
    return mdlZLCommon::HomeFolder() + QStringLiteral("/run/") + moduleName + QStringLiteral(".lock");
}

namespace {

// A link at the run folder or at the lock's name is another account's
// (whoever may write the home): the lock is neither taken nor made through
// it, and the start goes on as without a run folder, saying so.
void refuseLock(const QString& line)
{
    mdlZLErrorLogging::WriteLogLine(line);
    std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
    std::fflush(stderr);
}

// rule: the lock's folder's (the home's run/ is the family's own; a desktop
// user's is judged by the user's account).
bool LockFile(const QString& path, OwnFolder::Rule rule = OwnFolder::Rule::Owned)
{
    const QFileInfo info(path);
    const FolderMaker::Opened run = FolderMaker::Open(info.absolutePath(), FolderMaker::kMode, rule);
    if (run.Refused())
        refuseLock(run.RefusalLine());
    if (!run.IsOpen())
        return true;  // no run folder: the test cannot be made, start anyway
    // The descriptor stays open for the life of the process; the kernel
    // drops the lock when the process ends, however it ends.
    const int fd = FileMaker::OpenOrCreateAt(run.Fd(), QFile::encodeName(info.fileName()).constData(), O_RDWR);
    if (fd < 0) {
        if (errno == ELOOP)
            refuseLock(QStringLiteral("Lock file is a link - not used: ") + path);
        return true;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    return true;
}

}  // namespace

bool AcquireSingleInstance(const QString& moduleName) { return LockFile(InstanceLockFile(moduleName)); }

bool AcquireUserSingleInstance(const QString& moduleName)
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    const QString dir = !runtime.isEmpty() ? runtime + QStringLiteral("/zephlink/")
                                           : QDir::homePath() + QStringLiteral("/.config/zephlink/run/");
    return LockFile(dir + moduleName + QStringLiteral(".lock"), OwnFolder::Rule::Account);
}

bool DatabasePresent()
{
    return ConnectionFile::DatabaseIn(ctx().DB_Dir);
}

void StartFailure(const QString& line, const QString& path)
{
    if (!line.isEmpty())
        mdlZLErrorLogging::WriteLogLine(line);
    const QString module = ctx().ModuleName.isEmpty() ? QCoreApplication::applicationName() : ctx().ModuleName;
    const QString text = module + QStringLiteral(": ") + line + (path.isEmpty() ? QString() : QStringLiteral(" (") + path + QLatin1Char(')'));
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    std::fflush(stderr);
}

bool HomePresent(QStringList* said)
{
    const QString home = mdlZLCommon::HomeFolder();
    if (QFileInfo(home).isDir())
        return true;
    const QString line = QStringLiteral("home folder not found (") + home + QStringLiteral("; set ZEPHLINK_HOME or run zlsetup)");
    const QString text = (ctx().ModuleName.isEmpty() ? QCoreApplication::applicationName() : ctx().ModuleName) +
                         QStringLiteral(": ") + line;
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    std::fflush(stderr);
    if (said)
        *said << line;
    return false;
}

namespace {

// The monitor's event of a start refused: its lines, then "stopped", as a
// start that cannot open its database reports. The window's socket does not
// exist yet, so a socket of its own sends them.
void tellMonitor(const QString& module, const QStringList& lines)
{
    mdlZLRegistry::LoadMonitorSettings();
    if (!ctx().ZLM_Enabled)
        return;
    try {
        ZlUdpControl udp;
        udp.setRemotePort(ctx().ZLM_Port);
        mdlZLErrorLogging::RefreshMonitorTargets();
        for (const QString& line : lines)
            mdlZLErrorLogging::SendToResolvedTargets(
                &udp, mdlZLErrorLogging::Datagram(module, QStringLiteral("general"), mdlZLErrorLogging::CleanText(line)));
        mdlZLErrorLogging::SendToResolvedTargets(&udp, mdlZLErrorLogging::Datagram(module, QStringLiteral("stopped"), QString()));
    } catch (const ZlError&) {
    }
}

// A start refused: each line in the program's own log, where the log folder
// itself passes (a folder refused is never written into), on standard
// error, and in the monitor's event where the settings were read.
void refuseStart(const QStringList& lines, bool settingsRead)
{
    const QString module = ctx().ModuleName.isEmpty() ? QCoreApplication::applicationName() : ctx().ModuleName;
    if (HomeFolders::Refusal(HomeFolders::PathOf(HomeFolders::Logs)).isEmpty())
        for (const QString& line : lines)
            mdlZLErrorLogging::WriteLogLine(line);
    // Standard error is the terminal of a start by hand, and the service's
    // log of a start by the service (StartLines).
    for (const QString& line : lines)
        std::fprintf(stderr, "%s\n", (module + QStringLiteral(": ") + line).toLocal8Bit().constData());
    std::fflush(stderr);
    if (settingsRead)
        tellMonitor(module, lines);
}

}  // namespace

bool HomeFoldersSound(unsigned uses, bool opensDatabase)
{
    // The settings that place the other folders are read from the registry
    // only when it and the home pass; the rest are judged either way (at
    // their usual places then), so one start names every folder that fails.
    const unsigned first = uses & (HomeFolders::Home | HomeFolders::Registry);
    const bool placesSound = HomeFolders::Refusals(first).isEmpty();
    if (placesSound)
        mdlZLRegistry::LoadSettings();
    QStringList lines = HomeFolders::Refusals(uses);
    if (lines.isEmpty() && opensDatabase) {
        // What no open mends: the database folder refused or not to be
        // opened by this account, a connection file or a link at the SQLite
        // file passed over. A missing folder or file is no refusal, nor is a
        // folder that cannot be reached now: the start goes on and its own
        // road takes it (zephlink's restart).
        if (const QString line = ConnectionFile::RefusalIn(ctx().DB_Dir); !line.isEmpty())
            lines << line;
    }
    if (lines.isEmpty()) {
        StartLines::HandOver();
        return true;
    }
    refuseStart(lines, placesSound);
    return false;
}

bool SettingsFoldersSound(QStringList* said)
{
    const QStringList lines = HomeFolders::SettingsRefusals();
    const QString module = ctx().ModuleName.isEmpty() ? QCoreApplication::applicationName() : ctx().ModuleName;
    for (const QString& line : lines)
        std::fprintf(stderr, "%s\n", (module + QStringLiteral(": ") + line).toLocal8Bit().constData());
    std::fflush(stderr);
    if (said)
        *said << lines;
    return lines.isEmpty();
}

bool WaitForServiceStart(const bool& started)
{
    for (int i = 0; i < 10; ++i) {
        if (started)
            return true;
        mdlZLCommon::Pause(0.5);
    }
    return started;
}

void EndProcess(int code, bool flushAtExit)
{
    QCoreApplication::processEvents();
    if (flushAtExit)
        mdlZLErrorLogging::FlushLogQueuesAtExit();
    else
        mdlZLErrorLogging::FlushLogQueues();
    ZlTerminateProcess(code);
}

namespace {

// The servers' verbs; returns only for a plain start.
void runServiceSwitches(const EntrySteps& steps, ZlMainForm* form, const QStringList& args,
                        const std::function<void(int)>& end)
{
    const ServiceSwitches sw = ParseServiceSwitches(args);
    if (!sw.valid) {
        const QString line = QStringLiteral("Invalid commandline option... exiting");
        std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
        mdlZLErrorLogging::WriteLogLine(line);
        ProgramUsage::PrintRefusal(args.join(QLatin1Char(' ')));
        end(2);
    }
    if (sw.verb.isEmpty())
        return;
    if (!sw.serviceName.isEmpty())
        form->NTService1.ServiceName = sw.serviceName;
    int code = 0;
    try {
        if (sw.hasAccount)
            form->NTService1.Account = ServiceHost::AccountUser(sw.account);
        if (sw.verb != QLatin1String("install"))
            form->NTService1.Uninstall();
        if (sw.verb != QLatin1String("uninstall")) {
            if (steps.beforeInstall)
                steps.beforeInstall(form->NTService1);
            form->NTService1.Install();
        }
    } catch (const ZlError& e) {
        std::fprintf(stderr, "%s\n", e.description.toLocal8Bit().constData());
        code = steps.quietServiceVerbs ? 0 : 1;
    }
    end(code);
}

}  // namespace

void RunEntry(const EntrySteps& steps)
{
    ProcessContext& c = ctx();
    const QStringList args = QCoreApplication::arguments();
    const auto end = [&](int code) { EndProcess(code, steps.flushAtExit); };
    c.ProgramHalting = false;
    c.log_to_disk = true;
    if (!steps.moduleName.isEmpty())
        c.ModuleName = steps.moduleName;
    // The verbs need no home; a start does (its windows, lock and logs live
    // there), and would make the folder by its first step.
    const bool plainStart = steps.serviceSwitches ? ParseServiceSwitches(args.mid(1)).verb.isEmpty()
                                                  : ParseCommandLine(args.mid(1)).verb.isEmpty();
    if (plainStart && (!HomePresent() || !HomeFoldersSound(steps.homeFolders, steps.opensDatabase)))
        ZlTerminateProcess(1);
    try {
        ApplyEngineOptions(DrawEngineOptions(steps.lockDivisor));
        ZlMainForm* form = steps.loadForm();

        if (steps.serviceSwitches) {
            runServiceSwitches(steps, form, args.mid(1), end);
            if (steps.singleInstance && !AcquireSingleInstance(c.ModuleName)) {
                StartFailure(steps.anotherInstanceLine, InstanceLockFile(c.ModuleName));
                end(1);
            }
            steps.startModule();
            return;
        }
        const CommandLine cl = ParseCommandLine(args.mid(1));
        if (!cl.account.isEmpty()) {
            // The password has no meaning for a unit and is never kept.
            form->NTService1.Account = cl.account;
            form->NTService1.SetPassword(cl.password);
        }
        // An installation that fails ends without a line where the verbs are
        // quiet; elsewhere its error is the start-up error below.
        const auto serviceVerb = [&](const std::function<void()>& verb) {
            if (!steps.quietServiceVerbs) {
                verb();
                return;
            }
            try {
                verb();
            } catch (const ZlError&) {
            }
        };
        if (cl.verb == QLatin1String("install")) {
            serviceVerb([&] {
                form->NTService1.Interactive = !cl.hasAccount;
                form->NTService1.Install();
            });
            end(0);
        }
        if (cl.verb == QLatin1String("uninstall")) {
            serviceVerb([&] { form->NTService1.Uninstall(); });
            end(0);
        }
        if (!cl.verb.isEmpty()) {
            mdlZLErrorLogging::WriteLogLine(QStringLiteral("Invalid commandline option... exiting"));
            ProgramUsage::PrintRefusal(cl.verb);
            end(2);
        }
        const QString instance = steps.instanceName.isEmpty() ? c.ModuleName : steps.instanceName;
        if (!AcquireSingleInstance(instance)) {
            StartFailure(steps.anotherInstanceLine, InstanceLockFile(instance));
            end(1);
        }
        if (steps.afterSingleInstance)
            steps.afterSingleInstance();
        if (c.Run_Type == QLatin1String("NTService")) {
            if (!DatabasePresent()) {
                StartFailure(QStringLiteral("Unable to start. Database not found... exiting"), c.DB_Dir);
                end(1);
            }
            const std::function<void()> start = steps.serviceStart;
            QObject::connect(&form->NTService1, &ServiceHost::startRequested, form, [start] { start(); });
            form->NTService1.StartService();
            static const bool never = false;
            if (!WaitForServiceStart(steps.serviceStarted ? *steps.serviceStarted : never))
                end(1);
            return;
        }
        steps.startModule();
    } catch (const ZlError& e) {
        mdlZLErrorLogging::WriteLogLine(QStringLiteral("Startup error in Main:") + QString::number(e.number) +
                                        QLatin1Char(' ') + e.description);
        end(1);
    }
}

QString OpenFailureLine(const QString& reason)
{
    // A folder that holds nothing for this account is named as the folder
    // with its own cause, never as a file it would hold.
    if (const ConnectionFile::Reading r = ConnectionFile::Read(ctx().DB_Dir, false);
        r.FolderHoldsNothing() || r.FolderUnreachable())
        return QStringLiteral("Failed to open database: ") + r.folderLine;
    const QString file =
        ctx().SqlServerMode ? ConnectionFile::PathIn(ctx().DB_Dir) : ctx().DB_Dir + QStringLiteral("zephlink.mdb");
    return QStringLiteral("Failed to open database ") + file + QStringLiteral(": ") + reason;
}

void RunModuleStart(const StartSteps& steps)
{
    ProcessContext& c = ctx();
    const auto log = [](const QString& text) {
        mdlZLErrorLogging::LogEvent(QStringLiteral("general"), QStringLiteral("monitor/disk"),
                                    QStringLiteral("general"), text);
    };
    const auto logStopped = [] {
        mdlZLErrorLogging::LogEvent(QStringLiteral("general"), QStringLiteral("monitor"), QStringLiteral("stopped"),
                                    QString());
    };
    const auto end = [&](int code) { EndProcess(code, steps.flushAtExit); };
    try {
        DBObject db;
        log(steps.versionText);
        bool opened = false;
        QString reason;
        try {
            opened = db.OpenDb(1, false);
        } catch (const ZlError& e) {
            opened = false;
            reason = QString::number(e.number) + QLatin1Char(' ') + e.description;
        }
        if (!opened) {
            const QString line = OpenFailureLine(reason);
            log(line);
            std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
            logStopped();
            end(1);
        }
        qint32 dbversion = 0;
        {
            auto rs = db.OpenRecordset(steps.settingsQuery);
            QCoreApplication::processEvents();
            if (!rs->Eof()) {
                dbversion = rs->Fields(QStringLiteral("dbversion")).toCLng().value_or(0);
                c.log_level = rs->Fields(QStringLiteral("log_level")).toCLng().value_or(0);
                c.log_to_disk = rs->Fields(QStringLiteral("log_to_disk")).toCBool().value_or(false);
                if (steps.readSettings)
                    steps.readSettings(*rs);
            }
        }
        if (dbversion != 1000) {
            c.log_to_disk = true;
            log(QStringLiteral("Module stopped. Database version conflict"));
            logStopped();
            if (c.Run_Type == QLatin1String("NTService")) {
                // No stop comes from a refused systemctl: nothing to wait for.
                if (!steps.service || steps.service->StopService())
                    mdlZLCommon::Pause(30);
            } else {
                db.CloseDb();
            }
            end(1);
        }
        steps.start(db);
        db.CloseDb();
    } catch (const ZlError& e) {
        log(QStringLiteral("Error: ") + QString::number(e.number) + QLatin1Char(' ') + e.description +
            QStringLiteral(" in main2"));
        end(1);
    }
}

}  // namespace ModuleEntry
