// The monitor's windows offscreen: the board's fixed sizes and its default,
// cascaded and stored layouts, minimize and restore, exit while minimized,
// labels and View items, the settings window through the prompt (recipients
// as the hand-over publishes them, minutes clamped, Close, Apply's rebind
// and its refusal of a bad port), the focus at activation, the about box,
// the tips; screenshots of each main window.
#include "imaging/picture/stdPicEx2.h"
#include "support/ports/TestPorts.h"
#include "MonitorFixture.h"

#include "monitor/about_form.h"
#include "monitor/frmSettings.h"
#include "shared/widgets/ZlComboBox.h"
#include "shared/widgets/ZlList.h"
#include "shared/widgets/ZlTwips.h"

#include <QApplication>
#include <QCheckBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

namespace {

using namespace ZLMonitor_Module;
using namespace zlmonitor;

class Windows : public MonitorTest {
protected:
    // Twips come and go through whole pixels: 15 twips of slack.
    static void Near(int actual, int expected, const char* what)
    {
        EXPECT_LE(std::abs(actual - expected), 15) << what << ": " << actual << " vs " << expected;
    }
    ModuleLogWindow* Window(const char* form) { return board->logWindow(LogWindowIndex(form)); }
    static void PutState(const QString& sub, bool visible, int top, int left)
    {
        Registry* u = Registry::ForRoot(HKEY_CURRENT_USER);
        const QString key = MonitorKey + "\\Windows\\" + sub;
        u->CreateKey(key);
        u->SetValue(key, RegValue::Sz("Visible", visible ? "True" : "False"));
        u->SetValue(key, RegValue::Dword("Top", quint32(top)));
        u->SetValue(key, RegValue::Dword("Left", quint32(left)));
        u->SetValue(key, RegValue::Dword("Height", 2400));
        u->SetValue(key, RegValue::Dword("Width", 5000));
    }
};

TEST_F(Windows, FirstStartCascadesTheDefaultWindows)
{
    Start();
    Near(TopOf(*board), 1, "board top");
    Near(LeftOf(*board), 1200, "board left");
    Near(WidthOf(*board), 2700, "narrow width");
    QCoreApplication::processEvents();
    Near(ZlTwips::FromPixelsY(board->centralWidget()->height()), 4560, "client height");
    const char* order[] = {"frmZephlink_monitor", "scheduler_monitor", "rizedavi_monitor", "roverid_monitor",
                           "dazazuzaz_monitor",   "vedezo_monitor",    "zovera_monitor",   "gui_monitor",
                           "Dialer1_monitor"};
    for (int i = 0; i < 9; ++i) {
        ModuleLogWindow* w = Window(order[i]);
        ASSERT_TRUE(w && w->isVisible()) << order[i];
        Near(LeftOf(*w), 3902 + 300 * i, order[i]);
        Near(TopOf(*w), 1 + 340 * i, order[i]);
        Near(HeightOf(*w), 2610, order[i]);
        EXPECT_TRUE(w->windowFlags() & Qt::Tool) << order[i];
    }
    EXPECT_FALSE(Window("other_monitor"));
    EXPECT_TRUE(board->action("view_dialer1")->isChecked());
    EXPECT_FALSE(board->action("view_dialer2")->isChecked());
    EXPECT_FALSE(board->action("view_other")->isChecked());
    EXPECT_TRUE(AlertTexts().isEmpty());  // start alerts off
    // Every box is read-only, gs_bad included: typing would stop a count.
    for (const char* b : {"gs_bad", "zl_good", "pending", "d16_bad"}) {
        QTest::keyClicks(board->box(b), "word");
        EXPECT_EQ(Box(b), "0") << b;
    }
    Feed("ZLConnector1", "running");
    Feed("ZLConnector1", "general", "SUCCESSFUL - 1 to ops");
    Screenshot(*board, "status_monitor");
    Screenshot(*Window("Dialer1_monitor"), "Dialer1_monitor");

    // Dragging snaps back; maximizing gives the wide view in the normal state.
    board->resize(500, 500);
    Near(WidthOf(*board), 2700, "after a drag");
    board->showMaximized();
    QCoreApplication::processEvents();
    EXPECT_FALSE(board->isMaximized());
    EXPECT_TRUE(all_dialers_shown);
    Near(WidthOf(*board), 7600, "wide width");
    EXPECT_TRUE(board->hide_dialers->isVisible());
    EXPECT_FALSE(board->show_all_dialers->isVisible());
    Screenshot(*board, "status_monitor_wide");
    board->hide_dialers->click();
    Near(WidthOf(*board), 2700, "narrow again");
}

// Activated, the board gives the keyboard to the one Connectors button shown,
// so a key widens or narrows it without a click.
TEST_F(Windows, ActivationFocusesTheVisibleConnectorsButton)
{
    Start();
    const auto activate = [](QWidget& w) {
        w.activateWindow();
        return waitFor([&] { return w.isActiveWindow(); }, 5000);
    };
    ASSERT_TRUE(activate(*board));
    EXPECT_TRUE(waitFor([&] { return QApplication::focusWidget() == board->show_all_dialers; }, 5000))
        << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "none");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    EXPECT_TRUE(all_dialers_shown);
    Near(WidthOf(*board), 7600, "widened by the key");
    // Away and back: now the Hide button is the one shown and focused.
    ModuleLogWindow* log = Window("Dialer1_monitor");
    ASSERT_TRUE(log);
    ASSERT_TRUE(activate(*log));
    ASSERT_TRUE(activate(*board));
    EXPECT_TRUE(waitFor([&] { return QApplication::focusWidget() == board->hide_dialers; }, 5000));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    EXPECT_FALSE(all_dialers_shown);
    Near(WidthOf(*board), 2700, "narrowed by the key");
}

