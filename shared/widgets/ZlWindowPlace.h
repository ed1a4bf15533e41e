// Where the desktop programs' main windows stand. A place is given for the window's frame (title
// bar and borders included), as the programs stored it, and is brought back onto the screen's
// available area when its title bar or most of it would lie off it. A window manager tells the
// frame only once the window is shown: until then the frame of the last framed window stands in,
// and the first framing puts the place right. ZlTwipsPlace turns a stored place in twips into
// pixels and back exactly, and never reads a size below the window's minimum. Nothing fails.
#pragma once

#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

namespace ZlWindowPlace {

// frame moved so that its top edge (the title bar) and at least half of its
// width and height lie inside area; otherwise as given. A frame moved is put
// wholly inside area, at area's top left edge where it is the larger.
QRect OnScreen(const QRect& frame, const QRect& area);

// The window's frame around its client area: its own once a window manager
// has framed it, else the last one seen on a framed window of this program.
QMargins FrameMargins(const QWidget& window);

// Where the frame stands as far as it is known: the client area and
// FrameMargins around it.
QRect Frame(const QWidget& window);

// The frame's top left at frameTopLeft, the client area clientSize.
void Place(QWidget& window, const QPoint& frameTopLeft, const QSize& clientSize);
// The frame at frame, its size included.
void PlaceFrame(QWidget& window, const QRect& frame);
// The frame made frameSize where it stands.
void ResizeFrame(QWidget& window, const QSize& frameSize);

}  // namespace ZlWindowPlace

// One stored place in twips and the pixels it gave: a measure read back in
// those pixels gives the stored twips again, so a window that has not moved
// or changed size stores what it read.
class ZlTwipsPlace {
public:
    // The pixels of the stored twips; remembered.
    QRect Read(double left, double top, double width, double height);
    qint32 Left(int pixels) const;
    qint32 Top(int pixels) const;
    // A window held at its minimum (in twips) reads that minimum, not the
    // few twips less that a pixel's rounding gives.
    qint32 Width(int pixels, qint32 minimum = 0) const;
    qint32 Height(int pixels, qint32 minimum = 0) const;

private:
    QRect pixels_;
    qint32 left_ = 0, top_ = 0, width_ = 0, height_ = 0;
    bool read_ = false;
};
