#include "shared/process/ServiceHost.h"

#include "shared/files/SystemFiles.h"
#include "shared/process/ProgramStart.h"
#include "shared/files/FolderMaker.h"
#include "shared/process/ProcessContext.h"
#include "shared/process/ProcessList.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTimer>
#include "shared/log/ZlError.h"
#include "shared/log/mdlZLErrorLogging.h"
#include <QSocketNotifier>

#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <cstddef>
#include <cstring>
#include <unistd.h>
#include <poll.h>
#include <chrono>

namespace {

QString& systemctlProgram()
{
    static QString p = QStringLiteral("/usr/bin/systemctl");
    return p;
}

// One systemctl command, run to its end within waitMs (then killed): the
// service manager's own program, started as the system-program rule takes
// it, with its standard input on the null device. False when the rule
// refused it, its line logged: nothing was asked of the service manager. A
// systemctl that is missing or fails is no refusal (a machine without
// systemd) and counts as asked.
bool runSystemctl(const QStringList& args, int waitMs)
{
    QProcess p;
    p.setStandardInputFile(QProcess::nullDevice());
    ProgramStart::Request start{systemctlProgram(), ProgramStart::Way::OnProcess, ProgramStart::From::Named, args};
    start.process = &p;
    const ProgramStart::Result started = ProgramStart::StartOrLoad(start);
    if (started.Refused()) {
        ServiceHost::LogSystemctlRefusal(started.refusal);
        return false;
    }
    if (!p.waitForStarted(5000))
        return true;
    if (!p.waitForFinished(waitMs)) {
        p.kill();
        p.waitForFinished(1000);
    }
    return true;
}

// SIGTERM may arrive at any instruction; its handler only writes one byte to
// a socket that the event loop watches, so the stop runs as an ordinary event.
int g_sigtermFds[2] = {-1, -1};
std::atomic<bool> g_stopSignalled{false};

void onSigterm(int)
{
    g_stopSignalled.store(true);
    const char b = 1;
    const ssize_t n = ::write(g_sigtermFds[0], &b, 1);
    (void)n;
}

class SigtermWatcher : public QObject {
public:
    static SigtermWatcher* instance()
    {
        static SigtermWatcher* w = create();
        return w;
    }
    QSocketNotifier* notifier = nullptr;

private:
    static SigtermWatcher* create()
    {
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_sigtermFds) != 0)
            return nullptr;
        ::fcntl(g_sigtermFds[0], F_SETFL, O_NONBLOCK);
        ::fcntl(g_sigtermFds[1], F_SETFL, O_NONBLOCK);
        // Lives as long as the application: the handler stays installed.
        auto* w = new SigtermWatcher;
        if (QCoreApplication::instance())
            w->setParent(QCoreApplication::instance());
        w->notifier = new QSocketNotifier(g_sigtermFds[1], QSocketNotifier::Read, w);
        QObject::connect(w->notifier, &QSocketNotifier::activated, w, [] {
            char buf[64];
            while (::read(g_sigtermFds[1], buf, sizeof buf) > 0) {
            }
        });
        struct sigaction sa {};
        sa.sa_handler = onSigterm;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = SA_RESTART;
        ::sigaction(SIGTERM, &sa, nullptr);
        // A program run by hand stops on Ctrl-C through its closing, too.
        ::sigaction(SIGINT, &sa, nullptr);
        return w;
    }
};

}  // namespace

ServiceHost::ServiceHost(QObject* parent) : QObject(parent)
{
    if (!QCoreApplication::instance())
        return;
    if (SigtermWatcher* w = SigtermWatcher::instance())
        connect(w->notifier, &QSocketNotifier::activated, this, [this] {
            if (!ctx().StopEventHeld)
                emit stopRequested();
        });
}

bool ServiceHost::StopSignalled()
{
    return g_stopSignalled.load();
}

void ServiceHost::ForgetStopSignal() { g_stopSignalled.store(false); }

bool ServiceHost::WaitUnlessStopSignalled(int ms)
{
    // The handler's byte makes the watched socket readable; poll only looks,
    // the event loop's notifier still drains it.
    SigtermWatcher::instance();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!g_stopSignalled.load()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        // Without the socket (fd -1) poll ignores the entry and just waits.
        pollfd p{g_sigtermFds[1], POLLIN, 0};
        ::poll(&p, 1, int(left.count()));
    }
    return true;
}

