#include "shared/widgets/ZlWindowPlace.h"

#include "shared/widgets/ZlTwips.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace ZlWindowPlace {

namespace {

// The frame of the last window a window manager framed: the best guess for
// a window about to be shown, as one program's windows get one decoration.
QMargins g_lastFrame;

QMargins MarginsOf(const QWidget& window)
{
    const QRect frame = window.frameGeometry();
    const QRect client = window.geometry();
    return {client.left() - frame.left(), client.top() - frame.top(), frame.right() - client.right(),
            frame.bottom() - client.bottom()};
}

// Qt measures the frame once and keeps the figure: taken while the window
// manager is still framing the window it can be nonsense for a while (a
// negative side, a frame smaller than its client).
bool Plausible(const QMargins& m)
{
    const auto side = [](int v) { return v >= 0 && v <= 100; };
    return side(m.left()) && side(m.top()) && side(m.right()) && side(m.bottom());
}

bool Framed(const QWidget& window)
{
    const QMargins m = MarginsOf(window);
    return !m.isNull() && Plausible(m);
}

QRect AvailableArea(const QWidget& window, const QRect& frame)
{
    QScreen* screen = QGuiApplication::screenAt(frame.center());
    if (!screen)
        screen = window.screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : frame;
}

int OntoAxis(int start, int length, int areaStart, int areaLength)
{
    if (length >= areaLength)
        return areaStart;
    return std::clamp(start, areaStart, areaStart + areaLength - length);
}

// Qt takes a move before the window exists as the frame's place and, once
// the frame is known, as the frame's again; a window made but not framed yet
// takes it as its client area's, which the frame then stands above.
void MoveFrame(QWidget& window, const QPoint& frameTopLeft, const QMargins& margins)
{
    if (window.testAttribute(Qt::WA_WState_Created) && !Framed(window))
        window.move(frameTopLeft + QPoint(margins.left(), margins.top()));
    else
        window.move(frameTopLeft);
}

// Puts a placed window right once it is shown and once a window manager has
// framed it: the frame brought onto the screen with its real size, and, for
// a place given with the frame's size, the client area made to fit it. It
// stays with its window and is armed again by every place.
class FrameWatch : public QObject {
public:
    explicit FrameWatch(QWidget& window) : QObject(&window), window_(window)
    {
        setObjectName(QStringLiteral("zlFrameWatch"));
        window.installEventFilter(this);
    }

    void Arm(const QSize& frameSize)
    {
        frameSize_ = frameSize;
        settled_ = false;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != &window_ || busy_ || settled_)
            return false;
        switch (event->type()) {
        case QEvent::Show:
        case QEvent::Move:
        case QEvent::Resize:
            if (window_.isVisible() && !(window_.windowState() & (Qt::WindowMinimized | Qt::WindowMaximized |
                                                                   Qt::WindowFullScreen)))
                Settle();
            break;
        default:
            break;
        }
        return false;
    }

private:
    void Settle()
    {
        const bool framed = Framed(window_);
        // Under X the frame comes from the window manager after the show;
        // until it does, neither the frame nor a move would be right.
        if (!framed && QGuiApplication::platformName().startsWith(QLatin1String("xcb")))
            return;
        busy_ = true;
        const QMargins margins = framed ? MarginsOf(window_) : FrameMargins(window_);
        if (framed) {
            g_lastFrame = margins;
            if (frameSize_.isValid()) {
                const QSize client = frameSize_.shrunkBy(margins).expandedTo(QSize(1, 1));
                if (client != window_.size())
                    window_.resize(client);
            }
        }
        const QRect frame = Frame(window_);
        const QRect onScreen = OnScreen(frame, AvailableArea(window_, frame));
        if (onScreen != frame)
            MoveFrame(window_, onScreen.topLeft(), margins);
        busy_ = false;
        settled_ = true;
    }

    QWidget& window_;
    QSize frameSize_;  // invalid: the place gave the client's size
    bool busy_ = false;
    bool settled_ = false;
};

