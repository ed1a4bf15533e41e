/*
 * Runs a private X display and window manager as child processes, reruns this test program on that
 * display, and measures and captures windows there. ExpectChildrenPass drives a whole session:
 * Start, then RunChild, then a check of the printed tally, with the destructor ending both
 * processes. Start must succeed before RunChild, since the child gets its DISPLAY from display_.
 * The frame and screenshot functions work on widgets of the calling process, so they belong in the
 * child run, where the xcb platform is in use.
 */
#include "support/FixtureModes.h"
#include "support/XSession.h"

#include "support/Wait.h"
#include "support/ZlTest.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEvent>
#include <QEventLoop>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#include <type_traits>

#include <iostream>

namespace {

const QString kXvfb = QStringLiteral("/usr/bin/Xvfb");
const QString kOpenbox = QStringLiteral("/usr/bin/openbox");
// RunChild sets this variable and InChild tests it; whatever non-empty value it has counts as a
// child run.
const char* const kChildVariable = "ZL_X_SESSION_CHILD";
const QByteArray kWmReady = "zl-wm-ready";

// Runs events until the process has written a line that done accepts, or
// has ended, or the deadline passed; the line, or "" when none came.
QByteArray AwaitLine(QProcess& process, const std::function<bool(const QByteArray&)>& done, int ms)
{
    QEventLoop loop;
    QByteArray found;
    QByteArray pending;
    const auto look = [&] {
        pending += process.readAllStandardOutput();
        int end;
        // Output may arrive in pieces: after "1" nothing is taken yet, and "2\n" then completes
        // the line "12". The unfinished tail waits in pending.
        while ((end = pending.indexOf('\n')) >= 0) {
            const QByteArray line = pending.left(end).trimmed();
            pending.remove(0, end + 1);
            // Only the first accepted line is kept; later ones are still drained from pending.
            if (found.isEmpty() && done(line)) {
                found = line;
                loop.quit();
            }
        }
    };
    const auto a = QObject::connect(&process, &QProcess::readyReadStandardOutput, &loop, look);
    const auto b = QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    // The line may have come before the signals were connected, so look once by hand. A quit()
    // before exec() has no effect, which is why found is tested before the loop is entered.
    look();
    if (found.isEmpty() && process.state() != QProcess::NotRunning)
        loop.exec();
    // The process outlives this call, while look refers to its local variables.
    QObject::disconnect(a);
    QObject::disconnect(b);
    return found;
}

// Asks the process to end and gives it five seconds before killing it; the last wait collects the
// killed process.
void Stop(QProcess& process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(5000))
        process.kill();
    process.waitForFinished(5000);
}

// Derives from ZlTest only to reach its protected binDir(); no object of it is made.
class ScreenshotDir : public ZlTest {
public:
    static QString For(const QString& program)
    {
        // With binDir() at /b/bin and program "demo" this gives /b/screenshots/demo/. cleanPath
        // drops a final slash, so it is added after the cleaning.
        const QString dir = QDir::cleanPath(binDir() + QStringLiteral("/../screenshots/") + program) + QLatin1Char('/');
        FixtureModes::Folder(dir);
        return dir;
    }
};

}  // namespace

XSession::~XSession()
{
    // The window manager is a client of the display, so it ends before its server does.
    Stop(wm_);
    Stop(xvfb_);
}

// Looks for Xvfb alone; a missing openbox is a failure of Start, with its reason.
bool XSession::Available() { return QFileInfo::exists(kXvfb); }

bool XSession::InChild() { return !qEnvironmentVariableIsEmpty(kChildVariable); }

// Sets why only on failure. A failure after Xvfb has started leaves it running until the
// destructor stops it.
bool XSession::Start(QString& why)
{
    if (!QFileInfo::exists(kOpenbox)) {
        why = QStringLiteral("openbox is not installed (scripts/install-deps.sh installs it)");
        return false;
    }
    // Xvfb picks a free display itself and writes its number once it serves.
    xvfb_.setStandardErrorFile(QProcess::nullDevice());
    // "-displayfd 1" sends the display number to standard output, the channel AwaitLine reads.
    xvfb_.start(kXvfb, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                        QStringLiteral("0"), QStringLiteral("1280x800x24"), QStringLiteral("-nolisten"),
                        QStringLiteral("tcp")});
    // The deadlines are for a loaded machine: each wait ends with its line.
    const QByteArray number = AwaitLine(xvfb_, [](const QByteArray& line) { return !line.isEmpty(); }, 60000);
    if (number.isEmpty()) {
        why = QStringLiteral("Xvfb did not tell its display");
        return false;
    }
    // The number "7" becomes the display name ":7".
    display_ = QLatin1Char(':') + QString::fromLatin1(number);
    // DISPLAY changes only in this copy for openbox; the calling process keeps its own.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display_);
    wm_.setProcessEnvironment(env);
    wm_.setStandardErrorFile(QProcess::nullDevice());
    // The start-up command runs once openbox manages the display.
    wm_.start(kOpenbox, {QStringLiteral("--startup"), QStringLiteral("echo ") + QString::fromLatin1(kWmReady)});
    if (AwaitLine(wm_, [](const QByteArray& line) { return line == kWmReady; }, 60000).isEmpty()) {
        why = QStringLiteral("openbox did not start on ") + display_;
        return false;
    }
    return true;
}

