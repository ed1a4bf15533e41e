/*
 * Checks window placement by computing the expected rectangle separately from the code that places
 * the window, then comparing the two. ExpectCentredWherever shows the owner, moves it to each spot
 * from OwnerPlaces, and there opens, shows, measures and closes each window of the table. The size
 * used is the one measured after showing, so CentredPlace judges position only. Most failures are
 * recorded without stopping the walk; an owner that never shows ends it with an empty list.
 */
#include "support/CentredWindows.h"

#include "support/FixtureModes.h"
#include "support/StoredPlace.h"
#include "support/TwipsPlaces.h"
#include "support/Wait.h"
#include "support/ZlTest.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QScreen>
#include <QTest>
#include <QWidget>

#include <cmath>

namespace {

// Derives from ZlTest so that the static For can call binDir(); no object of it is made here.
class ScreenshotFolder : public ZlTest {
public:
    static QString For(const QString& program)
    {
        const QString dir = binDir() + QStringLiteral("/../screenshots/") + program + QLatin1Char('/');
        FixtureModes::Folder(dir);
        return dir;
    }
};

struct OwnerPlace {
    const char* what;
    QPoint frameTopLeft;
};

QList<OwnerPlace> OwnerPlaces(const QSize& ownerFrame, const QRect& area)
{
    QRect middle(QPoint(), ownerFrame);
    middle.moveCenter(area.center());
    // QRect's right and bottom edges are inclusive, hence the - 1: in an area of 800 x 600 at 0,0
    // a 300 x 200 frame goes to 500,400 and its last pixel is 799,599.
    return {
        {"owner at the top left corner", area.topLeft()},
        {"owner at the bottom right corner",
         area.bottomRight() - QPoint(ownerFrame.width() - 1, ownerFrame.height() - 1)},
        {"owner in the middle", middle.topLeft()},
    };
}

// The frame as it stands once shown: a window manager (or the offscreen
// platform) may give it its frame only as it maps.
QRect ShownFrame(QWidget& window)
{
    if (!QTest::qWaitForWindowExposed(&window))
        ADD_FAILURE() << window.objectName().toStdString() << " never showed";
    QCoreApplication::processEvents();
    return window.frameGeometry();
}

}  // namespace

QRect CentredPlace(Centring rule, const QSize& frame, const QRect& owner, const QRect& screen, const QRect& available)
{
    QPoint topLeft;
    switch (rule) {
    case Centring::OverOwner:
        topLeft = QPoint(qMax(0, owner.left() + owner.width() / 2 - frame.width() / 2),
                         qMax(0, owner.top() + owner.height() / 2 - frame.height() / 2));
        break;
    case Centring::OnScreen:
        // Worked example: height 600 gives 570, half is 285, and a frame 200 high has its top at
        // 185.
        topLeft = QPoint(screen.left() + screen.width() / 2 - frame.width() / 2,
                         screen.top() + int(std::lround(screen.height() * 0.95)) / 2 - frame.height() / 2);
        break;
    case Centring::ScreenMiddle:
        // Halves the difference, where the other rules halve each size: 800 less 301 gives 249,
        // not 250.
        topLeft = QPoint(available.left() + (available.width() - frame.width()) / 2,
                         available.top() + (available.height() - frame.height()) / 2);
        break;
    }
    // Whole on the screen: back from the right and bottom edges, never left
    // of or above it.
    const int left = qMax(available.left(), qMin(topLeft.x(), available.right() + 1 - frame.width()));
    // The outer qMax decides when the frame is too large: 700 high on an area of 0 to 599 gives
    // -100 from the bottom edge, then 0, so the title bar stays visible.
    const int top = qMax(available.top(), qMin(topLeft.y(), available.bottom() + 1 - frame.height()));
    return QRect(QPoint(left, top), frame);
}

QStringList ExpectCentredWherever(QWidget& owner, const QString& program, const QList<CentredWindow>& windows)
{
    QStringList walked;
    if (!owner.isVisible()) {
        owner.show();
        if (!QTest::qWaitForWindowExposed(&owner)) {
            ADD_FAILURE() << "the owner never showed";
            return walked;
        }
    }
    const QRect screen = owner.screen()->geometry();
    const QRect area = owner.screen()->availableGeometry();
    for (const OwnerPlace& at : OwnerPlaces(owner.frameGeometry().size(), area)) {
        owner.move(at.frameTopLeft);
        // A move may take effect late. If it never does, the expected place still follows from
        // where the owner really stands.
        if (!waitFor([&] { return owner.frameGeometry().topLeft() == at.frameTopLeft; }, 5000))
            ADD_FAILURE() << at.what << ": the owner stands at " << PlaceText(owner.frameGeometry());
        // Must match the text in OwnerPlaces, or no screenshot is saved and the returned list
        // stays empty.
        const bool middle = QLatin1String(at.what) == QLatin1String("owner in the middle");
        for (const CentredWindow& c : windows) {
            SCOPED_TRACE(c.name.toStdString() + ", " + at.what);
            QWidget* window = c.open();
            if (!window) {
                ADD_FAILURE() << "no window";
                continue;
            }
            QWidget* over = c.over ? c.over() : &owner;
            window->show();
            const QRect frame = ShownFrame(*window);
            const QRect expected = CentredPlace(c.rule, frame.size(), over->frameGeometry(), screen, area);
            const std::string measures =
                "shown " + PlaceText(frame) + ", expected " + PlaceText(expected) + ", over " +
                PlaceText(over->frameGeometry());
            // The offsets across and down are added: 2 and 2 pass, 3 and 2 fail.
            EXPECT_LE((frame.topLeft() - expected.topLeft()).manhattanLength(), 4) << measures;
            // Whole on the screen, title bar and buttons; one larger than the
            // screen from its top left corner.
            if (frame.width() <= area.width() && frame.height() <= area.height())
                EXPECT_TRUE(area.contains(frame)) << measures;
            else
                EXPECT_TRUE(area.contains(frame.topLeft())) << measures;
            if (middle) {
                const QString file = ScreenshotFolder::For(program) + c.name + QStringLiteral("_centred.png");
                EXPECT_TRUE(window->grab().save(file)) << file.toStdString();
                walked << c.name;
            }
            if (c.close) {
                c.close(window);
            } else {
                window->hide();
                delete window;
            }
            // Deferred deletions normally wait for an event loop, so a window closed through
            // deleteLater would otherwise live on into the next one's turn.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
    return walked;
}
