// The send window's stored place, on both engines: an unmoved window stores
// the place it read, a window held at its least size stores that size, and
// under a real window manager (Xvfb and openbox) the frame stands at the
// stored place with its title bar on the screen.
#include "client/ClientFixture.h"

#include "support/StoredPlace.h"
#include "support/XSession.h"

#include "shared/widgets/ZlTwips.h"

#include <QScreen>

#include <iostream>

namespace {

const QString kWindowKey = kClientKey + QStringLiteral("\\Window");

class SendWindowPlace : public ClientFixture {
protected:
    void SetUp() override
    {
        ClientFixture::SetUp();
        if (HasFatalFailure())
            return;
        installClient();
        createDatabase();
    }

    zlc::send_form* start()
    {
        if (runRoad() != -1 || !QCNet::SendForm) {
            ADD_FAILURE() << "the road did not reach the send window";
            return nullptr;
        }
        if (XSession::InChild() && !WaitForFrame(*QCNet::SendForm))
            ADD_FAILURE() << "no window manager framed the send window";
        return QCNet::SendForm;
    }
};

TEST_P(SendWindowPlace, AnUnmovedWindowStoresItsPlaceAsReadAndItsLeastSizeAsItIs)
{
    using StoredPlace::Lossy;
    const QList<int> place = {Lossy(30, true), Lossy(45, false), Lossy(5800, true), Lossy(7000, false)};
    StoredPlace::Store(kWindowKey, place);
    ASSERT_NE(start(), nullptr);
    QCNet::SaveSettings();
    EXPECT_EQ(StoredPlace::Read(kWindowKey), place);

    // Nothing stored: the corner and the layout's least size, stored as such.
    delete QCNet::SendForm;
    StoredPlace::Store(kWindowKey, {0, 0, 0, 0});
    QCNet::Settings = ClientSettings{};
    ASSERT_NE(start(), nullptr);
    QCNet::SaveSettings();
    EXPECT_EQ(StoredPlace::Read(kWindowKey),
              (QList<int>{0, 0, zlc::send_form::kMinHeight, zlc::send_form::kMinWidth}));
}

TEST_P(SendWindowPlace, DISABLED_UnderAWindowManager)
{
    if (!XSession::InChild())
        GTEST_SKIP() << "runs in the X session of SendWindowFrame";
    zlc::send_form* send = start();
    ASSERT_NE(send, nullptr);
    const QRect area = send->screen()->availableGeometry();
    const QRect frame = send->frameGeometry();
    EXPECT_EQ(frame.topLeft(), area.topLeft());
    EXPECT_GT(send->geometry().top(), frame.top());
    const QString shot = SaveScreen(*send, QStringLiteral("zlc"),
                                    QStringLiteral("send_form_framed_") + QLatin1String(pg() ? "pg" : "sqlite"));
    EXPECT_FALSE(shot.isEmpty());
    std::cout << "screenshot " << shot.toStdString() << std::endl;
    QCNet::SaveSettings();
    const QList<int> stored = StoredPlace::Read(kWindowKey);
    EXPECT_EQ(stored, (QList<int>{0, 0, zlc::send_form::kMinHeight, zlc::send_form::kMinWidth}));

    // Placed again from what it stored, as the next start does: unmoved.
    QCNet::Settings.Top = stored[0];
    QCNet::Settings.Left = stored[1];
    QCNet::Settings.Height = stored[2];
    QCNet::Settings.Width = stored[3];
    QCNet::PlaceSendWindow(*send);
    QCoreApplication::processEvents();
    EXPECT_EQ(send->frameGeometry(), frame);

    // Stored above the screen and past its right edge: back onto it whole.
    QCNet::Settings.Top = -45;
    QCNet::Settings.Left = ZlTwips::FromPixels(area.right()) - 300;
    QCNet::PlaceSendWindow(*send);
    EXPECT_TRUE(waitFor([&] { return area.contains(send->frameGeometry()); }, 5000))
        << send->frameGeometry().x() << "," << send->frameGeometry().y();
}

ZL_DB_ENGINES(SendWindowPlace);

// The frame is the window manager's: only a real one under a real X server
// shows where the title bar ends up.
TEST(SendWindowFrame, TheTitleBarStandsOnTheScreenAtTheStoredPlace)
{
    if (!XSession::Available())
        GTEST_SKIP() << "no Xvfb binary (scripts/install-deps.sh installs xvfb and openbox)";
    XSession::ExpectChildrenPass(QStringLiteral("*SendWindowPlace.DISABLED_UnderAWindowManager*"), 2);
}

}  // namespace
