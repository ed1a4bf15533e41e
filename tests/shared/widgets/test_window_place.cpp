// Where a main window stands: a place whose title bar or most of which lies
// off the screen comes back onto it, a place is the frame's, and a stored
// place in twips reads back exactly while the window stays where it was put,
// never below the least size the window holds.
#include "FontTest.h"

#include "shared/widgets/ZlTwips.h"
#include "shared/widgets/ZlWindowPlace.h"

#include <QApplication>
#include <QScreen>
#include <QTest>
#include <QWidget>

namespace {

class WindowPlace : public FontTest {};

TEST_F(WindowPlace, APlaceOffTheAvailableAreaComesBackOntoIt)
{
    const QRect area(0, 30, 1280, 770);  // a panel of 30 pixels along the top
    struct Case {
        const char* what;
        QRect frame;
        QPoint expected;
    };
    const Case cases[] = {
        {"inside", {100, 100, 600, 400}, {100, 100}},
        {"half of it past the left edge, title bar in", {-250, 100, 600, 400}, {-250, 100}},
        {"title bar under the panel", {100, 20, 600, 400}, {100, 30}},
        {"title bar above the screen", {0, -20, 600, 400}, {0, 30}},
        {"mostly past the right edge", {1000, 100, 600, 400}, {680, 100}},
        {"mostly below the bottom", {100, 700, 600, 400}, {100, 400}},
        {"title bar below the bottom", {100, 820, 600, 400}, {100, 400}},
        {"far up and left", {-3000, -3000, 600, 400}, {0, 30}},
        {"larger than the area", {-50, -50, 1400, 900}, {0, 30}},
    };
    for (const Case& c : cases) {
        const QRect moved = ZlWindowPlace::OnScreen(c.frame, area);
        EXPECT_EQ(moved.topLeft(), c.expected) << c.what;
        EXPECT_EQ(moved.size(), c.frame.size()) << c.what;
    }
}

TEST_F(WindowPlace, AWindowIsPlacedByItsFrameAndKeptOnTheScreen)
{
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    QWidget window;
    ZlWindowPlace::Place(window, area.topLeft() + QPoint(40, 50), QSize(300, 200));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(window.frameGeometry().topLeft(), area.topLeft() + QPoint(40, 50));
    EXPECT_EQ(window.size(), QSize(300, 200));

    // Placed while shown: above the screen it comes down onto it.
    ZlWindowPlace::PlaceFrame(window, QRect(area.left() + 10, area.top() - 60, 320, 240));
    EXPECT_EQ(window.frameGeometry(), QRect(area.left() + 10, area.top(), 320, 240));
}

// The round trip that stored 6596 for a window held at 6600 twips: a place
// read back in the pixels it gave is the stored place, whatever the font.
TEST_F(WindowPlace, AStoredPlaceReadsBackExactlyAndNeverUnderTheLeast)
{
    for (const int points : {7, 9, 11, 14}) {
        UseFont(points);
        for (int twips = 6500; twips < 6700; ++twips) {
            ZlTwipsPlace place;
            const QRect pixels = place.Read(twips + 17, twips - 3, twips, twips + 5);
            ASSERT_EQ(place.Left(pixels.left()), twips + 17) << points;
            ASSERT_EQ(place.Top(pixels.top()), twips - 3) << points;
            ASSERT_EQ(place.Width(pixels.width()), twips) << points;
            ASSERT_EQ(place.Height(pixels.height()), twips + 5) << points;
            // Held at its least size, a window reads that size.
            ASSERT_GE(ZlTwipsPlace().Width(ZlTwips::ToPixels(twips), twips), twips) << points;
            ASSERT_GE(ZlTwipsPlace().Height(ZlTwips::ToPixelsY(twips), twips), twips) << points;
        }
        // Moved or resized, the pixels are converted as they are.
        ZlTwipsPlace place;
        const QRect pixels = place.Read(1000, 1000, 7000, 7000);
        EXPECT_EQ(place.Left(pixels.left() + 10), ZlTwips::FromPixels(pixels.left() + 10)) << points;
        EXPECT_EQ(place.Height(pixels.height() - 10), ZlTwips::FromPixelsY(pixels.height() - 10)) << points;
    }
}

}  // namespace
