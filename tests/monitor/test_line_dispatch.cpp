// The line dispatch onto the board: counters of each row, heartbeats and
// their colours, the stop of connectors, the pending count, log rows with
// their caps, lines that are dropped, the alerts that lines raise, and
// datagrams that arrive over loopback.
#include "MonitorFixture.h"

namespace {

using zlmonitor::status_monitor;
using zlmonitor::status_board;
using namespace ZLMonitor_Module;

// Adds nothing to MonitorTest; the tests feed it lines of four fields split by bars and ended by a
// CR, in the order module, time, kind, text, and then read the board's boxes, labels, windows and
// alerts.
class LineDispatch : public MonitorTest {};

TEST_F(LineDispatch, CountersFollowTheRowsTheyBelongTo)
{
    Start();
    struct Case {
        const char* module;
        const char* kind;
        QStringList raised;  // boxes that go to 1; every other stays 0
    };
    // One event can count in several boxes. A connector's "good" raises its own box, the dialers'
    // sum and zl_good, while a "good" from ZLSched or ZLGUI stays in its own box; a "bad" from
    // ZLSched or ZLGWeb does reach zl_bad. An empty list means that no box in the check may move.
    const QList<Case> cases = {
        {"ZLGWeb", "bad", {"gw_bad", "zl_bad"}},
        {"Zephlink", "good", {}},
        {"Zephlink", "bad", {}},
        {"ZLConnector2", "good", {"d2_good", "dialers_good", "zl_good"}},
        {"ZLConnector16", "bad", {"d16_bad", "dialers_bad", "zl_bad"}},
        {"ZLSched", "good", {"sd_good"}},
        {"ZLSched", "bad", {"sd_bad", "zl_bad"}},
        {"ZLGUI", "good", {"gui_good"}},
        {"zlsched", "good", {}},  // names match exactly
        {"ZLSched", "Good", {}},  // so do kinds
        {"ZLConnector17", "good", {}},
        {"SNPP", "good", {}},
    };
    for (const Case& c : cases) {
        // Each case starts from zero, so "1" proves exactly one count and nothing carries over
        // from the case before.
        board->reset_counters_Click();
        Feed(c.module, c.kind);
        // The full list is compared each time, so a count that lands in a wrong box fails the case
        // as surely as a missing one.
        const QStringList all = {"zl_good", "zl_bad", "sd_good", "sd_bad", "gw_bad", "d2_good", "d16_bad",
                                 "dialers_good", "dialers_bad", "gui_good", "pending"};
        for (const QString& box : all)
            EXPECT_EQ(board->box(box)->text(), c.raised.contains(box) ? "1" : "0")
                << c.module << " " << c.kind << " " << box.toStdString();
    }
    // A line of two or five fields changes nothing; the line after it counts.
    board->reset_counters_Click();
    Feed({"ZLSched|x|good\r", "ZLSched|a|good|b|c\r", "\r", Line("ZLSched", "good", "")});
    // A single Feed carried all four lines; the total of 1 shows that the three malformed ones
    // neither counted nor swallowed the good line behind them.
    EXPECT_EQ(Box("sd_good"), "1");
}

TEST_F(LineDispatch, HeartbeatsAlternateGreensAndStopsPaintDarkRed)
{
    Start();
    EXPECT_EQ(Color("d3_label"), status_monitor::kDarkRed);
    QList<qint32> seen;
    // Three beats are needed to see the colour change and then come back: bright, dark, bright.
    for (int i = 0; i < 3; ++i) {
        Feed("ZLConnector3", "running");
        seen << Color("d3_label");
    }
    EXPECT_EQ(seen, (QList<qint32>{status_monitor::kBrightGreen, status_monitor::kDarkGreen,
                                   status_monitor::kBrightGreen}));

    // The shared label depends on all connectors together. Connector 3 still beats from the loop
    // above, so three are running here; stopping 3 and 2 must leave the label alone, and only the
    // stop of 1, the last, turns it dark red.
    Feed("ZLConnector1", "running");
    Feed("ZLConnector2", "running");
    Feed("ZLConnector3", "stopped");
    Feed("ZLConnector2", "stopped");
    EXPECT_EQ(Color("d2_label"), status_monitor::kDarkRed);
    const qint32 dialers = Color("dialers_label");
    EXPECT_NE(dialers, status_monitor::kDarkRed);  // connector 1 still beats
    Feed("ZLConnector1", "stopped");
    EXPECT_EQ(Color("dialers_label"), status_monitor::kDarkRed);

    Feed("ZLSched", "running");
    Feed("ZLSched", "stopped");
    EXPECT_EQ(Color("sd_label"), status_monitor::kDarkRed);
}

TEST_F(LineDispatch, ConnectorsLabelBlinksAtMostOnceASecondAndAcrossMidnight)
{
    Start();
    double now = 100.0;
    // The lambda holds now by reference, so changing the variable moves the board's clock and the
    // test needs no real waiting.
    board->secondsClock = [&] { return now; };
    QList<qint32> colours;
    for (int i = 0; i < 30; ++i) {  // a heartbeat every 100 ms for 3 s
        Feed("ZLConnector1", "running");
        colours << Color("dialers_label");
        now += 0.1;
    }
    // The beats run from 100.0 to about 102.9 seconds. A label that changed on each beat would
    // show 29 changes; one change a second gives about 2, and the bound of 3 leaves room for
    // rounding of the 0.1 steps.
    int changes = 0;
    for (int i = 1; i < colours.size(); ++i)
        changes += colours[i] != colours[i - 1];
    EXPECT_GE(changes, 1);
    EXPECT_LE(changes, 3);
    const qint32 before = Color("dialers_label");
    // The seconds count falls from about 103 to 0.05. A plain "now minus last change" would be
    // negative here and hold the label still until the clock caught up, so a backward step has to
    // allow a change.
    now = 0.05;  // just after midnight
    Feed("ZLConnector1", "running");
    EXPECT_NE(Color("dialers_label"), before);
}

TEST_F(LineDispatch, PendingCountTakesTheLeadingNumber)
{
    Start();
    // A start value other than zero shows which counts touch the minutes: 12 leaves the 7 alone, 0
    // clears it.
    status_board().queue_not_empty_minutes = 7;
    Feed("ZLSched", "pending", "12");
    EXPECT_EQ(Box("pending"), "12");
    EXPECT_EQ(status_board().queue_not_empty_minutes, 7);
    Feed("ZLSched", "pending", "0");
    EXPECT_EQ(Box("pending"), "0");
    EXPECT_EQ(status_board().queue_not_empty_minutes, 0);
    status_board().queue_not_empty_minutes = 3;
    // Text without a leading number reads as 0, so it also counts as an empty queue and clears the
    // minutes.
    Feed("ZLSched", "pending", "many");
    EXPECT_EQ(Box("pending"), "0");
    EXPECT_EQ(status_board().queue_not_empty_minutes, 0);
    Feed("ZLGAscii", "pending", "44");  // only the scheduler's count counts
    EXPECT_EQ(Box("pending"), "0");
}

TEST_F(LineDispatch, LogRowsGoToOpenWindowsOnlyCappedAndCut)
{
    Start();  // default layout: connector 1 open, the Other window not
    const int sched = zlmonitor::LogWindowIndex("scheduler_monitor");
    QList<QByteArray> lines;
    for (int i = 1; i <= 600; ++i)
        lines << Line("ZLSched", "general", QStringLiteral("line %1").arg(i));
    Feed(lines);
    zlmonitor::ModuleLogWindow* w = board->logWindow(sched);
    ASSERT_TRUE(w);
    EXPECT_EQ(w->ListCount(), 501);
    EXPECT_EQ(w->RowText(0), "2026-12-19 10:00:00  line 100");
    EXPECT_EQ(w->RowText(500), "2026-12-19 10:00:00  line 600");

    Feed("ZLSched", "general", QString(60000, QLatin1Char('x')));
    // The stamp and its two spaces take 21 characters, so 1,979 of the 60,000 remain. The cut
    // falls at 2,000 and the four characters of " ..." come on top, which makes 2,004 the longest
    // row.
    EXPECT_EQ(w->RowText(500), QString(2000 - 21, QLatin1Char('x')).prepend("2026-12-19 10:00:00  ") + " ...");

    // Other kinds never show; the Other window is closed, so SNPP lines go nowhere.
    Feed("ZLSched", "running", "beat");
    EXPECT_EQ(w->ListCount(), 501);
    Feed("SNPP5", "general", "early");
    EXPECT_EQ(board->logWindow(zlmonitor::OtherWindowIndex()), nullptr);

    board->action("view_other")->trigger();
    Feed({Line("SNPP5", "general", "hello"), Line("TAPIP", "general", "tap"), Line("SNPP9", "general", "no"),
          Line("TCP1", "general", "no")});
    zlmonitor::ModuleLogWindow* other = board->logWindow(zlmonitor::OtherWindowIndex());
    ASSERT_TRUE(other);
    // Two rows also prove that "early", sent before the window opened, was not kept for it, and
    // that SNPP9 and TCP1 have no place in this window. Its rows name the module before the text,
    // because several modules share it.
    ASSERT_EQ(other->ListCount(), 2);
    EXPECT_EQ(other->RowText(0), "2026-12-19 10:00:00  SNPP5 hello");
    EXPECT_EQ(other->RowText(1), "2026-12-19 10:00:00  TAPIP tap");

    // A closed window loses its rows and takes no more.
    const int mail = zlmonitor::LogWindowIndex("roverid_monitor");
    Feed("ZLGMail", "general", "one");
    board->logWindow(mail)->close();
    EXPECT_FALSE(roverid_window_state.visible);
    EXPECT_FALSE(board->action("view_roverid")->isChecked());
    Feed("ZLGMail", "general", "two");
    // The result is ignored because this wait is expected to run out; it gives a window wrongly
    // reopened by the line "two" time to appear before the check.
    waitFor([&] { return board->logWindow(mail) != nullptr; }, 10);
    EXPECT_EQ(board->logWindow(mail), nullptr);
    board->action("view_roverid")->trigger();
    EXPECT_EQ(board->logWindow(mail)->ListCount(), 0);
}

TEST_F(LineDispatch, LinesRaiseTheirAlerts)
{
    Start();
    AlertsTo("ops");
    struct Case {
        bool startStop, stalled, error, failed;
        QList<QByteArray> lines;
        QStringList alerts;
    };
    // Each case switches on one kind of alert. With alert_stalled alone a start line raises
    // nothing. ZLConnector17 has no counter on the board, yet its failure still alerts. "Module
    // resumed" means the end of the cleanup only when ZLSched says it; the same text from ZLGAscii
    // stays silent.
    const QList<Case> cases = {
        {true, false, false, false, {Line("ZLGMail", "general", "Module Started (v10.0.0)")},
         {"ZLGMail Module Started (v10.0.0)"}},
        {false, true, false, false, {Line("ZLGMail", "general", "Module Started")}, {}},
        {true, false, false, false, {Line("ZLSched", "general", "Module Stopped")}, {"ZLSched Module Stopped"}},
        {false, false, true, false, {Line("SNPP", "general", "Program Halted - 3")}, {"SNPP Program Halted - 3"}},
        {false, false, false, true, {Line("ZLConnector17", "bad", "")}, {"Message failed on ZLConnector17"}},
        {true, false, false, false, {Line("ZLSched", "general", "Running cleanup routine")},
         {"Zephlink cleanup routine started"}},
        {true, false, false, false, {Line("ZLSched", "general", "Module resumed")},
         {"Zephlink cleanup routine completed"}},
        {true, false, false, false, {Line("ZLGAscii", "general", "Module resumed")}, {}},
    };
    for (const Case& c : cases) {
        // Alerts are read back from the hand-over's message keys, so those of the case before must
        // go first or they would show up in this comparison.
        Registry::ForRoot(HKEY_LOCAL_MACHINE)->Update([](RegTree& t) {
            for (const QString& k : t.subKeys(InputHandOver::MessagesKey))
                t.deleteKey(InputHandOver::MessagesKey + "\\" + k);
            return 0;
        });
        ResetAlertHandOff();
        alert_start_stop = c.startStop;
        alert_stalled = c.stalled;
        alert_error = c.error;
        alert_failed = c.failed;
        Feed(c.lines);
        EXPECT_EQ(AlertTexts(), c.alerts) << c.lines.first().constData();
    }
    // Stall alerts go only to modules marked as started, so the mark must be true with
    // alert_stalled alone on, and for the text in lower case too.
    alert_start_stop = false;
    alert_stalled = true;
    Feed("ZLGMail", "general", "module started");
    EXPECT_TRUE(status_board().modules[zlmonitor::WatchedIndex("ZLGMail")].started);
    alert_stalled = false;
    Feed("ZLGMail", "general", "module stopped");  // both off: started keeps its value
    EXPECT_TRUE(status_board().modules[zlmonitor::WatchedIndex("ZLGMail")].started);
}

TEST_F(LineDispatch, ForgedAlertsPassTheLimiterOwnAlertsDoNot)
{
    Start();
    AlertsTo("ops");
    alert_failed = true;
    alert_error = true;
    QList<QByteArray> flood;
    for (int i = 0; i < 100; ++i)
        flood << Line("ZLConnector3", "bad", "");
    Feed(flood);
    // The same text passes once a minute, so 100 equal failures give one alert.
    EXPECT_EQ(AlertTexts(), QStringList{"Message failed on ZLConnector3"});
    EXPECT_EQ(notices.size(), 1);  // one line while it drops, not one per alert

    flood.clear();
    // Numbered texts all differ, which gets them past the hold on repeats and brings out the
    // second limit, 30 alerts a minute over all texts.
    for (int i = 0; i < 50; ++i)
        flood << Line("SNPP", "general", QStringLiteral("Program Halted %1").arg(i));
    Feed(flood);
    EXPECT_EQ(AlertTexts().size(), 30);  // the one before and 29 more in the same minute

    // Just over a minute later both limits are open again, and the repeated failure passes a
    // second time.
    clockMs += 61000;
    Feed("ZLConnector3", "bad");
    EXPECT_EQ(AlertTexts().count("Message failed on ZLConnector3"), 2);
    // The monitor's own alerts are never held.
    for (int i = 0; i < 40; ++i)
        SendAlert(QStringLiteral("ZL Connector1 module has stalled"));
    EXPECT_EQ(AlertTexts().count("ZL Connector1 module has stalled"), 40);
}

TEST_F(LineDispatch, DatagramsOverLoopbackEachEndTheirOwnLine)
{
    Start();
    ASSERT_TRUE(udp().bound());
    EXPECT_EQ(udp().boundPort(), port);
    const QByteArray fragment = "ZLSched|2026-12-19 10:00:00|good|half a line";  // no CR
    // The wait watches zl_good because only the connector's line, sent last, raises it; a
    // scheduler "good" does not. Had the fragment been joined to the next datagram, the result
    // would have seven fields and be dropped, leaving sd_good at 0 instead of 2.
    SendOverLoopback({fragment, Line("ZLSched", "good", ""), Line("ZLConnector1", "good", "")},
                     [&] { return Box("zl_good") == "1"; });
    // The fragment is a whole line of its own and counts; nothing glued it
    // to the scheduler's next line.
    EXPECT_EQ(Box("sd_good"), "2");
    // CR LF: the LF starts the next line, which then has a module " \nZLSched".
    Feed({"ZLSched|d|good|x\r\nZLSched|d|good|y\r"});
    EXPECT_EQ(Box("sd_good"), "3");
}

TEST_F(LineDispatch, AFullReceiveBufferDropsWholeDatagramsAndCountsThem)
{
    Start();
    // 65,507 bytes is the largest payload a UDP datagram can carry over IPv4.
    const QByteArray big(65507, 'a');
    for (int i = 0; i < 80; ++i)  // 5.2 M characters against a 4 Mi limit
        udp().Receive(big);
    // Receive is called directly, so the kernel can lose nothing and the count is exact. Each
    // datagram takes 65,508 characters with the line end added; 64 fit into 4,194,304, and the
    // other 16 of the 80 are dropped whole.
    EXPECT_LE(udp().receiveBuffer.length(), zlmonitor::udp_input_form::kReceiveLimit);
    EXPECT_EQ(udp().droppedDatagrams, 80 - zlmonitor::udp_input_form::kReceiveLimit / 65508);
    // One timer call must empty the buffer completely; the good line after it shows that the board
    // counts again once the overflow is over.
    udp().tmrData_Timer();
    EXPECT_EQ(udp().receiveBuffer.length(), 0);
    Feed("ZLSched", "good");
    EXPECT_EQ(Box("sd_good"), "1");
}

}  // namespace
