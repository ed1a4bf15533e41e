// The monitor's windows that centre themselves: with the board at the
// screen's corners and in its middle, the Settings window stands centred over
// the board by the size it shows at and the About box across the screen's
// middle, each whole on the screen. Shown without a modal loop.
#include "MonitorFixture.h"

#include "support/CentredWindows.h"

#include "monitor/about_form.h"
#include "monitor/frmSettings.h"

namespace {

class MonitorCentredWindows : public MonitorTest {};

TEST_F(MonitorCentredWindows, TheSettingsWindowAndTheAboutBoxStandWhereTheirLoadPutsThem)
{
    zlmonitor::status_monitor& monitor = Start();
    const QList<CentredWindow> windows = {
        // Its constructor runs its Load, as File > Settings makes it.
        {QStringLiteral("frmSettings"), Centring::OverOwner,
         [&monitor] { return static_cast<QWidget*>(new zlmonitor::frmSettings(monitor)); }},
        {QStringLiteral("about_form"), Centring::OnScreen,
         [&monitor] {
             auto* box = new zlmonitor::about_form(monitor);
             box->Load();
             return static_cast<QWidget*>(box);
         }},
    };
    EXPECT_EQ(ExpectCentredWherever(monitor, QStringLiteral("monitor"), windows).size(), windows.size());
}

}  // namespace
