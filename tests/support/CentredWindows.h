// The table walk of the windows that centre themselves (their Load or their
// opener centres them): the owner stands in turn at the screen's top left
// corner, at its bottom right corner and in its middle; each window is made
// there, shown offscreen without a modal loop, and must stand where its rule
// puts it by the size it shows at (within a few pixels), whole on the screen. The middle place's screenshot goes to <build>/screenshots/<program>/.
#pragma once

#include <QList>
#include <QRect>
#include <QString>

#include <functional>

class QWidget;

enum class Centring {
    // mdlZLCommon::center_on_form: the centres meet.
    OverOwner,
    // mdlZLCommon::CenterForm: across the middle of the screen, the top at
    // half of 95 % of its height less half the window's height.
    OnScreen,
    // Qt's own place for a window of its own: the middle of the screen.
    ScreenMiddle,
};

struct CentredWindow {
    QString name;  // the window's form name, also the screenshot's name
    Centring rule;
    // Makes the window and runs what places it (its Load, or its opener's
    // steps up to its show), not yet shown; nullptr fails.
    std::function<QWidget*()> open;
    // The window it is centred over, when not the walk's owner.
    std::function<QWidget*()> over = {};
    // Ends the window; by default it is hidden and deleted.
    std::function<void(QWidget*)> close = {};
};

// Where a window of this frame size stands by its rule, over owner's frame
// on a screen of that geometry and available area: whole on the area.
QRect CentredPlace(Centring rule, const QSize& frame, const QRect& owner, const QRect& screen,
                   const QRect& available);

// Walks the table with owner (shown; it is moved, keeping its size) at each
// place; one failure per window that stands elsewhere or off the screen.
// Returns the names walked.
QStringList ExpectCentredWherever(QWidget& owner, const QString& program, const QList<CentredWindow>& windows);
