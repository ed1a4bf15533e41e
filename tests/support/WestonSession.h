// A Wayland session with no X display: weston's headless back end (its
// kiosk shell, which starts no client of its own) serving a socket in a
// runtime folder of this account's own (0700), as a desktop session's
// XDG_RUNTIME_DIR is. The start waits for weston's own word that it serves
// (READY=1 on a notify socket of the session's, as a service manager hears
// it), never for a while. Environment() gives what a program of the
// session inherits: WAYLAND_DISPLAY and XDG_RUNTIME_DIR set, DISPLAY and
// QT_QPA_PLATFORM unset. Available() says whether this machine has weston.
//
// The toolkit's platforms can be hidden from one program (as on a machine
// without qt6-wayland): WithoutPlatforms() gives the words that run it in
// a mount namespace of its own where an empty folder stands over the
// toolkit's platform plugins (root only; CanHidePlatforms()).
#pragma once

#include <QDir>
#include <QFile>
#include <QLibraryInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <cstring>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

class WestonSession {
public:
    static bool Available() { return !QStandardPaths::findExecutable(QStringLiteral("weston")).isEmpty(); }
    // The toolkit's Wayland platform is installed where it looks by default.
    static bool WaylandPlatformInstalled()
    {
        return !QDir(platformsFolder()).entryList({QStringLiteral("libqwayland*.so")}, QDir::Files).isEmpty();
    }
    static bool CanHidePlatforms()
    {
        return ::geteuid() == 0 && !QStandardPaths::findExecutable(QStringLiteral("unshare")).isEmpty();
    }

    // folder: the session's own (made 0700 here); name: the socket's.
    WestonSession(const QString& folder, const QString& name) : runtime_(folder + QStringLiteral("/runtime")), name_(name)
    {
        QDir().mkpath(runtime_);
        ::chmod(QFile::encodeName(runtime_).constData(), 0700);
        const QByteArray notify = QFile::encodeName(folder + QStringLiteral("/weston-notify"));
        ::unlink(notify.constData());
        const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        if (fd < 0 || notify.size() >= qsizetype(sizeof address.sun_path)) {
            if (fd >= 0)
                ::close(fd);
            return;
        }
        std::memcpy(address.sun_path, notify.constData(), size_t(notify.size()));
        if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
            ::close(fd);
            return;
        }
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* v : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            env.remove(QLatin1String(v));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime_);
        env.insert(QStringLiteral("NOTIFY_SOCKET"), QFile::decodeName(notify));
        weston_.setProcessEnvironment(env);
        weston_.setStandardOutputFile(QProcess::nullDevice());
        weston_.setStandardErrorFile(folder + QStringLiteral("/weston.log"));
        weston_.start(QStringLiteral("weston"),
                      {QStringLiteral("--backend=headless-backend.so"), QStringLiteral("--socket=") + name_,
                       QStringLiteral("--shell=kiosk-shell.so"), QStringLiteral("--modules=systemd-notify.so")});
        // READY=1 comes once the socket listens; a weston that ends first
        // ends the wait with it.
        if (weston_.waitForStarted(10000)) {
            char word[64] = {};
            pollfd p {fd, POLLIN, 0};
            serving_ = ::poll(&p, 1, 20000) == 1 && ::recv(fd, word, sizeof word - 1, 0) > 0 &&
                       std::strstr(word, "READY=1") != nullptr;
        }
        ::close(fd);
    }
    ~WestonSession()
    {
        if (weston_.state() != QProcess::NotRunning) {
            weston_.terminate();
            if (!weston_.waitForFinished(10000)) {
                weston_.kill();
                weston_.waitForFinished(5000);
            }
        }
    }
    WestonSession(const WestonSession&) = delete;
    WestonSession& operator=(const WestonSession&) = delete;

    bool Serving() const { return serving_; }
    const QString& Name() const { return name_; }

    // base with the session's display and no X.
    QProcessEnvironment Environment(QProcessEnvironment base) const
    {
        for (const char* v : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "QT_QPA_PLATFORM_PLUGIN_PATH"})
            base.remove(QLatin1String(v));
        base.insert(QStringLiteral("WAYLAND_DISPLAY"), name_);
        base.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime_);
        return base;
    }

    // The words that run a program (added after them, with its own words)
    // where the toolkit finds no platform plugin: unshare (by its full
    // path) and its words. empty: an empty folder of the test's.
    static QStringList WithoutPlatforms(const QString& empty)
    {
        return {QStandardPaths::findExecutable(QStringLiteral("unshare")), QStringLiteral("--mount"), QStringLiteral("--"),
                QStringLiteral("/bin/sh"), QStringLiteral("-c"),
                QStringLiteral("mount --bind \"$1\" \"$2\" && shift 2 && exec \"$@\""), QStringLiteral("sh"), empty,
                platformsFolder()};
    }

private:
    static QString platformsFolder() { return QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/platforms"); }

    QString runtime_;
    QString name_;
    QProcess weston_;
    bool serving_ = false;
};
