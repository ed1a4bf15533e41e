// The main window's place from one start to the next, on both engines: the
// stored place comes back exactly while the window stays where it opened, a
// window held at its least size stores that size, and under a real window
// manager (Xvfb and openbox) the frame stands at the stored place with its
// title bar on the screen, the same at every start.
#include "AdminFixture.h"

#include "support/StoredPlace.h"
#include "support/XSession.h"

#include "shared/widgets/ZlTwips.h"

#include <QScreen>

#include <iostream>

namespace {

using namespace mdlZLAdmin;
using zladmin::MainWindow;
using zladmin::tadmin;

const QString kWindowKey = QStringLiteral("SOFTWARE\\Tessarin\\Zephlink\\Window");

class WindowPlace : public InstalledAdminFixture {
protected:
    // One start to the shown main window, framed where a window manager runs.
    tadmin* start()
    {
        if (runRoad() != -1 || !MainWindow()) {
            ADD_FAILURE() << "the road did not reach the main window";
            return nullptr;
        }
        if (XSession::InChild() && !WaitForFrame(*MainWindow()))
            ADD_FAILURE() << "no window manager framed the main window";
        return MainWindow();
    }
    // Closes the main window as the user does, which stores its place.
    void stop()
    {
        EXPECT_EQ(closeMainWindow(), 0);
        delete MainWindow();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        AdminDb.reset();
    }
};

TEST_P(WindowPlace, AnUnmovedWindowStoresItsPlaceAsReadAndItsLeastSizeAsItIs)
{
    using StoredPlace::Lossy;
    const QList<int> place = {Lossy(30, true), Lossy(45, false), Lossy(6900, true), Lossy(9600, false)};
    StoredPlace::Store(kWindowKey, place);
    ASSERT_NE(start(), nullptr);
    stop();
    EXPECT_EQ(StoredPlace::Read(kWindowKey), place);

    // Stored smaller than the resize rule holds: the rule's least size.
    StoredPlace::Store(kWindowKey, {place[0], place[1], 5000, 8000});
    ASSERT_NE(start(), nullptr);
    EXPECT_EQ(MainWindow()->TwipsWidth(), tadmin::kLeastWidth);
    EXPECT_EQ(MainWindow()->TwipsHeight(), tadmin::kLeastHeight);
    stop();
    EXPECT_EQ(StoredPlace::Read(kWindowKey),
              (QList<int>{place[0], place[1], tadmin::kLeastHeight, tadmin::kLeastWidth}));
}

TEST_P(WindowPlace, DISABLED_UnderAWindowManager)
{
    if (!XSession::InChild())
        GTEST_SKIP() << "runs in the X session of AdminWindowFrame";
    // A new user's first start, the hint about the tree on the way: the frame
    // in the top left corner, the title bar on the screen above the client.
    rawExec(QStringLiteral("DELETE FROM \"users\""));
    prompt->onWindow(QStringLiteral("frmRightClick"), [](QWidget& w) { w.close(); });
    tadmin* window = start();
    rawExec(QStringLiteral("INSERT INTO \"users\" (\"user\") VALUES ('someone')"));
    ASSERT_NE(window, nullptr);
    const QRect area = window->screen()->availableGeometry();
    const QRect frame = window->frameGeometry();
    EXPECT_EQ(frame.topLeft(), area.topLeft());
    EXPECT_GT(window->geometry().top(), frame.top());
    EXPECT_EQ(window->TwipsWidth(), tadmin::kLeastWidth);
    EXPECT_EQ(window->TwipsHeight(), tadmin::kLeastHeight);
    const QString shot = SaveScreen(*window, QStringLiteral("admin"),
                                    QStringLiteral("tadmin_framed_") + QLatin1String(pg() ? "pg" : "sqlite"));
    EXPECT_FALSE(shot.isEmpty());
    std::cout << "screenshot " << shot.toStdString() << std::endl;
    stop();
    const QList<int> first = StoredPlace::Read(kWindowKey);
    EXPECT_EQ(first, (QList<int>{0, 0, tadmin::kLeastHeight, tadmin::kLeastWidth}));

    // The next start stands where this one was, frame and all.
    window = start();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->frameGeometry(), frame);
    stop();
    EXPECT_EQ(StoredPlace::Read(kWindowKey), first);

    // Stored above the screen (not far enough to be centred) and past its
    // right edge: brought back onto it whole.
    StoredPlace::Store(kWindowKey, {-45, ZlTwips::FromPixels(area.right()) - 600, 7000, 9500});
    window = start();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(area.contains(window->frameGeometry()))
        << window->frameGeometry().x() << "," << window->frameGeometry().y();
    EXPECT_GT(window->geometry().top(), area.top());
    stop();
}

ZL_DB_ENGINES(WindowPlace);

// The frame is the window manager's: only a real one under a real X server
// shows where the title bar ends up.
TEST(AdminWindowFrame, TheTitleBarStandsOnTheScreenAtTheStoredPlace)
{
    if (!XSession::Available())
        GTEST_SKIP() << "no Xvfb binary (scripts/install-deps.sh installs xvfb and openbox)";
    XSession::ExpectChildrenPass(QStringLiteral("*WindowPlace.DISABLED_UnderAWindowManager*"), 2);
}

}  // namespace