TEST_F(Windows, StoredLayoutAppliesWithinItsLimits)
{
    struct Case {
        int top, left;
        bool stored;
    };
    for (const Case c : {Case{-50, -200, true}, Case{-51, 0, false}, Case{0, -201, false}}) {
        ResetMonitorVariables();
        SetUserText("Save_Settings", "True");
        Registry* u = Registry::ForRoot(HKEY_CURRENT_USER);
        u->CreateKey(MonitorKey + "\\Windows\\Status");
        u->SetValue(MonitorKey + "\\Windows\\Status", RegValue::Dword("Top", quint32(c.top)));
        u->SetValue(MonitorKey + "\\Windows\\Status", RegValue::Dword("Left", quint32(c.left)));
        PutState("Scheduler", true, 3000, 6000);
        PutState("Connector5", true, 4500, 9000);
        PutState("Zephlink", false, 0, 0);
        Start();
        ModuleLogWindow* sched = Window("scheduler_monitor");
        ASSERT_TRUE(sched);
        if (c.stored) {
            Near(TopOf(*sched), 3000, "stored top");
            Near(LeftOf(*sched), 6000, "stored left");
            Near(WidthOf(*sched), 5000, "stored width");
            ASSERT_TRUE(Window("Dialer5_monitor"));
            EXPECT_TRUE(board->action("view_dialer5")->isChecked());
            EXPECT_FALSE(Window("frmZephlink_monitor"));
            EXPECT_FALSE(board->action("view_zephlink")->isChecked());
            EXPECT_FALSE(Window("Dialer1_monitor"));
        } else {
            EXPECT_TRUE(Window("frmZephlink_monitor"));
            EXPECT_FALSE(Window("Dialer5_monitor"));
            EXPECT_FALSE(connector_window_state[5].visible);
        }
        board.reset();
    }
}

