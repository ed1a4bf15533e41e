/*
 * Turns SIGTERM into a Qt signal and asks systemd to stop the program's own unit. The first
 * ServiceHost built while an application object exists creates one process-wide watcher, and later
 * hosts connect to that same notifier. A signal travels from the handler through a socket pair to
 * the notifier, which emits stopRequested on each connected host. StopService goes the other way,
 * running systemctl and blocking its caller meanwhile.
 */
#include "shared/ServiceHost.h"

#include "shared/ProcessContext.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

QString& systemctlProgram()
{
    static QString p = QStringLiteral("/usr/bin/systemctl");
    return p;
}

// SIGTERM may arrive at any instruction; its handler only writes one byte to
// a socket that the event loop watches, so the stop runs as an ordinary event.
int g_sigtermFds[2] = {-1, -1};

void onSigterm(int)
{
    const char b = 1;
    const ssize_t n = ::write(g_sigtermFds[0], &b, 1);
    (void)n;
}

class SigtermWatcher : public QObject {
public:
    static SigtermWatcher* instance()
    {
        // Created once: a null from a failed socketpair is kept too, and hosts then get no
        // stopRequested.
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
            // Empties the non-blocking socket until read fails; bytes left there would fire the
            // notifier again. Several SIGTERMs before this runs give one activation.
            while (::read(g_sigtermFds[1], buf, sizeof buf) > 0) {
            }
        });
        // Installed last, so the handler finds the sockets and notifier ready.
        struct sigaction sa {};
        sa.sa_handler = onSigterm;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = SA_RESTART;
        ::sigaction(SIGTERM, &sa, nullptr);
        return w;
    }
};

}  // namespace

ServiceHost::ServiceHost(QObject* parent) : QObject(parent)
{
    if (!QCoreApplication::instance())
        return;
    if (SigtermWatcher* w = SigtermWatcher::instance())
        connect(w->notifier, &QSocketNotifier::activated, this, &ServiceHost::stopRequested);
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
    // For example, argv[0] "/opt/app/Zephlink2" gives "Zephlink2.service"; without an application
    // object the result is just ".service".
    return exe + QStringLiteral(".service");
}

void ServiceHost::StopService()
{
    if (!RunsAsUnit())
        return;
    QProcess p;
    p.setProgram(SystemctlProgram());
    // Without --no-block systemctl would wait for this process to end while this process waits for
    // systemctl.
    p.setArguments({QStringLiteral("stop"), QStringLiteral("--no-block"), UnitName()});
    p.setStandardInputFile(QProcess::nullDevice());
    p.start();
    if (!p.waitForStarted(5000))
        return;
    if (!p.waitForFinished(10000)) {
        // Stops only the systemctl client; a stop job already queued stays with systemd.
        p.kill();
        p.waitForFinished(1000);
    }
}

void ServiceHost::SetSystemctlProgram(const QString& path) { systemctlProgram() = path; }
QString ServiceHost::SystemctlProgram() { return systemctlProgram(); }
