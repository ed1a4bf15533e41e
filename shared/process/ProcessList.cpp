// The process list reads /proc/<pid>/cmdline for the name, because a
// connector is a link (zlconnector3 -> zlconnector) that takes its number
// from argv[0]; /proc/<pid>/exe, which resolves links, only tells whether the
// program file lies in the program folder, which keeps a copy of a program
// elsewhere (another installation, a parallel test) from counting. One
// program folder may serve several homes (staging beside production), so a
// process counts only when /proc/<pid>/environ shows it runs for this
// program's home as well: a supervisor that took another home's scheduler
// for its own would start none and wait at its stop for processes it does
// not own.
#include "shared/process/ProgramStart.h"
#include "shared/files/SystemFiles.h"
#include "shared/process/ProcessList.h"

#include "shared/process/ProcessContext.h"
#include "shared/process/ProcessIdentity.h"
#include "shared/process/ServiceHost.h"
#include "shared/process/mdlZLCommonProcess.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <unistd.h>

namespace {

ProcessSource*& installedSource()
{
    static ProcessSource* s = nullptr;
    return s;
}

std::optional<uid_t>& namedFamilyAccount()
{
    static std::optional<uid_t> account;
    return account;
}

bool runsAsFamily(const QString& pid, uid_t family)
{
    ProcessAccount account;
    return ReadProcessAccount(pid.toLongLong(), account) && account.real == family && account.effective == family;
}

void processEvents()
{
    if (QCoreApplication::instance())
        QCoreApplication::processEvents();
}

QString canonicalFolder(const QString& folder)
{
    const QString c = QFileInfo(folder).canonicalFilePath();
    return c.isEmpty() ? QString() : c;
}

// A home as compared: links resolved where it exists, else cleaned.
QString comparableHome(const QString& home)
{
    const QString c = QFileInfo(home).canonicalFilePath();
    return c.isEmpty() ? QDir::cleanPath(home) : c;
}

// The home a process was started for: its ZEPHLINK_HOME (a relative one
// taken from its working folder), the default when it has none; empty when
// its environment cannot be read.
QString homeOf(const QString& procDir)
{
    QByteArray environ;
    if (!SystemFiles::ReadBytes(procDir + QStringLiteral("/environ"), environ))
        return QString();
    static const QByteArray key = "ZEPHLINK_HOME=";
    QString home;
    for (const QByteArray& entry : environ.split('\0'))
        if (entry.startsWith(key))
            home = QFile::decodeName(entry.mid(key.size()));
    if (home.isEmpty())
        return comparableHome(mdlZLCommon::DefaultHomeFolder());
    if (QDir::isRelativePath(home)) {
        const QString cwd = QFile::symLinkTarget(procDir + QStringLiteral("/cwd"));
        if (cwd.isEmpty())
            return QString();
        home = cwd + QLatin1Char('/') + home;
    }
    return comparableHome(home);
}

// argv[0] of a process, or its comm when the command line is empty (a
// kernel thread, or a program that cleared it).
QString argv0(const QString& procDir)
{
    QByteArray all;
    if (SystemFiles::ReadBytes(procDir + QStringLiteral("/cmdline"), all)) {
        all.truncate(4096);
        const int nul = all.indexOf('\0');
        const QByteArray first = nul >= 0 ? all.left(nul) : all;
        if (!first.isEmpty())
            return QFile::decodeName(first);
    }
    QByteArray comm;
    if (SystemFiles::ReadBytes(procDir + QStringLiteral("/comm"), comm))
        return QFile::decodeName(comm.trimmed());
    return QString();
}

// "LoadState=..." / "ActiveState=..." blocks, one per unit, blank-line
// separated, in the order asked.
qint32 stateCode(const QString& load, const QString& active)
{
    if (load == QLatin1String("not-found") || load.isEmpty())
        return 0;
    if (active == QLatin1String("active") || active == QLatin1String("reloading"))
        return 4;
    if (active == QLatin1String("activating"))
        return 2;
    if (active == QLatin1String("deactivating"))
        return 3;
    return 1;  // inactive, failed, anything else systemd may add
}

}  // namespace

uid_t FamilyAccount() { return namedFamilyAccount().value_or(::geteuid()); }

FamilyAccountScope::FamilyAccountScope(uid_t account) : previous_(namedFamilyAccount())
{
    namedFamilyAccount() = account;
}

FamilyAccountScope::~FamilyAccountScope() { namedFamilyAccount() = previous_; }

bool* RunningFlags::FlagOf(const QString& name)
{
    static const QString connector = QStringLiteral("zlconnector");
    if (name == QLatin1String("zephlink")) return &Service;
    if (name == QLatin1String("zlsched")) return &Scheduler;
    if (name == QLatin1String("zlgascii")) return &RizEdavi;
    if (name == QLatin1String("zlgmail")) return &RovErid;
    if (name == QLatin1String("zlgserial")) return &DazAzuzaz;
    if (name == QLatin1String("zlgtap")) return &VedEzo;
    if (name == QLatin1String("zlgweb")) return &ZovEra;
    if (name == QLatin1String("zlmailserver")) return &MailServer;
    if (name.startsWith(connector)) {
        // Exactly "1" to "16": no sign, no leading zero.
        const QString digits = name.mid(connector.size());
        bool ok = false;
        const int n = digits.toInt(&ok);
        if (ok && n >= 1 && n <= 16 && digits == QString::number(n))
            return &Connector[n];
    }
    return nullptr;
}

QStringList SupervisedProgramNames()
{
    QStringList names{QStringLiteral("zlsched"), QStringLiteral("zlgascii"), QStringLiteral("zlmailserver"),
                      QStringLiteral("zlgmail"), QStringLiteral("zlgserial"), QStringLiteral("zlgtap"),
                      QStringLiteral("zlgweb")};
    for (int n = 1; n <= 16; ++n)
        names << QStringLiteral("zlconnector%1").arg(n);
    names << QStringLiteral("zephlink");
    return names;
}