TEST_F(Windows, MinimizeHidesAndRestoreShowsTheSameWindowsAndExitStoresNormalPlaces)
{
    Start();
    board->action("view_rizedavi")->trigger();  // open but hidden
    board->action("view_roverid")->trigger();
    ASSERT_FALSE(Window("rizedavi_monitor")->isVisible());
    const int schedTop = TopOf(*Window("scheduler_monitor"));
    board->showMinimized();
    QCoreApplication::processEvents();
    EXPECT_FALSE(Window("scheduler_monitor")->isVisible());
    EXPECT_TRUE(rizedavi_window_state.visible);  // still collecting
    board->showNormal();
    QCoreApplication::processEvents();
    EXPECT_TRUE(Window("scheduler_monitor")->isVisible());
    EXPECT_FALSE(Window("rizedavi_monitor")->isVisible());
    EXPECT_FALSE(Window("roverid_monitor")->isVisible());

    board->showMinimized();
    QCoreApplication::processEvents();
    EXPECT_THROW(board->ExitSequence(), MonitorExit);
    RegValue top, visible;
    Registry::ForRoot(HKEY_CURRENT_USER)->QueryValue(MonitorKey + "\\Windows\\Scheduler", "Top", &top);
    Registry::ForRoot(HKEY_CURRENT_USER)->QueryValue(MonitorKey + "\\Windows\\RizEdavi", "Visible", &visible);
    Near(qint32(top.dword), schedTop, "stored after a minimized exit");
    EXPECT_EQ(visible.text, "True");
}

TEST_F(Windows, LabelsAndViewItemsOpenAndRaiseTheirWindows)
{
    Start();
    EXPECT_FALSE(Window("Dialer3_monitor"));
    QTest::mouseClick(board->label("d3_label"), Qt::LeftButton);
    ASSERT_TRUE(Window("Dialer3_monitor"));
    EXPECT_TRUE(board->action("view_dialer3")->isChecked());
    EXPECT_TRUE(connector_window_state[3].visible);
    Window("Dialer1_monitor")->close();
    QCoreApplication::processEvents();
    EXPECT_FALSE(board->action("view_dialer1")->isChecked());
    board->dialers_label_Click();
    ASSERT_TRUE(Window("Dialer1_monitor"));
    EXPECT_TRUE(board->action("view_dialer1")->isChecked());
    // The service window's item also stops its lines.
    board->action("view_zephlink")->trigger();
    EXPECT_FALSE(zephlink_window_state.visible);
    EXPECT_FALSE(Window("frmZephlink_monitor")->isVisible());

    // Right-click toggles autoscroll and the caption; a left click does nothing.
    ModuleLogWindow* sched = Window("scheduler_monitor");
    QTest::mouseClick(sched->log_box->viewport(), Qt::LeftButton);
    EXPECT_EQ(sched->windowTitle(), "Scheduler - autoscroll");
    QTest::mouseClick(sched->log_box->viewport(), Qt::RightButton);
    EXPECT_EQ(sched->windowTitle(), "Scheduler");
    EXPECT_FALSE(scheduler_window_state.autoscroll);

    // Clear Logs empties hidden open windows too and leaves the counters.
    Feed({Line("ZLGAscii", "general", "a"), Line("ZLGAscii", "good", "")});
    board->action("view_rizedavi")->trigger();
    ASSERT_FALSE(Window("rizedavi_monitor")->isVisible());
    board->clear_logs_Click();
    EXPECT_EQ(Window("rizedavi_monitor")->ListCount(), 0);
    EXPECT_EQ(Box("ga_good"), "1");
}

TEST_F(Windows, DoubleClickOpensTheLogFileFoundWithoutRegardToCase)
{
    Start();
    mdlZLRegistry::CreateKey(mdlZLRegistry::ProductKey, HKEY_LOCAL_MACHINE);
    board->action("view_dialer12")->trigger();
    ModuleLogWindow* w = Window("Dialer12_monitor");
    w->log_box_DblClick();
    EXPECT_TRUE(prompt.opened.isEmpty());  // no Log_Dir: nothing
    mdlZLRegistry::SetValue(mdlZLRegistry::ProductKey, "Log_Dir", VbValue(path("Logs/")), REG_SZ);
    writeFile(path("Logs/ZLConnector12.log"), "x");
    QTest::mouseDClick(w->log_box->viewport(), Qt::LeftButton);
    EXPECT_EQ(prompt.opened, QStringList{path("Logs/ZLConnector12.log")});
}

