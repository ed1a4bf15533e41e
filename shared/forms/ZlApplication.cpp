#include "shared/forms/ZlApplication.h"

#include "shared/files/FileMaker.h"
#include "shared/process/StartLines.h"
#include "shared/registry/mdlZLRegistry.h"

#include <QApplication>

#include <cstdio>
#include <cstring>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <xcb/xcb.h>

namespace {

// An X server answers at DISPLAY: the connection is made and its setup
// accepted (the server's access control included), as Qt's own start
// would make it.
bool xServerAnswers()
{
    const QByteArray display = qgetenv("DISPLAY");
    if (display.isEmpty())
        return false;
    xcb_connection_t* c = xcb_connect(display.constData(), nullptr);
    const bool answered = c != nullptr && xcb_connection_has_error(c) == 0;
    if (c != nullptr)
        xcb_disconnect(c);
    return answered;
}

// A Wayland compositor listens at WAYLAND_DISPLAY: an absolute socket name,
// or one in XDG_RUNTIME_DIR.
bool waylandAnswers()
{
    const QByteArray name = qgetenv("WAYLAND_DISPLAY");
    if (name.isEmpty())
        return false;
    QByteArray socketPath = name;
    if (!name.startsWith('/')) {
        const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
        if (runtime.isEmpty())
            return false;
        socketPath = runtime + '/' + name;
    }
    sockaddr_un address {};
    if (socketPath.size() >= qsizetype(sizeof address.sun_path))
        return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, socketPath.constData(), size_t(socketPath.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const bool answered = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return answered;
}

}  // namespace

bool ZlHasDisplay()
{
    // A platform named: each of the list Qt would try, the display servers'
    // only when they answer; any other platform (offscreen, minimal, a frame
    // buffer) needs no server to reach.
    const QString platforms = qEnvironmentVariable("QT_QPA_PLATFORM");
    if (!platforms.isEmpty()) {
        for (const QString& entry : platforms.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            const QString platform = entry.section(QLatin1Char(':'), 0, 0).trimmed();
            if (platform == QLatin1String("xcb")) {
                if (xServerAnswers())
                    return true;
            } else if (platform.startsWith(QLatin1String("wayland"))) {
                if (waylandAnswers())
                    return true;
            } else if (!platform.isEmpty()) {
                return true;
            }
        }
        return false;
    }
    return waylandAnswers() || xServerAnswers();
}

bool ZlRefusedForNoDisplay(const char* line)
{
    if (ZlHasDisplay())
        return false;
    std::fputs(line, stderr);
    return true;
}

bool ZlWantsWidgets()
{
    const QString mode = mdlZLRegistry::QueryValueLM(mdlZLRegistry::ServicesKey, QStringLiteral("Run_Type"));
    if (mode == QLatin1String("NTService") || mode == QLatin1String("ZLService"))
        return false;
    return ZlHasDisplay();
}

void ZlRestrictFileModes() { ::umask(FileMaker::kUmask); }

namespace {

std::unique_ptr<QCoreApplication> makeApplication(int& argc, char** argv)
{
    if (ZlWantsWidgets())
        return std::make_unique<QApplication>(argc, argv);
    return std::make_unique<QCoreApplication>(argc, argv);
}

}  // namespace

std::unique_ptr<QCoreApplication> ZlMakeApplication(int& argc, char** argv, ZlEventDispatcher dispatcher)
{
    ZlRestrictFileModes();
    StartLines::KeepToolkitOff();
    // Qt reads the variable as the application makes its dispatcher; it is
    // taken back at once so the outside programs started later see the
    // environment as it was.
    const bool forUnix = dispatcher == ZlEventDispatcher::Unix && !qEnvironmentVariableIsSet("QT_NO_GLIB");
    if (forUnix)
        qputenv("QT_NO_GLIB", "1");
    auto app = makeApplication(argc, argv);
    if (forUnix)
        qunsetenv("QT_NO_GLIB");
    return app;
}
