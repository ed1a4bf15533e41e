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
#include "shared/process/ProgramStart.h"
#include "shared/db/mdlDatabase.h"

#include <QGuiApplication>
#include <QEvent>
#include <QLayout>
#include <QPointer>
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
    proc.setProcessEnvironment(ProgramStart::ChildEnvironment());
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
    // Known to the process's end for as long as it is waited for: a closing
    // in the wait below (its events run) ends the child's group with it.
    struct Waited {
        qint64 group;
        explicit Waited(qint64 g) : group(g) { ctx().BoundedChildGroups << group; }
        ~Waited() { ctx().BoundedChildGroups.removeOne(group); }
    } waited(run.pid);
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

namespace {

// The frame a window will show with, as a size. Until a window is first
// shown Qt holds a size it never shows at (640 by 480 for a window of its
// own, 100 by 30 for an owned one): one not yet shown is laid out first, as
// showing it lays it out (polished, its layout brought up to date, sized to
// its hint unless its size was set), so a place reckoned now is still right
// when it shows. The frame a window manager draws is known once a window has
// shown; until then an owned window is taken to get its owner's frame, and
// a frameless one none.
QSize ShownFrameSize(QWidget& window, const QWidget* owner)
{
    if (!window.isVisible()) {
        window.ensurePolished();
        if (QLayout* layout = window.layout()) {
            layout->invalidate();
            layout->activate();
        }
        if (!window.testAttribute(Qt::WA_Resized)) {
            window.adjustSize();
            // Showing sizes the window to its hint again, as it does for any
            // window whose size was never set: its Load may still add to it.
            window.setAttribute(Qt::WA_Resized, false);
        }
    }
    const auto frameOf = [](const QWidget& w) {
        const QRect outer = w.frameGeometry(), inner = w.geometry();
        return QMargins(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                        outer.bottom() - inner.bottom());
    };
    QMargins frame = frameOf(window);
    if (frame.isNull() && !(window.windowFlags() & Qt::FramelessWindowHint) && owner && owner->window()->isVisible())
        frame = frameOf(*owner->window());
    return window.size().grownBy(frame);
}

// A centred window kept whole on the available area of the screen its centre
// falls on: one that would reach past the right or the bottom edge moves back
// onto it, and none starts left of or above it, so its title bar and its
// buttons stay on the screen (centred over an owner near the screen's bottom
// right corner, a dialog taller than its owner reached past the edge).
QPoint KeptOnScreen(const QPoint& topLeft, const QSize& frame, const QWidget& window)
{
    const QPoint centre = QRect(topLeft, frame).center();
    const QScreen* screen = QGuiApplication::screenAt(centre);
    if (!screen)
        screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return topLeft;
    const QRect area = screen->availableGeometry();
    const int left = qMax(area.left(), qMin(topLeft.x(), area.right() + 1 - frame.width()));
    const int top = qMax(area.top(), qMin(topLeft.y(), area.bottom() + 1 - frame.height()));
    return QPoint(left, top);
}

// Places a window once more as it shows, by the size it shows at: its Load
// may fill or hide controls after it was centred, and showing sizes a window
// whose size was never set to its hint again. A window moved since it was
// centred keeps the place it was moved to. The show event comes before the
// window appears, so it appears at the new place.
class PlaceAgainOnShow : public QObject {
public:
    PlaceAgainOnShow(QWidget& window, std::function<QPoint()> place)
        : QObject(&window), window_(window), place_(std::move(place))
    {
        setObjectName(QStringLiteral("PlaceAgainOnShow"));
        window.installEventFilter(this);
    }
    void Place()
    {
        placed_ = place_();
        window_.move(placed_);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == &window_ && event->type() == QEvent::Show) {
            window_.removeEventFilter(this);
            if (window_.pos() == placed_)
                Place();
            deleteLater();
        }
        return false;
    }

private:
    QWidget& window_;
    std::function<QPoint()> place_;
    QPoint placed_;
};

// Places window now and, when it is not shown yet, again as it shows. A
// later centring replaces an earlier one still waiting for the show.
void PlaceByShownSize(QWidget& window, std::function<QPoint()> place)
{
    delete window.findChild<PlaceAgainOnShow*>(QStringLiteral("PlaceAgainOnShow"), Qt::FindDirectChildrenOnly);
    if (window.isVisible()) {
        window.move(place());
        return;
    }
    (new PlaceAgainOnShow(window, std::move(place)))->Place();  // owned by the window
}

}  // namespace

void CenterForm(QWidget* window)
{
    if (!window)
        return;
    PlaceByShownSize(*window, [window] {
        const QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
        const QRect area = screen ? screen->geometry() : QRect(0, 0, 1024, 768);
        const QSize size = ShownFrameSize(*window, nullptr);
        const qint64 screenH = qint64(area.height()) * kTwipsPerPixel;
        const qint64 screenW = qint64(area.width()) * kTwipsPerPixel;
        const qint64 h = qint64(size.height()) * kTwipsPerPixel;
        const qint64 w = qint64(size.width()) * kTwipsPerPixel;
        const qint64 top = qint64(std::nearbyint(double(screenH) * 0.95)) / 2 - h / 2;
        const qint64 left = screenW / 2 - w / 2;
        return KeptOnScreen(QPoint(area.left() + int(left / kTwipsPerPixel), area.top() + int(top / kTwipsPerPixel)),
                            size, *window);
    });
}

void center_on_form(QWidget* window, QWidget* owner)
{
    ctx().ErrorCount = 0;
    ctx().ErrorStage = 0;
    Guarded("center_on_form", [&] {
        if (!window || !owner)
            throw ZlError(91, QStringLiteral("Object variable or With block variable not set"));
        QPointer<QWidget> over(owner);
        PlaceByShownSize(*window, [window, over] {
            // An owner gone before the window shows leaves it where it was put.
            if (!over)
                return window->pos();
            const QRect o = over->frameGeometry();
            const QSize size = ShownFrameSize(*window, over);
            const int centreTop = o.top() + o.height() / 2;
            const int centreLeft = o.left() + o.width() / 2;
            return KeptOnScreen(QPoint(centreLeft - size.width() / 2, centreTop - size.height() / 2), size, *window);
        });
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