TEST_F(Windows, SettingsWindowListsClampsAppliesAndRefusesABadPort)
{
    const QString t = InputHandOver::TransferKey;
    mdlZLRegistry::CreateKey(t + "\\Groups", HKEY_LOCAL_MACHINE);
    mdlZLRegistry::CreateKey(t + "\\Recipients", HKEY_LOCAL_MACHINE);
    mdlZLRegistry::SetValue(t + "\\Groups", "oncall", VbValue(QString()), REG_SZ);
    mdlZLRegistry::SetValue(t + "\\Recipients", "ops", VbValue(QString()), REG_SZ);
    mdlZLRegistry::SetValue(t + "\\Recipients", "john", VbValue(QString()), REG_SZ);
    SetUserText("QCP_Recipient", "ops");
    SetUser("", RegValue::Dword("Alert_Not_Empty_minutes", 0));
    Start();
    const quint16 oldPort = port;
    const quint16 newPort = ZlTestPorts::FreePort();

    // Close stores nothing.
    prompt.onWindow("frmSettings", [&](QWidget& w) {
        auto& s = static_cast<frmSettings&>(w);
        ASSERT_TRUE(waitFor([&] { return s.cmbRecipients->Text() != "Loading..."; }));
        QStringList items;
        for (int i = 0; i < s.cmbRecipients->ListCount(); ++i)
            items << s.cmbRecipients->List(i);
        EXPECT_EQ(items, (QStringList{"(G) oncall", "ops", "john"}));
        EXPECT_EQ(s.cmbRecipients->Text(), "ops");
        EXPECT_EQ(s.txtNotEmptyMinutes->text(), "1");  // a stored 0 shows clamped
        s.txtNotEmptyMinutes->setText("5000");
        EXPECT_EQ(s.txtNotEmptyMinutes->text(), "3000");
        s.txtNotEmptyMinutes->clear();
        EXPECT_EQ(s.txtNotEmptyMinutes->text(), "1");
        Screenshot(s, "frmSettings");
        s.chkFailed->setChecked(true);
        s.Command2->click();
    });
    board->settings_Click();
    EXPECT_FALSE(alert_failed);
    EXPECT_TRUE(board->isEnabled());

    // A bad port is refused and nothing is stored.
    prompt.answer("Settings", ZlAnswer::OK);
    prompt.onWindow("frmSettings", [&](QWidget& w) {
        auto& s = static_cast<frmSettings&>(w);
        ASSERT_TRUE(waitFor([&] { return s.cmbRecipients->Text() != "Loading..."; }));
        s.fport->setText("70000");
        s.chkFailed->setChecked(true);
        s.Command1->click();
        EXPECT_TRUE(s.isVisible());
        s.Command2->click();
    });
    board->settings_Click();
    ASSERT_EQ(prompt.boxes.size(), 1) << prompt.windows.join(",").toStdString();
    EXPECT_EQ(prompt.boxes.last().text, "The port must be a number from 1 to 65535");
    EXPECT_FALSE(alert_failed);

    // Apply: a group stored bare and lower-cased, the new port bound, the old closed.
    prompt.onWindow("frmSettings", [&](QWidget& w) {
        auto& s = static_cast<frmSettings&>(w);
        ASSERT_TRUE(waitFor([&] { return s.cmbRecipients->Text() != "Loading..."; }));
        s.cmbRecipients->setText("  (G) OnCall ");
        s.fport->setText(QString::number(newPort));
        s.txtNotSuccessfulMinutes->setText("12abc");
        s.chkFailed->setChecked(true);
        s.chkPopupWarnings->setChecked(true);
        s.Command1->click();
    });
    board->settings_Click();
    EXPECT_EQ(alert_recipient, "oncall");
    EXPECT_TRUE(alert_failed);
    EXPECT_EQ(alert_not_successful_minutes, 12);
    EXPECT_EQ(popup_warnings, -1);
    EXPECT_EQ(udp().boundPort(), newPort);
    RegValue stored;
    Registry::ForRoot(HKEY_CURRENT_USER)->QueryValue(MonitorKey, "QCP_Recipient", &stored);
    EXPECT_EQ(stored.text, "oncall");
    QUdpSocket probe;
    EXPECT_TRUE(probe.bind(QHostAddress::Any, oldPort, QUdpSocket::DontShareAddress));
    probe.close();
    QUdpSocket sender;
    sender.writeDatagram(Line("ZLSched", "good", ""), QHostAddress::LocalHost, newPort);
    EXPECT_TRUE(waitFor([&] { return Box("sd_good") == "1"; }));

    // A port another program holds: the error text with its reason, and the
    // receiver back on the port it had.
    QUdpSocket holder;
    ASSERT_TRUE(holder.bind(QHostAddress::Any, oldPort, QUdpSocket::DontShareAddress));
    prompt.answer("TCP/IP Error", ZlAnswer::OK);
    prompt.onWindow("frmSettings", [&](QWidget& w) {
        auto& s = static_cast<frmSettings&>(w);
        ASSERT_TRUE(waitFor([&] { return s.cmbRecipients->Text() != "Loading..."; }));
        s.fport->setText(QString::number(oldPort));
        s.Command1->click();
    });
    board->settings_Click();
    ASSERT_EQ(prompt.boxes.last().title, "TCP/IP Error");
    EXPECT_TRUE(prompt.boxes.last().text.startsWith("TCP/IP not installed or another copy of ZL Monitor is already running\r\n"));
    EXPECT_GT(prompt.boxes.last().text.size(), 75);
    EXPECT_EQ(prompt.boxes.last().icon, ZlIcon::None);
    EXPECT_EQ(udp().boundPort(), newPort);
    EXPECT_EQ(monitor_port, newPort);
    // Nor does the refused port stay stored for the next start.
    RegValue storedPort;
    Registry::ForRoot(HKEY_CURRENT_USER)->QueryValue(MonitorKey, "ZLM_Port", &storedPort);
    EXPECT_EQ(storedPort.dword, quint32(newPort));
}