bool ServiceHost::RunsAsUnit()
{
    const QString& runType = ctx().Run_Type;
    if (runType == QLatin1String("NTService"))
        return true;
    return runType == QLatin1String("ZLService") && ctx().ModuleName == QLatin1String("Zephlink");
}

QString ServiceHost::UnitName()
{
    QString exe;
    const QStringList args = QCoreApplication::instance() ? QCoreApplication::arguments() : QStringList();
    if (!args.isEmpty())
        exe = QFileInfo(args.first()).fileName();
    return exe + QStringLiteral(".service");
}

bool ServiceHost::StopService()
{
    if (!RunsAsUnit())
        return true;
    return runSystemctl({QStringLiteral("stop"), QStringLiteral("--no-block"), UnitName()}, 10000);
}

void ServiceHost::LogSystemctlRefusal(const QString& refusal)
{
    mdlZLErrorLogging::LogEvent(QStringLiteral("general"), QStringLiteral("monitor/disk"), QStringLiteral("general"),
                                refusal);
}

void ServiceHost::SetSystemctlProgram(const QString& path) { systemctlProgram() = path; }
QString ServiceHost::SystemctlProgram() { return systemctlProgram(); }

// ---- Install, uninstall, start ----------------------------------------------

QString ServiceHost::UnitDir()
{
    QString dir = qEnvironmentVariable("ZEPHLINK_UNIT_DIR");
    if (dir.isEmpty())
        dir = QStringLiteral("/etc/systemd/system/");
    if (!dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    return dir;
}

QString ServiceHost::UnitFileName(const QString& serviceName)
{
    return UnitDir() + serviceName.toLower() + QStringLiteral(".service");
}

QString ServiceHost::AccountUser(const QString& account)
{
    QString user = account.trimmed();
    const int slash = int(user.lastIndexOf(QLatin1Char('\\')));
    if (slash >= 0)
        user = user.mid(slash + 1);
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_.-]+$"));
    if (user.isEmpty() || !plain.match(user).hasMatch() || user == QLatin1String(".") || user == QLatin1String(".."))
        throw ZlError(5, QStringLiteral("Invalid procedure call or argument"), QStringLiteral("ServiceHost"));
    return user;
}

QString ServiceHost::UnitFileText(const QString& displayName, const QString& execPath, const QString& account,
                                  const QString& serviceType)
{
    QString t;
    t += QStringLiteral("[Unit]\nDescription=") + displayName + QStringLiteral("\n\n[Service]\nType=") + serviceType +
         QLatin1Char('\n');
    QString quoted = execPath;
    quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('"'), QStringLiteral("\\\""));
    t += QStringLiteral("ExecStart=\"") + quoted + QStringLiteral("\"\n");
    if (!account.trimmed().isEmpty())
        t += QStringLiteral("User=") + AccountUser(account) + QLatin1Char('\n');
    t += QStringLiteral("Restart=no\nKillMode=process\n\n[Install]\nWantedBy=multi-user.target\n");
    return t;
}

bool ServiceHost::NotifyReady()
{
    const QByteArray where = qgetenv("NOTIFY_SOCKET");
    sockaddr_un a{};  // by-path: socket: the service manager's own notify socket, named by it
    if (where.isEmpty() || where.size() >= qsizetype(sizeof a.sun_path))
        return false;
    a.sun_family = AF_UNIX;
    std::memcpy(a.sun_path, where.constData(), size_t(where.size()));
    if (a.sun_path[0] == '@')
        a.sun_path[0] = '\0';
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    static const char ready[] = "READY=1";
    const socklen_t len = socklen_t(offsetof(sockaddr_un, sun_path) + size_t(where.size()));
    const bool sent = ::sendto(fd, ready, sizeof ready - 1, MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&a), len) ==
                      ssize_t(sizeof ready - 1);
    ::close(fd);
    return sent;
}

QString ServiceHost::InvokedProgramPath()
{
    const QStringList args = QCoreApplication::instance() ? QCoreApplication::arguments() : QStringList();
    if (args.isEmpty())
        return QString();
    QString a = args.first();
    if (!a.contains(QLatin1Char('/'))) {
        const QString found = QStandardPaths::findExecutable(a);
        if (!found.isEmpty())
            return found;
    }
    // absoluteFilePath keeps a link as it is: the connector's number is in it.
    return QDir::cleanPath(QFileInfo(a).absoluteFilePath());
}