QString ProgramNameOf(const QString& programPath)
{
    QString name = programPath.toLower();
    const int slash = name.lastIndexOf(QLatin1Char('/'));
    if (slash >= 0)
        name = name.mid(slash + 1);
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot > 0)
        name.truncate(dot);
    return name;
}

QList<ProcessEntry> ProcessSource::ProcessEntries()
{
    QList<ProcessEntry> entries;
    for (const QString& name : ProcessNames())
        entries << ProcessEntry{0, name};
    return entries;
}

QStringList SystemProcessSource::ProcessNames()
{
    QStringList names;
    for (const ProcessEntry& e : ProcessEntries())
        names << e.name;
    return names;
}

QList<ProcessEntry> SystemProcessSource::ProcessEntries()
{
    QList<ProcessEntry> entries;
    const QString programFolder = canonicalFolder(mdlZLCommon::ProgramFolder());
    if (programFolder.isEmpty())
        return entries;
    const QString ownHome = comparableHome(mdlZLCommon::HomeFolder());
    const uid_t family = FamilyAccount();
    const QStringList pids = SystemFiles::EntryNames(QStringLiteral("/proc"));
    for (const QString& pid : pids) {
        bool numeric = false;
        const qint64 id = pid.toLongLong(&numeric);
        if (!numeric)
            continue;
        // Read first and again last: the same start time both times shows
        // that every read between was of one process, not of one that ended
        // and of the next to take its id.
        const quint64 started = ProcessStartTime(id);
        if (started == 0)
            continue;
        const QString procDir = QStringLiteral("/proc/") + pid;
        // A process of another user, or one that ended meanwhile, has no
        // readable exe: it does not count.
        const QString exe = QFile::symLinkTarget(procDir + QStringLiteral("/exe"));
        if (exe.isEmpty() || QFileInfo(exe).absolutePath() != programFolder)
            continue;
        const QString name = ProgramNameOf(argv0(procDir));
        if (!name.startsWith(QLatin1String("zl")) && name != QLatin1String("zephlink"))
            continue;
        if (homeOf(procDir) != ownHome || !runsAsFamily(pid, family))
            continue;
        if (ProcessStartTime(id) == started)
            entries << ProcessEntry{id, name, started};
    }
    return entries;
}

QList<qint32> SystemProcessSource::ServiceStates(const QStringList& serviceNames)
{
    QList<qint32> failed;
    for (qsizetype i = 0; i < serviceNames.size(); ++i)
        failed << -1;
    if (serviceNames.isEmpty())
        return failed;

    QStringList args{QStringLiteral("show"), QStringLiteral("-p"), QStringLiteral("LoadState,ActiveState")};
    for (const QString& n : serviceNames)
        args << n.toLower() + QStringLiteral(".service");
    QProcess p;
    p.setStandardInputFile(QProcess::nullDevice());
    ProgramStart::Request start{ServiceHost::SystemctlProgram(), ProgramStart::Way::OnProcess, ProgramStart::From::Named, args};
    start.process = &p;
    const ProgramStart::Result started = ProgramStart::StartOrLoad(start);
    if (started.Refused()) {
        ServiceHost::LogSystemctlRefusal(started.refusal);
        return failed;
    }
    if (!p.waitForStarted(5000))
        return failed;
    if (!p.waitForFinished(10000)) {
        p.kill();
        p.waitForFinished(1000);
        return failed;
    }
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return failed;

    const QStringList blocks = QString::fromUtf8(p.readAllStandardOutput())
                                   .replace(QLatin1String("\r\n"), QLatin1String("\n"))
                                   .split(QStringLiteral("\n\n"), Qt::SkipEmptyParts);
    // One block per unit asked; anything else is not a working systemctl.
    QList<qint32> states;
    for (const QString& block : blocks) {
        QString load, active;
        bool any = false;
        for (const QString& line : block.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            const int eq = line.indexOf(QLatin1Char('='));
            if (eq < 0)
                continue;
            const QString key = line.left(eq).trimmed();
            if (key == QLatin1String("LoadState")) {
                load = line.mid(eq + 1).trimmed();
                any = true;
            } else if (key == QLatin1String("ActiveState")) {
                active = line.mid(eq + 1).trimmed();
                any = true;
            }
        }
        if (any)
            states << stateCode(load, active);
    }
    return states.size() == serviceNames.size() ? states : failed;
}

ProcessSource& CurrentProcessSource()
{
    static SystemProcessSource system;
    return installedSource() ? *installedSource() : system;
}

void SetProcessSource(ProcessSource* source) { installedSource() = source; }

qint32 get_service_status(const QString& ServiceName)
{
    const QList<qint32> states = CurrentProcessSource().ServiceStates({ServiceName});
    processEvents();
    return states.value(0, -1);
}

void GetProcesses(RunningFlags& flags)
{
    flags.Clear();
    if (ctx().Run_Type == QLatin1String("NTService")) {
        // Only the units count here: a program started by hand does not.
        const QStringList names = SupervisedProgramNames();
        const QList<qint32> states = CurrentProcessSource().ServiceStates(names);
        for (qsizetype i = 0; i < names.size() && i < states.size(); ++i)
            if (states[i] >= 2)
                if (bool* f = flags.FlagOf(names[i]))
                    *f = true;
        processEvents();
        return;
    }
    for (const QString& name : CurrentProcessSource().ProcessNames()) {
        if (bool* f = flags.FlagOf(name))
            *f = true;
    }
    processEvents();
}
