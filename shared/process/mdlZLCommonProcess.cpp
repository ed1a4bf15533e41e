#include "shared/process/mdlZLCommonProcess.h"

#include "shared/process/ProcessContext.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <climits>
#include <cmath>

namespace mdlZLCommon {

namespace {

void processPending()
{
    if (QCoreApplication::instance())
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

}  // namespace

void Pause(double seconds)
{
    processPending();
    if (ctx().pauseHook) {
        ctx().pauseHook(seconds);
    } else {
        // Halves to even, as the original's conversion of the milliseconds.
        WaitMs(static_cast<qint64>(std::nearbyint(seconds * 1000.0)));
    }
    processPending();
}

void WaitMs(qint64 ms)
{
    if (ms <= 0) {
        processPending();
        return;
    }
    if (!QCoreApplication::instance()) {
        // No event loop to serve: a plain sleep is all a wait can be.
        QThread::msleep(static_cast<unsigned long>(ms));
        return;
    }
    // A loop of its own with a deadline of its own: the original shared one
    // named timer between all waits of a program, so a short wait begun in an
    // event handler cut a long outer wait short (or stretched it). Here an
    // outer wait whose deadline passes while an inner one runs ends as soon
    // as the inner one returns; an early exit of the loop (an application
    // quit) does not shorten the wait either.
    QDeadlineTimer deadline(ms, Qt::PreciseTimer);
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    while (!deadline.hasExpired()) {
        const qint64 left = deadline.remainingTime();
        if (left <= 0)
            break;
        timer.start(static_cast<int>(qMin<qint64>(left, 24LL * 3600 * 1000)));
        loop.exec(QEventLoop::AllEvents);
    }
    timer.stop();
}

}  // namespace mdlZLCommon

// ---------------------------------------------------------------------------

#include "shared/log/ErrorGuard.h"
#include "shared/forms/WindowMessages.h"
#include "shared/db/mdlDatabase.h"

#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QWidget>

#include <csignal>
#include <unistd.h>

namespace mdlZLCommon {

namespace {
qint32 sequence = 0;
constexpr int kTwipsPerPixel = 15;
}  // namespace

BoundedRun RunBounded(const QString& program, const QStringList& arguments, double limitSeconds,
                      const std::function<void(QProcess&)>& waitStep, const std::function<bool()>& stopWanted)
{
    BoundedRun run;
    if (stopWanted && stopWanted()) {
        run.outcome = BoundedRun::Stopped;
        return run;
    }
    QProcess proc;
    proc.setStandardInputFile(QProcess::nullDevice());
    proc.setStandardOutputFile(QProcess::nullDevice());
    proc.setStandardErrorFile(QProcess::nullDevice());
    // A group of its own: a child ended at the limit takes what it started
    // with it.
    proc.setChildProcessModifier([] { ::setpgid(0, 0); });
    proc.start(program, arguments);
    if (!proc.waitForStarted(10000)) {
        run.outcome = BoundedRun::NotStarted;
        run.startError = proc.errorString();
        return run;
    }
    run.pid = proc.processId();
    const QDeadlineTimer limit(qint64(limitSeconds * 1000));
    bool stopped = false;
    do {
        waitStep(proc);
        // A stop met while the child works ends the wait now: the program
        // leaves through its orderly stop, which must not wait for a child
        // that may run for minutes, nor leave it running behind it.
        stopped = stopWanted && proc.state() != QProcess::NotRunning && stopWanted();
    } while (proc.state() != QProcess::NotRunning && !limit.hasExpired() && !stopped);
    if (proc.state() != QProcess::NotRunning) {
        if (run.pid > 0)
            ::kill(-pid_t(run.pid), SIGKILL);
        proc.kill();
        proc.waitForFinished(2000);
        run.outcome = stopped ? BoundedRun::Stopped : BoundedRun::TimedOut;
    }
    return run;
}

void WaitForChildEnd(QProcess& proc, qint64 ms)
{
    if (proc.state() == QProcess::NotRunning)
        return;
    const int stepMs = int(std::clamp<qint64>(ms, 0, INT_MAX));
    if (!QCoreApplication::instance()) {
        proc.waitForFinished(stepMs);
        return;
    }
    // A loop of its own that the child's end wakes at once; the tick bounds
    // the step, so that the caller looks at its limit and its stop often.
    QEventLoop loop;
    QTimer tick;
    tick.setSingleShot(true);
    QObject::connect(&tick, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(&proc, &QProcess::finished, &loop, &QEventLoop::quit);
    tick.start(stepMs);
    loop.exec(QEventLoop::AllEvents);
}

qint64 ShellAndWait(const QString& program, const QStringList& arguments, int windowStyle, double timeLimitSeconds)
{
    // No shell and no command line: the program and each argument travel
    // apart, so nothing in an argument can start anything else. Window
    // styles mean nothing to a Linux child; every child runs "hidden".
    // The original waited without a limit; a hung filter would have stopped
    // the program for good.
    Q_UNUSED(windowStyle);
    const BoundedRun run = RunBounded(program, arguments, timeLimitSeconds, [](QProcess&) { Pause(0.5); });
    if (run.outcome == BoundedRun::NotStarted) {
        Pause(0.5);
        return 0;
    }
    return run.pid;
}

void CloseDbMonitor()
{
    WindowMessages::SendMessage(QStringLiteral("ZL DB Monitor"), WindowMessages::WM_CLOSE, 0);
}

void CloseRestartProgram()
{
    WindowMessages::SendMessage(QStringLiteral("ZL Restart"), WindowMessages::WM_CLOSE, 0);
}

void CenterForm(QWidget* window)
{
    if (!window)
        return;
    const QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->geometry() : QRect(0, 0, 1024, 768);
    const qint64 screenH = qint64(area.height()) * kTwipsPerPixel;
    const qint64 screenW = qint64(area.width()) * kTwipsPerPixel;
    const qint64 h = qint64(window->frameGeometry().height()) * kTwipsPerPixel;
    const qint64 w = qint64(window->frameGeometry().width()) * kTwipsPerPixel;
    const qint64 top = qint64(std::nearbyint(double(screenH) * 0.95)) / 2 - h / 2;
    const qint64 left = screenW / 2 - w / 2;
    window->move(int(left / kTwipsPerPixel), int(top / kTwipsPerPixel));
}

void center_on_form(QWidget* window, QWidget* owner)
{
    ctx().ErrorCount = 0;
    ctx().ErrorStage = 0;
    Guarded("center_on_form", [&] {
        if (!window || !owner)
            throw ZlError(91, QStringLiteral("Object variable or With block variable not set"));
        const QRect o = owner->frameGeometry();
        const int centreTop = o.top() + o.height() / 2;
        const int centreLeft = o.left() + o.width() / 2;
        int top = centreTop - window->frameGeometry().height() / 2;
        int left = centreLeft - window->frameGeometry().width() / 2;
        window->move(qMax(0, left), qMax(0, top));
    });
}

qint32 NextSequence()
{
    ++sequence;
    if (sequence > 2000000000)
        sequence = 1;
    return sequence;
}

void SetSequenceForTest(qint32 value) { sequence = value; }

QString UniqueName()
{
    return ctx().ModuleName + mdlDatabase::NowCorrected().toString(QStringLiteral("yyyyMMddHHmmss")) +
           QString::number(NextSequence());
}

QString ProgramFolder()
{
    if (!ctx().Prog_Dir.isEmpty())
        return ctx().Prog_Dir.endsWith(QLatin1Char('/')) ? ctx().Prog_Dir : ctx().Prog_Dir + QLatin1Char('/');
    return QCoreApplication::applicationDirPath() + QLatin1Char('/');
}

QString DefaultHomeFolder() { return QStringLiteral("/var/lib/zephlink"); }

QString HomeFolder()
{
    const QString home = qEnvironmentVariable("ZEPHLINK_HOME");
    return QDir::cleanPath(QDir(home.isEmpty() ? DefaultHomeFolder() : home).absolutePath());
}

void ExportHomeFolder() { qputenv("ZEPHLINK_HOME", QFile::encodeName(HomeFolder())); }

void KeepLocalZone()
{
    // An empty TZ means UTC to the C library: only an absent one is named.
    if (!qEnvironmentVariableIsSet("TZ"))
        qputenv("TZ", ":/etc/localtime");
}

void WinsockCleanup() {}

}  // namespace mdlZLCommon
