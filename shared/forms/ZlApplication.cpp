#include "shared/forms/ZlApplication.h"

#include "shared/db/PgEnvironment.h"
#include "shared/files/FileMaker.h"
#include "shared/files/SystemFiles.h"
#include "shared/process/ProgramStart.h"
#include "shared/process/StartLines.h"
#include "shared/registry/mdlZLRegistry.h"

#include <QApplication>
#include <QLibraryInfo>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <xcb/xcb.h>

namespace {

enum class Answer { Answered, None, Silent };

// Runs probe on a thread of its own and waits for it up to the bound. A
// probe still waiting then is left to end when its peer lets it: all it
// holds is its thread and one connection, and xcb has no way to break off a
// connect once started.
Answer answerWithin(std::function<bool()> probe)
{
    struct Outcome {
        std::mutex mutex;
        std::condition_variable done;
        bool ended = false;
        bool answered = false;
    };
    auto outcome = std::make_shared<Outcome>();
    std::thread([outcome, probe = std::move(probe)] {
        const bool answered = probe();
        const std::lock_guard<std::mutex> guard(outcome->mutex);
        outcome->ended = true;
        outcome->answered = answered;
        outcome->done.notify_all();
    }).detach();
    std::unique_lock<std::mutex> lock(outcome->mutex);
    if (!outcome->done.wait_for(lock, std::chrono::milliseconds(kZlDisplayBoundMs), [&] { return outcome->ended; }))
        return Answer::Silent;
    return outcome->answered ? Answer::Answered : Answer::None;
}

// An X server answers at display: the connection is made and its setup
// accepted (the server's access control included), and it answers a
// request, as Qt's own start makes them. Qt then connects to a server that
// has just shown it answers.
bool xServerAnswers(const QByteArray& display)
{
    xcb_connection_t* c = xcb_connect(display.constData(), nullptr);
    bool answered = c != nullptr && xcb_connection_has_error(c) == 0;
    if (answered) {
        xcb_get_input_focus_reply_t* focus = xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr);
        answered = focus != nullptr;
        std::free(focus);
    }
    if (c != nullptr)
        xcb_disconnect(c);
    return answered;
}

// A Wayland compositor answers at socketPath: the connection is made and
// the compositor answers the protocol's first round trip (wl_display.sync,
// whose callback it must send), as Qt's start waits for one. The socket's
// own waits end at the bound too, so the probe ends by itself.
bool waylandAnswers(const QByteArray& socketPath)
{
    sockaddr_un address {};  // by-path: socket: the compositor's own socket, reached by its name
    if (socketPath.size() >= qsizetype(sizeof address.sun_path))
        return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, socketPath.constData(), size_t(socketPath.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const timeval bound {kZlDisplayBoundMs / 1000, (kZlDisplayBoundMs % 1000) * 1000};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &bound, sizeof bound);  // a full backlog holds connect
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof bound);
    // Object 1 (the display), request 0 (sync), 12 bytes, the callback's new id 2.
    const quint32 sync[3] = {1, 12u << 16, 2};
    bool answered = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
                    ::send(fd, sync, sizeof sync, MSG_NOSIGNAL) == ssize_t(sizeof sync);
    // Any event's header is an answer: the callback's, or an error's.
    char header[8];
    size_t got = 0;
    while (answered && got < sizeof header) {
        const ssize_t n = ::recv(fd, header + got, sizeof header - got, 0);
        if (n < 0 && errno == EINTR)
            continue;
        answered = n > 0;
        got += n > 0 ? size_t(n) : 0;
    }
    ::close(fd);
    return answered;
}

// The socket WAYLAND_DISPLAY names: an absolute name, or one in
// XDG_RUNTIME_DIR; empty when there is none.
QByteArray waylandSocket()
{
    const QByteArray name = qgetenv("WAYLAND_DISPLAY");
    if (name.isEmpty() || name.startsWith('/'))
        return name;
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    return runtime.isEmpty() ? QByteArray() : runtime + '/' + name;
}

// The toolkit's Wayland platform is there to load: its plugin
// (libqwayland-egl.so, libqwayland-generic.so) in the "platforms" folder
// of a library path, the installed one (the caller's plugin paths were
// dropped at the start: ZlStartProcess). Without it the toolkit passes a
// Wayland display over for X, and with no X aborts the program.
bool waylandPlatformInstalled()
{
    QStringList folders;
    // Asked before the application exists: Qt computes the paths afresh
    // as the application starts.
    for (const QString& library : QCoreApplication::libraryPaths())
        folders << library + QStringLiteral("/platforms");
    for (const QString& folder : folders) {
        for (const QString& name : SystemFiles::EntryNames(folder))
            if (name.startsWith(QLatin1String("libqwayland")) && name.endsWith(QLatin1String(".so")))
                return true;
    }
    return false;
}

// The display that last answered the check ("DISPLAY=:0").
QString& answeredSetting()
{
    static QString setting;
    return setting;
}