TEST_F(Windows, AboutBoxTipsAndTheirEnds)
{
    Start();
    prompt.onWindow("about_form", [&](QWidget& w) {
        auto& a = static_cast<about_form&>(w);
        EXPECT_FALSE(board->isEnabled());
        EXPECT_EQ(a.windowTitle(), "About ZL Monitor");
        EXPECT_EQ(a.lblVersion->text(), "10.0.0");
        // The maker text opens with the release, fixed whatever the build's
        // number, and ends with its closing line, years and maker.
        const QStringList maker = a.txtMaker->toPlainText().split(QLatin1Char('\n'));
        EXPECT_EQ(maker.first(), QStringLiteral("\t\t\tVersion 10.2"));
        EXPECT_EQ(maker.last(), QStringLiteral("Copyright \u00A9 1998-2026 Tessarin"));
        EXPECT_TRUE(maker.last().contains(QStringLiteral("Tessarin")));
        EXPECT_TRUE(maker.at(maker.size() - 2).isEmpty());
        // The logo beside the program, a managed picture of its own size.
        ASSERT_TRUE(a.Image1->Picture());
        zlimaging::stdPicEx2 pictures;
        EXPECT_EQ(pictures.IsManaged(a.Image1->Picture()), 2);
        EXPECT_EQ(a.Image1->size(), QSize(182, 43));
        Screenshot(a, "about_form");
        QTest::keyClick(&a, Qt::Key_Return);
    });
    board->about_Click();
    EXPECT_TRUE(board->isEnabled());
    prompt.answer("ZL Monitor Tips", ZlAnswer::OK);
    board->mnuHelpTips_Click();
    EXPECT_TRUE(prompt.boxes.last().text.contains("open that login in Notepad"));
    EXPECT_EQ(prompt.boxes.last().text.split("\r\n").size(), 9);
}

}  // namespace
