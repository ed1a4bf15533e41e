// The alert hand-off: entries of an earlier run are never overwritten, the
// sender as stored, StartCommand started as one program path without
// arguments at most once a minute, nothing started while the hand-over
// runs, a machine file that refuses the write told on stderr, the gate, and
// the warning popup.
#include "MonitorFixture.h"

#include "monitor/frmWarningPopup.h"
#include "support/FixtureModes.h"

#include <QFile>

namespace {

using namespace ZLMonitor_Module;

class AlertHandOffTest : public MonitorTest {
protected:
    static Registry* Machine() { return Registry::ForRoot(HKEY_LOCAL_MACHINE); }
    static void PutEntry(const QString& name, const QString& message)
    {
        InputHandOver::WriteTransferEntry(name, "ops", "earlier", message);
    }
};

TEST_F(AlertHandOffTest, EntriesOfAnEarlierRunAreKeptAndTheNextFreeNameIsUsed)
{
    SetUserText("QCP_Sender", "night desk");
    get_reg_values();
    alert_stalled = true;
    AlertsTo("ops");
    PutEntry("Alert1", "old one");
    PutEntry("Alert2", "old two");
    SendAlert("first");
    SendAlert("second");
    const auto e = Entries();
    EXPECT_EQ(e.value("Alert1"), "old one");
    EXPECT_EQ(e.value("Alert2"), "old two");
    EXPECT_EQ(e.value("Alert3"), "first");
    EXPECT_EQ(e.value("Alert4"), "second");
    RegValue from, ready;
    Machine()->QueryValue(InputHandOver::MessagesKey + "\\Alert3", "From", &from);
    Machine()->QueryValue(InputHandOver::MessagesKey + "\\Alert3", "Ready", &ready);
    EXPECT_EQ(from.text, "night desk");
    EXPECT_EQ(ready.dword, 1u);
    // The count wraps from 32000 to 1 and still skips what waits.
    alert_number = 31999;
    SendAlert("wrapped");
    SendAlert("after the wrap");
    EXPECT_EQ(Entries().value("Alert32000"), "wrapped");
    EXPECT_EQ(Entries().value("Alert5"), "after the wrap");
    alert_sender.clear();
    SendAlert("plain");
    RegValue plain;
    Machine()->QueryValue(InputHandOver::MessagesKey + "\\Alert6", "From", &plain);
    EXPECT_EQ(plain.text, "ZL_Monitor");
}

TEST_F(AlertHandOffTest, StartCommandRunsAsOneProgramAtMostOnceAMinute)
{
    alert_error = true;
    AlertsTo("ops");
    MakeRecorder();
    SendAlert("one");
    SendAlert("two");
    SendAlert("three");
    ASSERT_TRUE(waitFor([&] { return Starts().size() == 1; }));
    EXPECT_EQ(Starts(), QStringList{"0"});  // started without arguments
    clockMs += 61000;
    SendAlert("four");
    ASSERT_TRUE(waitFor([&] { return Starts().size() == 2; }));
    EXPECT_EQ(Entries().size(), 4);

    Machine()->SetValue(InputHandOver::TransferKey, RegValue::Dword("Running", 1));
    clockMs += 61000;
    SendAlert("five");
    // Running: nothing is started (the wait ends early if something is).
    waitFor([&] { return Starts().size() != 2; }, 300);
    EXPECT_EQ(Starts().size(), 2);
}

// The command runs with the monitor's rights: one its group may change
// starts nothing.
TEST_F(AlertHandOffTest, AStartCommandItsGroupMayChangeStartsNothing)
{
    alert_error = true;
    AlertsTo("ops");
    const QString script = MakeRecorder();
    QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                                      QFile::WriteGroup | QFile::ExeGroup);
    SendAlert("one");
    // The wait ends early if anything is started.
    waitFor([&] { return !Starts().isEmpty(); }, 500);
    EXPECT_TRUE(Starts().isEmpty());
}

TEST_F(AlertHandOffTest, ARefusedWriteIsToldOnStandardError)
{
    alert_failed = true;
    AlertsTo("ops");
    // The store's lock file cannot be opened: every write is refused.
    FixtureModes::Folder(Registry::MachineFile() + ".lock");
    SendAlert("lost");
    ASSERT_EQ(notices.size(), 1);
    EXPECT_TRUE(notices[0].contains("Alert1")) << notices[0].toStdString();
    EXPECT_TRUE(Entries().isEmpty());
}

TEST_F(AlertHandOffTest, GateRecipientAndPopup)
{
    Start();
    popup_warnings = -1;
    SendAlert("nothing on");  // every switch off: neither entry nor popup
    EXPECT_EQ(zlmonitor::frmWarningPopup::Current(), nullptr);
    alert_start_stop = true;
    SendAlert("ZL Monitor Started");  // no recipient, no popup for the start
    EXPECT_EQ(zlmonitor::frmWarningPopup::Current(), nullptr);
    EXPECT_TRUE(Entries().isEmpty());
    SendAlert("ZL Connector2 module has stalled");
    SendAlert("ZL Connector3 module has stalled");
    zlmonitor::frmWarningPopup* popup = zlmonitor::frmWarningPopup::Current();
    ASSERT_TRUE(popup);
    EXPECT_EQ(popup->txtWarning->text(), "ZL Connector3 module has stalled");
    EXPECT_TRUE(popup->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(popup->frameGeometry().topLeft(), QPoint(0, 0));
    EXPECT_TRUE(popup->isVisible());
    Screenshot(*popup, "frmWarningPopup");
    popup->btnOk->click();
    waitFor([] { return zlmonitor::frmWarningPopup::Current() == nullptr; }, 2000);
    EXPECT_EQ(zlmonitor::frmWarningPopup::Current(), nullptr);
}

}  // namespace
