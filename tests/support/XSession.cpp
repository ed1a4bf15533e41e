#include "support/XSession.h"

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

#include <iostream>

namespace {

const QString kXvfb = QStringLiteral("/usr/bin/Xvfb");
const QString kOpenbox = QStringLiteral("/usr/bin/openbox");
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
        while ((end = pending.indexOf('\n')) >= 0) {
            const QByteArray line = pending.left(end).trimmed();
            pending.remove(0, end + 1);
            if (found.isEmpty() && done(line)) {
                found = line;
                loop.quit();
            }
        }
    };
    const auto a = QObject::connect(&process, &QProcess::readyReadStandardOutput, &loop, look);
    const auto b = QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    look();
    if (found.isEmpty() && process.state() != QProcess::NotRunning)
        loop.exec();
    QObject::disconnect(a);
    QObject::disconnect(b);
    return found;
}

void Stop(QProcess& process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(5000))
        process.kill();
    process.waitForFinished(5000);
}

class ScreenshotDir : public ZlTest {
public:
    static QString For(const QString& program)
    {
        const QString dir = QDir::cleanPath(binDir() + QStringLiteral("/../screenshots/") + program) + QLatin1Char('/');
        QDir().mkpath(dir);
        return dir;
    }
};

}  // namespace

XSession::~XSession()
{
    Stop(wm_);
    Stop(xvfb_);
}

bool XSession::Available() { return QFileInfo::exists(kXvfb); }

bool XSession::InChild() { return !qEnvironmentVariableIsEmpty(kChildVariable); }

bool XSession::Start(QString& why)
{
    if (!QFileInfo::exists(kOpenbox)) {
        why = QStringLiteral("openbox is not installed (scripts/install-deps.sh installs it)");
        return false;
    }
    // Xvfb picks a free display itself and writes its number once it serves.
    xvfb_.setStandardErrorFile(QProcess::nullDevice());
    xvfb_.start(kXvfb, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                        QStringLiteral("0"), QStringLiteral("1280x800x24"), QStringLiteral("-nolisten"),
                        QStringLiteral("tcp")});
    const QByteArray number = AwaitLine(xvfb_, [](const QByteArray& line) { return !line.isEmpty(); }, 20000);
    if (number.isEmpty()) {
        why = QStringLiteral("Xvfb did not tell its display");
        return false;
    }
    display_ = QLatin1Char(':') + QString::fromLatin1(number);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display_);
    wm_.setProcessEnvironment(env);
    wm_.setStandardErrorFile(QProcess::nullDevice());
    // The start-up command runs once openbox manages the display.
    wm_.start(kOpenbox, {QStringLiteral("--startup"), QStringLiteral("echo ") + QString::fromLatin1(kWmReady)});
    if (AwaitLine(wm_, [](const QByteArray& line) { return line == kWmReady; }, 20000).isEmpty()) {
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
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QLatin1String(kChildVariable), QStringLiteral("1"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_also_run_disabled_tests"), QStringLiteral("--gtest_filter=") + filter});
    const bool ended = child.waitForStarted() && child.waitForFinished(ms);
    output = QString::fromLocal8Bit(child.readAll());
    if (!ended) {
        Stop(child);
        return -1;
    }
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
    EXPECT_EQ(x.RunChild(filter, output), 0) << output.toStdString();
    // gtest counts "1 test", "2 tests".
    const QString passed =
        count == 1 ? QStringLiteral("[  PASSED  ] 1 test.") : QStringLiteral("[  PASSED  ] %1 tests").arg(count);
    EXPECT_TRUE(output.contains(passed)) << output.toStdString();
    for (const QString& line : output.split(QLatin1Char('\n')))
        if (line.startsWith(QStringLiteral("screenshot ")))
            std::cout << line.toStdString() << std::endl;
}

QMargins FrameOf(const QWidget& window)
{
    const QRect frame = window.frameGeometry();
    const QRect client = window.geometry();
    return {client.left() - frame.left(), client.top() - frame.top(), frame.right() - client.right(),
            frame.bottom() - client.bottom()};
}

bool WaitForFrame(QWidget& window, int ms)
{
    if (!FrameOf(window).isNull())
        return true;
    QEventLoop loop;
    struct Watch : QObject {
        QWidget* window = nullptr;
        QEventLoop* loop = nullptr;
        bool eventFilter(QObject*, QEvent* event) override
        {
            if ((event->type() == QEvent::Move || event->type() == QEvent::Resize ||
                 event->type() == QEvent::Expose) &&
                !FrameOf(*window).isNull())
                loop->quit();
            return false;
        }
    } watch;
    watch.window = &window;
    watch.loop = &loop;
    window.installEventFilter(&watch);
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
    window.removeEventFilter(&watch);
    // The frame's measures are read afresh from the server.
    return !FrameOf(window).isNull();
}

QString SaveScreen(QWidget& shown, const QString& program, const QString& name)
{
    if (!QTest::qWaitForWindowExposed(&shown))
        return {};
    shown.repaint();
    QCoreApplication::processEvents();
    const QString file = ScreenshotDir::For(program) + name + QStringLiteral(".png");
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen || !screen->grabWindow(0).save(file))
        return {};
    return file;
}