int XSession::RunChild(const QString& filter, QString& output, int ms)
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display_);
    // Must be set here: main puts "offscreen" into this process's environment when no platform is
    // given, and the child would inherit it and never open a window on the display.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QLatin1String(kChildVariable), QStringLiteral("1"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    // Running disabled tests too lets child tests carry the DISABLED_ prefix, which keeps them out
    // of an ordinary run.
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_also_run_disabled_tests"), QStringLiteral("--gtest_filter=") + filter});
    const bool ended = child.waitForStarted() && child.waitForFinished(ms);
    // Read before the time-out is handled, so a child that hangs still shows what it printed until
    // then.
    output = QString::fromLocal8Bit(child.readAll());
    if (!ended) {
        Stop(child);
        return -1;
    }
    // A crash has no exit code of its own and also gives -1.
    return child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1;
}

void XSession::ExpectChildrenPass(const QString& filter, int count)
{
    XSession x;
    QString why;
    if (!x.Start(why)) {
        ADD_FAILURE() << why.toStdString();
        return;
    }
    QString output;
    // Exit code 0 is not enough, as a filter that matches no test gives it too; the tally below
    // catches that.
    EXPECT_EQ(x.RunChild(filter, output), 0) << output.toStdString();
    // gtest counts "1 test", "2 tests".
    const QString passed =
        count == 1 ? QStringLiteral("[  PASSED  ] 1 test.") : QStringLiteral("[  PASSED  ] %1 tests").arg(count);
    EXPECT_TRUE(output.contains(passed)) << output.toStdString();
    for (const QString& line : output.split(QLatin1Char('\n')))
        if (line.startsWith(QStringLiteral("screenshot ")))
            std::cout << line.toStdString() << std::endl;
}

// QRect's right and bottom are inclusive on both rectangles, so the differences are exact. A frame
// at 0,0 of 102x121 around a client at 1,20 of 100x100 gives left 1, top 20, right 101 - 100 = 1,
// bottom 120 - 119 = 1.
QMargins FrameOf(const QWidget& window)
{
    const QRect frame = window.frameGeometry();
    const QRect client = window.geometry();
    return {client.left() - frame.left(), client.top() - frame.top(), frame.right() - client.right(),
            frame.bottom() - client.bottom()};
}

QRect ServerFrame(const QWidget& window)
{
    // Null on a platform other than X11. The windowHandle() test comes before winId(), which would
    // otherwise create a native window.
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !window.windowHandle() || !window.isVisible())
        return {};
    xcb_connection_t* c = x11->connection();
    const auto w = xcb_window_t(window.winId());
    // Each reply is the caller's to free.
    const auto reply = [](auto* r) {
        // A null reply is fine here, as unique_ptr then skips free.
        return std::unique_ptr<std::remove_pointer_t<decltype(r)>, decltype(&std::free)>(r, &std::free);
    };
    static const char kExtents[] = "_NET_FRAME_EXTENTS";
    // The length leaves out the closing NUL. The 1 asks for an existing atom only, so the answer
    // is XCB_ATOM_NONE if nobody has named it yet.
    const auto atom = reply(xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, sizeof kExtents - 1, kExtents), nullptr));
    if (!atom || atom->atom == XCB_ATOM_NONE)
        return {};
    // Left, right, top, bottom; set by the window manager once it frames.
    const auto extents =
        reply(xcb_get_property_reply(c, xcb_get_property(c, 0, w, atom->atom, XCB_ATOM_CARDINAL, 0, 4), nullptr));
    // An unset property comes back with format 0; a full one holds four 32-bit values, 16 bytes.
    if (!extents || extents->format != 32 || xcb_get_property_value_length(extents.get()) != 16)
        return {};
    const auto* e = static_cast<const quint32*>(xcb_get_property_value(extents.get()));
    const auto geometry = reply(xcb_get_geometry_reply(c, xcb_get_geometry(c, w), nullptr));
    if (!geometry)
        return {};
    // The geometry's own x and y are relative to the parent, which may be the window manager's
    // frame window, so the client's origin is translated to the root instead.
    const auto at =
        reply(xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, w, geometry->root, 0, 0), nullptr));
    if (!at)
        return {};
    // A client of 100x100 at 101,120 with extents 1, 1, 20, 1 gives a frame at 100,100 of 102x121.
    const int left = int(e[0]), right = int(e[1]), top = int(e[2]), bottom = int(e[3]);
    return QRect(at->dst_x - left, at->dst_y - top, geometry->width + left + right, geometry->height + top + bottom);
}

bool WaitForFrame(QWidget& window, int ms)
{
    // Looked at again and again until the deadline, events running between
    // the looks: Qt learns of the frame from the window manager's events,
    // which need not come with a move or resize the window is told of.
    return waitFor([&] { return !FrameOf(window).isNull(); }, ms);
}

QString SaveScreen(QWidget& shown, const QString& program, const QString& name)
{
    if (!QTest::qWaitForWindowExposed(&shown))
        return {};
    // Paints at once instead of at the next update, then lets pending events run before the screen
    // is read.
    shown.repaint();
    QCoreApplication::processEvents();
    const QString file = ScreenshotDir::For(program) + name + QStringLiteral(".png");
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen || !screen->grabWindow(0).save(file))
        return {};
    return file;
}