// A setting as a line names it: one line, its control characters shown
// as "?", whatever the environment held.
QString shownSetting(const QString& setting)
{
    QString shown = setting;
    for (QChar& c : shown) {
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            c = QLatin1Char('?');
    }
    return shown;
}

// The first display named and not taken, said once: found.Why.
void notTaken(ZlDisplay& found, const QString& why)
{
    if (found.Why.isEmpty())
        found.Why = why;
}

// One display server asked: true when it answers; one that has not
// answered within the bound is named in found.Silent, and every one named
// and not taken in found.Why.
bool answers(const char* variable, ZlDisplay& found)
{
    const QByteArray display = qgetenv(variable);
    if (display.isEmpty())
        return false;
    const bool x = std::strcmp(variable, "DISPLAY") == 0;
    const QByteArray socketPath = x ? display : waylandSocket();
    if (socketPath.isEmpty())
        return false;
    const QString setting = shownSetting(QLatin1String(variable) + QLatin1Char('=') + QString::fromLocal8Bit(display));
    // A compositor that answers is no display the toolkit can show on
    // without its Wayland platform: it is not asked.
    if (!x && !waylandPlatformInstalled()) {
        notTaken(found, setting + QStringLiteral(" is a Wayland display, and the toolkit's Wayland platform is not "
                                                 "installed (qt6-wayland)"));
        return false;
    }
    const Answer answer = answerWithin([x, socketPath] { return x ? xServerAnswers(socketPath) : waylandAnswers(socketPath); });
    if (answer == Answer::Silent && found.Silent.isEmpty())
        found.Silent = setting;
    if (answer == Answer::Silent)
        notTaken(found, QStringLiteral("no answer from %1 within %2 s").arg(setting).arg(kZlDisplayBoundMs / 1000));
    if (answer == Answer::None)
        notTaken(found, QStringLiteral("no answer from %1").arg(setting));
    if (answer == Answer::Answered)
        answeredSetting() = setting;
    return answer == Answer::Answered;
}

// Set in the environment of a program started again in its place because
// the toolkit's own connection did not answer: "<process id>:<the display
// it named>", for its line.
constexpr char kSilentMark[] = "ZEPHLINK_SILENT_DISPLAY";

// The mark taken out of the environment once, first thing, so that the
// programs this one starts never see it. Only the start again in place
// (the same process, its id unchanged by the exec) reads it: one handed
// down by whatever started the program is no finding of its own, and is
// dropped. What it names is shown as one line.
const QString& silentMark()
{
    static const QString mark = [] {
        const QString value = qEnvironmentVariable(kSilentMark);
        qunsetenv(kSilentMark);
        const QString own = QString::number(::getpid()) + QLatin1Char(':');
        return value.startsWith(own) ? shownSetting(value.mid(own.size())) : QString();
    }();
    return mark;
}

// The toolkit's own start on the display that answered the check, held to
// the same bound: armed just before the program makes its QApplication,
// passed once the application has started (its platform connected and
// set up). The state is never freed: a watch still waiting at the end of
// the program must not meet it destroyed.
struct ToolkitBound {
    std::mutex mutex;
    std::condition_variable done;
    bool started = false;
};

ToolkitBound& toolkitBound()
{
    static ToolkitBound* bound = new ToolkitBound;
    return *bound;
}

void armToolkitBound(std::function<void()> onSilent)
{
    std::thread([onSilent = std::move(onSilent)] {
        ToolkitBound& bound = toolkitBound();
        std::unique_lock<std::mutex> lock(bound.mutex);
        if (!bound.done.wait_for(lock, std::chrono::milliseconds(kZlDisplayBoundMs), [&] { return bound.started; }))
            onSilent();
    }).detach();
}

// Every QCoreApplication calls it at the end of its start: by then a
// QApplication has connected to its display and set its screens up.
void toolkitStarted()
{
    ToolkitBound& bound = toolkitBound();
    const std::lock_guard<std::mutex> guard(bound.mutex);
    bound.started = true;
    bound.done.notify_all();
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(toolkitStarted)

namespace {

// The toolkit did not connect within the bound: the program is started
// again in its place without the display (DISPLAY and WAYLAND_DISPLAY left
// out), so it runs as with none, its line naming the display. Everything
// the start needs is made here, before the application: the watch fires
// while the main thread may hold any lock.
void armRunAgainWithout(int argc, char** argv)
{
    struct Again {
        std::vector<std::string> strings;
        std::vector<char*> argv;
        std::vector<char*> envp;
    };
    auto* again = new Again;  // kept for the start, or for good
    for (int i = 0; i < argc; ++i)
        again->strings.emplace_back(argv[i]);
    const size_t args = again->strings.size();
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry(*e);
        if (entry.rfind("DISPLAY=", 0) != 0 && entry.rfind("WAYLAND_DISPLAY=", 0) != 0)
            again->strings.push_back(entry);
    }
    again->strings.push_back(std::string(kSilentMark) + '=' + std::to_string(::getpid()) + ':' +
                             answeredSetting().toLocal8Bit().toStdString());
    for (size_t i = 0; i < again->strings.size(); ++i)
        (i < args ? again->argv : again->envp).push_back(again->strings[i].data());
    again->argv.push_back(nullptr);
    again->envp.push_back(nullptr);
    armToolkitBound([again] {
        ProgramStart::RunAgain(again->argv.data(), again->envp.data());
        std::fprintf(stderr, "No answer from the display within %d s, and the start without it failed: %s\n",
                     kZlDisplayBoundMs / 1000, std::strerror(errno));
        ::_exit(1);
    });
}

}  // namespace