namespace {
// A systemctl the rule refused leaves systemd unaware of the unit written or
// removed: the verb fails as a failed unit file does.
void systemctlOrFail(const QStringList& args)
{
    if (!runSystemctl(args, 30000))
        throw ZlError(75, QStringLiteral("Path/File access error"), QStringLiteral("ServiceHost"));
}
void daemonReload() { systemctlOrFail({QStringLiteral("daemon-reload")}); }
}  // namespace

QString ServiceHost::ModuleUnitText(const QString& serviceName, QString text)
{
    const QString unit = serviceName.toLower();
    if (unit == QLatin1String("zephlink") || !SupervisedProgramNames().contains(unit))
        return text;
    // A stop of the service's unit (systemctl, the restart program) reaches
    // every module too (PartOf=), in the service's own order: stop jobs run
    // in the reverse of After=, so the connectors and inputs end before the
    // scheduler. No module is ordered after the service itself: a start its
    // watch asked for just before its stop would then wait for that stop
    // and run after the service had ended.
    QString order = QStringLiteral("PartOf=zephlink.service");
    if (unit != QLatin1String("zlsched"))
        order += QStringLiteral("\nAfter=zlsched.service");
    text.replace(QStringLiteral("\n\n[Service]\n"), QLatin1Char('\n') + order + QStringLiteral("\n\n[Service]\n"));
    // A module's stop finishes the record or message in work (a connector
    // within about 22 s); systemd's bound is the service's own, so it never
    // kills a module before the service stops waiting for it (33 s, then
    // 120 s for the connectors).
    // KillMode stays "process": a module's halt starts the restart program,
    // which stops this very unit and must outlive it.
    if (!text.contains(QLatin1String("TimeoutStopSec=")))
        text.replace(QStringLiteral("Restart=no\n"), QStringLiteral("TimeoutStopSec=200\nRestart=no\n"));
    return text;
}

void ServiceHost::Install()
{
    QString text = UnitFileText(DisplayName, InvokedProgramPath(), Account, ServiceType);
    if (!ExtraServiceLines.isEmpty()) {
        const QString at = QStringLiteral("Restart=no\n");
        text.replace(at, ExtraServiceLines.join(QLatin1Char('\n')) + QLatin1Char('\n') + at);
    }
    text = ModuleUnitText(ServiceName, text);
    // The service manager's own folder (root's), or a test's: made when
    // missing, never through a link or folder another account put there.
    FolderMaker::Open(UnitDir(), FolderMaker::kServedMode, OwnFolder::Rule::Family, FolderMaker::kServedMode);
    if (!SystemFiles::WriteBytes(UnitFileName(ServiceName), text.toUtf8()))
        throw ZlError(75, QStringLiteral("Path/File access error"), QStringLiteral("ServiceHost"));
    daemonReload();
    // systemd knows only the units of its own folders: a unit written
    // elsewhere ($ZEPHLINK_UNIT_DIR) is neither enabled nor disabled.
    if (EnableOnInstall && qEnvironmentVariableIsEmpty("ZEPHLINK_UNIT_DIR")) {
        systemctlOrFail({QStringLiteral("enable"), ServiceName.toLower() + QStringLiteral(".service")});
    }
}

void ServiceHost::Uninstall()
{
    if (EnableOnInstall && qEnvironmentVariableIsEmpty("ZEPHLINK_UNIT_DIR")) {
        // An enabled unit leaves its link behind unless it is disabled first.
        systemctlOrFail({QStringLiteral("disable"), ServiceName.toLower() + QStringLiteral(".service")});
    }
    const QString file = UnitFileName(ServiceName);
    if (QFileInfo::exists(file) && !SystemFiles::Remove(file))
        throw ZlError(75, QStringLiteral("Path/File access error"), QStringLiteral("ServiceHost"));
    daemonReload();
}

bool ServiceHost::StartedBySystemd() { return !qEnvironmentVariableIsEmpty("INVOCATION_ID"); }

void ServiceHost::StartService()
{
    if (!StartedBySystemd())
        return;
    QTimer::singleShot(0, this, [this] { emit startRequested(); });
}
