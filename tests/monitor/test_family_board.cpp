// The monitor in process with the real family on both engines: zlsched,
// zlconnector1 (accepting carrier) and zlconnector3 (permanently failing
// carrier) as the connector's test build, and zlgascii with its desktop
// hand-over on. Seen on the board: the counters of the connectors and the
// totals, the scheduler's routed and pending counts, the greens of the
// heartbeats, the log rows; the failed-message alert once a minute, queued
// by the real zlgascii as a page for ops from "ZL_Monitor"; a connector
// stopped by SIGSTOP stalls and comes back once, and a scheduler ended by
// SIGTERM says so in a stop alert and raises no stall alert. Rows that no
// connector serves keep the queue full: its alert comes every second
// virtual minute, and with every connector stopped the Connectors label
// turns dark red at the first minute without connector life. The
// hand-over's StartCommand starts nothing while the real zlgascii runs,
// and once after it stopped.
#include "MonitorFamily.h"

#include "monitor/frmSettings.h"
#include "shared/widgets/ZlComboBox.h"

#include <QPushButton>

namespace {

using namespace ZLMonitor_Module;

class FamilyBoard : public MonitorFamily {};
ZL_DB_ENGINES(FamilyBoard);

TEST_P(FamilyBoard, TheFamilyOnTheBoardItsAlertsPagedAndAStallWithItsComeback)
{
    // Two entries of an earlier run that the interface never took.
    InputHandOver::WriteTransferEntry("Alert1", "ops", "ZL_Monitor", "left over one");
    InputHandOver::WriteTransferEntry("Alert2", "ops", "ZL_Monitor", "left over two");
    Start();
    EXPECT_EQ(Entries().value("Alert3"), "ZL Monitor Started");
    for (int i = 0; i < 4; ++i)
        queueFor(QStringLiteral("alice"), QStringLiteral("good %1").arg(i));
    for (int i = 0; i < 2; ++i)
        queueFor(QStringLiteral("bob"), QStringLiteral("bad %1").arg(i));
    // The supervisor starts the modules and starts again those that the
    // scheduler's first cleanup ends.
    startZephlink();

    ASSERT_TRUE(waitFor([&] { return Box("d1_good") == "4" && Box("d3_bad") == "2"; }, 40000))
        << "d1_good " << Box("d1_good").toStdString() << " d3_bad " << Box("d3_bad").toStdString() << "\n"
        << Logs().toStdString();
    EXPECT_EQ(Box("dialers_good"), "4");
    EXPECT_EQ(Box("dialers_bad"), "2");
    EXPECT_EQ(Box("zl_good"), "4");
    EXPECT_EQ(Box("zl_bad"), "2");
    // Every row was routed, and came from a desktop client's station.
    // The scheduler routes the monitor's own pages as well.
    EXPECT_EQ(Box("gui_good"), "6");
    EXPECT_TRUE(waitFor([&] {
        return Box("sd_good").toInt() == count("SELECT COUNT(*) FROM \"messages\" WHERE \"scheduled\" = TRUE");
    }));
    const QList<qint32> greens = {status_monitor::kBrightGreen, status_monitor::kDarkGreen};
    for (const char* label : {"d1_label", "d3_label", "sd_label", "ga_label"})
        EXPECT_TRUE(greens.contains(Color(label))) << label;
    ASSERT_TRUE(waitFor([&] { return !SchedulerRows().filter("Module Started (v10.0.0)").isEmpty(); }));
    zlmonitor::ModuleLogWindow* c1Window = board->logWindow(zlmonitor::ConnectorWindowIndex(1));
    ASSERT_TRUE(c1Window);
    bool successful = false;
    for (int i = 0; i < c1Window->ListCount(); ++i)
        successful = successful || c1Window->RowText(i).mid(21).startsWith("SUCCESSFUL");
    EXPECT_TRUE(successful);

    // Two failures, one alert in the minute; the real zlgascii pages it.
    // It writes the row before it takes the hand-over entry away, so the
    // two are counted together once the entry has gone.
    ASSERT_TRUE(waitFor([&] {
        return count("SELECT COUNT(*) FROM \"messages\" WHERE \"user\" = 'ops' AND \"frm\" = 'ZL_Monitor' AND "
                     "\"message\" = 'Message failed on ZLConnector3'") == 1;
    }, 60000)) << OpsRows().toStdString() << AlertTexts().join(" / ").toStdString() << notices.join(" / ").toStdString();
    EXPECT_TRUE(waitFor([&] { return !AlertTexts().contains("Message failed on ZLConnector3"); }));
    EXPECT_EQ(count("SELECT COUNT(*) FROM \"messages\" WHERE \"message\" = 'Message failed on ZLConnector3'"), 1);
    EXPECT_TRUE(waitFor([&] {
        return Box("ga_good") == QString::number(count("SELECT COUNT(*) FROM \"messages\" WHERE \"user\" = 'ops'"));
    }));
    Screenshot(*board, "status_monitor_family");
    for (const char* old : {"left over one", "left over two"})
        EXPECT_TRUE(waitFor([&] {
            return count(QStringLiteral("SELECT COUNT(*) FROM \"messages\" WHERE \"user\" = 'ops' AND "
                                        "\"message\" = '%1'").arg(QLatin1String(old))) == 1;
        })) << old;

    // The settings window lists the recipients as zlgascii publishes them.
    prompt.onWindow("frmSettings", [&](QWidget& w) {
        auto& s = static_cast<zlmonitor::frmSettings&>(w);
        ASSERT_TRUE(waitFor([&] { return s.cmbRecipients->Text() != "Loading..."; }));
        QStringList items;
        for (int i = 0; i < s.cmbRecipients->ListCount(); ++i)
            items << s.cmbRecipients->List(i);
        EXPECT_TRUE(items.contains("ops")) << items.join(",").toStdString();
        EXPECT_EQ(s.cmbRecipients->Text(), "ops");
        s.Command2->click();
    });
    board->settings_Click();

    // SIGSTOP of connector 1 after a heartbeat: three ticks to its stall.
    const TestSignal::Process connector1 = Found(QStringLiteral("zlconnector1"));
    ASSERT_NE(connector1.pid, 0);
    ASSERT_TRUE(waitFor([&] { return status_board().connector(1).heard; }));
    StopOutsideWrites({connector1});
    if (HasFatalFailure())
        return;
    Drain();  // loopback datagrams sent before the stop are in the socket
    status_board().connector(1).heard = true;
    // Virtual minutes: each tick comes once the live modules have beaten.
    const auto tick = [&] { TickAfterBeats({"Zephlink", "ZLSched", "ZLGAscii", "ZLConnector3"}); };
    tick();
    tick();
    EXPECT_NE(Color("d1_label"), status_monitor::kDarkRed);
    EXPECT_NE(Color("dialers_label"), status_monitor::kDarkRed);  // connector 3 still beats
    tick();
    EXPECT_EQ(Color("d1_label"), status_monitor::kDarkRed);
    tick();
    EXPECT_EQ(AlertTexts().count("ZL Connector1 module has stalled") +
                  count("SELECT COUNT(*) FROM \"messages\" WHERE \"message\" = 'ZL Connector1 module has stalled'"),
              1);
    ASSERT_TRUE(TestSignal::Send(connector1, SIGCONT));
    ASSERT_TRUE(waitFor([&] {
        return count("SELECT COUNT(*) FROM \"messages\" WHERE \"frm\" = 'ZL_Monitor' AND "
                     "\"message\" = 'Connector1 module is running'") == 1;
    }, 60000));

    // SIGTERM of the scheduler, with the supervisor gone so that nobody
    // starts it again: its stop alert, dark red, and no stall alert.
    zephlink->kill();
    zephlink->waitForFinished(5000);
    const TestSignal::Process sched = Found(QStringLiteral("zlsched"));
    ASSERT_NE(sched.pid, 0);
    ASSERT_TRUE(TestSignal::Send(sched, SIGTERM));
    ASSERT_TRUE(waitFor([&] { return Pid(QStringLiteral("zlsched")) == 0; }, 60000));
    const auto paged = [&](const char* text) {
        return count(QStringLiteral("SELECT COUNT(*) FROM \"messages\" WHERE \"frm\" = 'ZL_Monitor' AND "
                                    "\"message\" = '%1'")
                         .arg(QLatin1String(text)));
    };
    ASSERT_TRUE(waitFor([&] { return paged("ZLSched Module Stopped") == 1; }, 60000)) << OpsRows().toStdString();
    EXPECT_EQ(Color("sd_label"), status_monitor::kDarkRed);
    for (int i = 0; i < 3; ++i)
        board->Inactivity_Timer_Timer();
    EXPECT_EQ(AlertTexts().count("ZL Scheduler module has stalled") + paged("ZL Scheduler module has stalled"), 0);
}

TEST_P(FamilyBoard, AFullQueueAndEveryConnectorStopped)
{
    SetUserText("Alert_Not_Empty", "True");
    SetUserText("Alert_Not_Empty_minutes", "2");
    Start();
    // No connector serves the carrier of ops: these rows stay pending.
    queueFor(QStringLiteral("ops"), QStringLiteral("waits one"));
    queueFor(QStringLiteral("ops"), QStringLiteral("waits two"));
    startZephlink();
    ASSERT_TRUE(waitFor([&] { return Box("pending").toInt() >= 2; }, 60000))
        << "pending " << Box("pending").toStdString() << "\n" << Logs().toStdString();

    // Both connectors up (the supervisor starts again those the scheduler's
    // first cleanup ends) and heard.
    QList<TestSignal::Process> connectors;
    ASSERT_TRUE(waitFor([&] {
        connectors = {Found(QStringLiteral("zlconnector1")), Found(QStringLiteral("zlconnector3"))};
        return connectors[0].pid != 0 && connectors[1].pid != 0 && status_board().connector(1).heard &&
               status_board().connector(3).heard;
    }, 60000)) << Logs().toStdString();
    // The label blinks green with the connectors' beats.
    ASSERT_TRUE(waitFor([&] { return Color("dialers_label") != status_monitor::kDarkRed; }, 60000));
    StopOutsideWrites(connectors);
    if (HasFatalFailure())
        return;
    Drain();
    // Both beat within the minute before the stop.
    status_board().connector(1).heard = true;
    status_board().connector(3).heard = true;
    const QString full = QStringLiteral("Zephlink pending queue has not been empty for 2 minutes");
    const auto fullAlerts = [&] {
        return AlertTexts().count(full) +
               count(QStringLiteral("SELECT COUNT(*) FROM \"messages\" WHERE \"message\" = '%1'").arg(full));
    };
    const QStringList live{"Zephlink", "ZLSched", "ZLGAscii"};
    TickAfterBeats(live);
    EXPECT_NE(Color("dialers_label"), status_monitor::kDarkRed);
    EXPECT_EQ(fullAlerts(), 0);
    TickAfterBeats(live);
    EXPECT_EQ(Color("dialers_label"), status_monitor::kDarkRed);
    EXPECT_EQ(fullAlerts(), 1);
    TickAfterBeats(live);
    EXPECT_EQ(fullAlerts(), 1);
    TickAfterBeats(live);
    EXPECT_EQ(Color("dialers_label"), status_monitor::kDarkRed);
    EXPECT_EQ(fullAlerts(), 2);
    EXPECT_GE(Box("pending").toInt(), 2);
}

TEST_P(FamilyBoard, TheStartCommandWaitsForTheInterfaceToStop)
{
    // Only the monitor's own alerts here, none from the interface's stop.
    SetUserText("Alert_Start_Stop", "False");
    Start();
    startZephlink();
    // The interface publishes Running, then its lists (StartCommand emptied).
    ASSERT_TRUE(waitFor([&] { return TransferValue("Running") == "1" && !TransferValue("SendCommand").isEmpty(); },
                        60000))
        << Logs().toStdString();
    MakeRecorder();
    SendAlert(QStringLiteral("while the interface runs"));

    zephlink->kill();
    zephlink->waitForFinished(5000);
    const TestSignal::Process ascii = Found(QStringLiteral("zlgascii"));
    ASSERT_NE(ascii.pid, 0);
    ASSERT_TRUE(TestSignal::Send(ascii, SIGTERM));
    ASSERT_TRUE(waitFor([&] { return Pid(QStringLiteral("zlgascii")) == 0 && TransferValue("Running") != "1"; },
                        60000))
        << TransferValue("Running").toStdString();
    EXPECT_EQ(Starts(), QStringList());
    SendAlert(QStringLiteral("after the interface stopped"));
    ASSERT_TRUE(waitFor([&] { return !Starts().isEmpty(); }, 30000));
    EXPECT_EQ(Starts(), QStringList{"0"});  // started without arguments
    const QStringList texts = AlertTexts();
    EXPECT_TRUE(texts.contains("after the interface stopped")) << texts.join(" / ").toStdString();
}

}  // namespace