ZlDisplay ZlFindDisplay()
{
    ZlDisplay found;
    // Started again without the display its first start could not reach.
    if (!silentMark().isEmpty()) {
        found.Silent = silentMark();
        notTaken(found, QStringLiteral("no answer from %1 within %2 s").arg(found.Silent).arg(kZlDisplayBoundMs / 1000));
        return found;
    }
    // A platform named: each of the list Qt would try, the display servers'
    // only when they answer; any other platform (offscreen, minimal, a frame
    // buffer) needs no server to reach.
    const QString platforms = qEnvironmentVariable("QT_QPA_PLATFORM");
    if (!platforms.isEmpty()) {
        for (const QString& entry : platforms.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            const QString platform = entry.section(QLatin1Char(':'), 0, 0).trimmed();
            if (platform == QLatin1String("xcb")) {
                found.Answers = answers("DISPLAY", found);
            } else if (platform.startsWith(QLatin1String("wayland"))) {
                found.Answers = answers("WAYLAND_DISPLAY", found);
            } else if (!platform.isEmpty()) {
                found.Answers = true;
            }
            if (found.Answers) {
                found.Why.clear();
                return found;
            }
        }
        return found;
    }
    found.Answers = answers("WAYLAND_DISPLAY", found) || answers("DISPLAY", found);
    if (found.Answers)
        found.Why.clear();
    return found;
}

QString ZlWithoutWindowLine(const ZlDisplay& found)
{
    if (found.Why.isEmpty())
        return QString();
    return found.Why.left(1).toUpper() + found.Why.mid(1) + QStringLiteral(" - running without a window");
}

bool ZlHasDisplay()
{
    const ZlDisplay found = ZlFindDisplay();
    if (const QString line = ZlWithoutWindowLine(found); !line.isEmpty())
        std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, line.toLocal8Bit().constData());
    return found.Answers;
}

namespace {

// The program's "no display" line, naming the display that was named and
// not taken after its own words (which ask for one to be set).
std::string noDisplayLine(const char* line, const QString& why)
{
    std::string text(line);
    if (why.isEmpty())
        return text;
    while (!text.empty() && text.back() == '\n')
        text.pop_back();
    return text + ": " + why.toLocal8Bit().toStdString() + '\n';
}

}  // namespace

bool ZlRefusedForNoDisplay(const char* line)
{
    const ZlDisplay found = ZlFindDisplay();
    if (found.Answers) {
        // Made now: the watch fires while the main thread may hold any lock.
        const auto* text = new std::string(noDisplayLine(
            line, QStringLiteral("no answer from %1 within %2 s").arg(answeredSetting()).arg(kZlDisplayBoundMs / 1000)));
        armToolkitBound([text] {
            std::fputs(text->c_str(), stderr);
            ::_exit(1);
        });
        return false;
    }
    std::fputs(noDisplayLine(line, found.Why).c_str(), stderr);
    return true;
}

std::unique_ptr<QCoreApplication> ZlMakeWindowApplication(int& argc, char** argv)
{
    armRunAgainWithout(argc, argv);
    return std::make_unique<QApplication>(argc, argv);
}

bool ZlWantsWidgets()
{
    const QString mode = mdlZLRegistry::QueryValueLM(mdlZLRegistry::ServicesKey, QStringLiteral("Run_Type"));
    if (mode == QLatin1String("NTService") || mode == QLatin1String("ZLService"))
        return false;
    return ZlHasDisplay();
}

void ZlStartProcess()
{
    ::umask(FileMaker::kUmask);
    PgEnvironment::Drop();
    // Before the display check reads the toolkit's plugin paths, and before
    // anything reads HOME.
    ProgramStart::TakeFromCaller();
}

namespace {

std::unique_ptr<QCoreApplication> makeApplication(int& argc, char** argv)
{
    if (ZlWantsWidgets())
        return ZlMakeWindowApplication(argc, argv);
    return std::make_unique<QCoreApplication>(argc, argv);
}

}  // namespace

std::unique_ptr<QCoreApplication> ZlMakeApplication(int& argc, char** argv, ZlEventDispatcher dispatcher)
{
    ZlStartProcess();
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
