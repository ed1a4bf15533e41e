// The minute tick in virtual time: silence after two periods paints dark red
// and sends one stall alert for a started module, a comeback sends one
// running-again alert, the Connectors label needs no grace, the queue and
// success alerts repeat every so many ticks, and the overflow reset.
#include "MonitorFixture.h"

namespace {

using zlmonitor::status_board;
using zlmonitor::status_monitor;
using namespace ZLMonitor_Module;

class MinuteTick : public MonitorTest {};

TEST_F(MinuteTick, StallAndComebackAlertOncePerStall)
{
    Start();
    AlertsTo("ops");
    alert_stalled = true;
    alert_start_stop = true;
    Feed("ZLConnector1", "general", "Module Started (v10.0.0)");
    Feed("ZLConnector1", "running");
    Feed("ZLSched", "running");
    board->Inactivity_Timer_Timer();  // heard: grace
    EXPECT_NE(Color("d1_label"), status_monitor::kDarkRed);
    board->Inactivity_Timer_Timer();  // first period without life: Connectors label at once
    EXPECT_EQ(Color("dialers_label"), status_monitor::kDarkRed);
    EXPECT_NE(Color("d1_label"), status_monitor::kDarkRed);
    board->Inactivity_Timer_Timer();  // second: silent
    EXPECT_EQ(Color("d1_label"), status_monitor::kDarkRed);
    board->Inactivity_Timer_Timer();
    const QStringList stalls = AlertTexts().filter("has stalled");
    EXPECT_EQ(stalls.count("ZL Connector1 module has stalled"), 1);
    // The scheduler never announced "module started": silent without alert.
    EXPECT_EQ(stalls.count("ZL Scheduler module has stalled"), 0);
    EXPECT_EQ(Color("sd_label"), status_monitor::kDarkRed);

    Feed("ZLConnector1", "running");
    Feed("ZLConnector1", "running");
    EXPECT_EQ(AlertTexts().count("Connector1 module is running"), 1);
    EXPECT_EQ(Color("d1_label"), status_monitor::kDarkGreen);
}

TEST_F(MinuteTick, StalledOffRaisesNeitherAlert)
{
    Start();
    AlertsTo("ops");
    alert_start_stop = true;
    Feed("ZLGMail", "general", "Module Started");
    Feed("ZLGMail", "running");
    for (int i = 0; i < 3; ++i)
        board->Inactivity_Timer_Timer();
    alert_stalled = true;  // switched on in between: no alert owed
    Feed("ZLGMail", "running");
    EXPECT_EQ(AlertTexts().filter("RovErid").size(), 0);
}

TEST_F(MinuteTick, QueueAndSuccessAlertsRepeat)
{
    Start();
    AlertsTo("ops");
    alert_not_empty = true;
    alert_not_empty_minutes = 2;
    alert_not_successful = true;
    alert_not_successful_minutes = 1;
    QList<int> queueAt, successAt;
    for (int tick = 1; tick <= 4; ++tick) {
        Feed("ZLSched", "pending", "3");
        const int before = AlertTexts().size();
        board->Inactivity_Timer_Timer();
        const QStringList now = AlertTexts();
        if (now.count("Zephlink pending queue has not been empty for 2 minutes") > queueAt.size())
            queueAt << tick;
        if (now.count("No successful messages in the last 1 minutes") > successAt.size())
            successAt << tick;
        EXPECT_GT(now.size(), before);
    }
    EXPECT_EQ(queueAt, (QList<int>{2, 4}));
    EXPECT_EQ(successAt, (QList<int>{1, 2, 3, 4}));
    // An empty queue starts the count again.
    Feed("ZLSched", "pending", "0");
    EXPECT_EQ(status_board().queue_not_empty_minutes, 0);
}

TEST_F(MinuteTick, OverflowResetsTheListedBoxesOnly)
{
    Start();
    struct Case {
        const char* box;
        const char* before;
        const char* after;
    };
    const Case cases[] = {{"d3_good", "100001", "0"}, {"d3_bad", "100000", "100000"},
                          {"gui_good", "100001", "100001"}, {"zl_bad", "200000", "0"},
                          {"dialers_good", "100001", "100001"}, {"pending", "100001", "100001"}};
    for (const Case& c : cases)
        board->box(c.box)->setText(c.before);
    board->Inactivity_Timer_Timer();
    for (const Case& c : cases)
        EXPECT_EQ(Box(c.box), c.after) << c.box;
}

TEST_F(MinuteTick, ResetCountersPaintsEveryLabelAndZeroesEveryBox)
{
    Start();
    Feed({Line("ZLConnector4", "running", ""), Line("ZLConnector4", "good", ""), Line("ZLSched", "pending", "9"),
          Line("ZLGUI", "bad", "")});
    board->reset_counters_Click();
    for (const char* b : {"d4_good", "zl_good", "dialers_good", "pending", "gui_bad", "zl_bad"})
        EXPECT_EQ(Box(b), "0") << b;
    EXPECT_EQ(Color("d4_label"), status_monitor::kDarkRed);
    EXPECT_EQ(Color("dialers_label"), status_monitor::kDarkRed);
    Feed("ZLConnector4", "running");
    EXPECT_EQ(Color("d4_label"), status_monitor::kBrightGreen);
}

}  // namespace