void Watch(QWidget& window, const QSize& frameSize)
{
    auto* watch = window.findChild<FrameWatch*>(QStringLiteral("zlFrameWatch"), Qt::FindDirectChildrenOnly);
    if (!watch)
        watch = new FrameWatch(window);  // owned by the window
    watch->Arm(frameSize);
}

void PlaceWith(QWidget& window, const QRect& frame, const QMargins& margins, const QSize& frameSize)
{
    const QRect onScreen = OnScreen(frame, AvailableArea(window, frame));
    window.resize(frame.size().shrunkBy(margins).expandedTo(QSize(1, 1)));
    MoveFrame(window, onScreen.topLeft(), margins);
    Watch(window, frameSize);
}

}  // namespace

QRect OnScreen(const QRect& frame, const QRect& area)
{
    const QRect inside = frame & area;
    const bool titleOff = frame.top() < area.top() || frame.top() > area.bottom();
    const bool mostOff = inside.width() * 2 < frame.width() || inside.height() * 2 < frame.height();
    if (!titleOff && !mostOff)
        return frame;
    QRect moved = frame;
    moved.moveLeft(OntoAxis(frame.left(), frame.width(), area.left(), area.width()));
    moved.moveTop(OntoAxis(frame.top(), frame.height(), area.top(), area.height()));
    return moved;
}

QMargins FrameMargins(const QWidget& window) { return Framed(window) ? MarginsOf(window) : g_lastFrame; }

QRect Frame(const QWidget& window)
{
    const QMargins margins = FrameMargins(window);
    // Before the window exists its position is the frame's already.
    if (!window.testAttribute(Qt::WA_WState_Created))
        return QRect(window.pos(), window.size().grownBy(margins));
    return window.geometry().marginsAdded(margins);
}

void Place(QWidget& window, const QPoint& frameTopLeft, const QSize& clientSize)
{
    const QMargins margins = FrameMargins(window);
    PlaceWith(window, QRect(frameTopLeft, clientSize.grownBy(margins)), margins, QSize());
}

void PlaceFrame(QWidget& window, const QRect& frame)
{
    PlaceWith(window, frame, FrameMargins(window), frame.size());
}

void ResizeFrame(QWidget& window, const QSize& frameSize)
{
    // No move: while a window is being shown Qt knows neither its frame nor
    // where the window manager put it, and a move then would place the
    // client area instead of the frame.
    window.resize(frameSize.shrunkBy(FrameMargins(window)).expandedTo(QSize(1, 1)));
    Watch(window, frameSize);
}

}  // namespace ZlWindowPlace

QRect ZlTwipsPlace::Read(double left, double top, double width, double height)
{
    left_ = qRound(left);
    top_ = qRound(top);
    width_ = qRound(width);
    height_ = qRound(height);
    pixels_ = ZlTwips::Rect(left, top, width, height);
    read_ = true;
    return pixels_;
}

qint32 ZlTwipsPlace::Left(int pixels) const
{
    return read_ && pixels == pixels_.left() ? left_ : ZlTwips::FromPixels(pixels);
}

qint32 ZlTwipsPlace::Top(int pixels) const
{
    return read_ && pixels == pixels_.top() ? top_ : ZlTwips::FromPixelsY(pixels);
}

qint32 ZlTwipsPlace::Width(int pixels, qint32 minimum) const
{
    if (read_ && pixels == pixels_.width() && width_ >= minimum)
        return width_;
    const qint32 twips = ZlTwips::FromPixels(pixels);
    return pixels == ZlTwips::ToPixels(minimum) ? minimum : twips;
}

qint32 ZlTwipsPlace::Height(int pixels, qint32 minimum) const
{
    if (read_ && pixels == pixels_.height() && height_ >= minimum)
        return height_;
    const qint32 twips = ZlTwips::FromPixelsY(pixels);
    return pixels == ZlTwips::ToPixelsY(minimum) ? minimum : twips;
}
