// The road from the pages to the scheduler: a group added on the Add Group
// page and filled on its Members page, then a queued row to it routed by the
// real zlsched into one row per member; an on-call group whose schedule was
// entered on the page routes only to the member on call (zlsched's clock set
// by libfaketime).
#include "admin/carriers/CarrierFixture.h"

#include "admin/groups/add_group.h"
#include "admin/groups/frmOnCallSched.h"
#include "admin/groups/group_maint.h"
#include "shared/db/mdlDatabase.h"

#include <QProcess>

namespace {

// Lets the pages write a group, its members and its on-call period, then starts a real zlsched
// process on the same data and waits for it to turn one queued message row into rows for members.
// The pages must have finished before startScheduler(), and the row is queued after it. Results
// are polled from the messages table, because the scheduler works in its own process and its own
// time. TearDown ends that process before the base fixture is taken down.
class GroupRoadTest : public CarrierFixture {
protected:
    void SetUp() override
    {
        CarrierFixture::SetUp();
        if (HasFatalFailure())
            return;
        carrier(QStringLiteral("testc"), QStringLiteral("tap"));
        // Both recipients get the carrier testc, which the first test looks for in the routed
        // rows.
        for (const char* r : {"pat", "sam"})
            bound(QStringLiteral("INSERT INTO \"users\" (\"user\", \"full_name\", \"carrier\", \"id\", "
                                 "\"ascii_service\") VALUES (?, ?, 'testc', '555', TRUE)"),
                  {QLatin1String(r), QLatin1String(r)});
        // Logging to disk gives the ZLSched.log that the tests print when a wait runs out.
        rawExec(QStringLiteral("UPDATE \"settings\" SET \"log_level\" = 3, \"log_to_disk\" = TRUE, \"sched_poll\" = 1, "
                               "\"rizedavi_enabled\" = TRUE"));
        rawExec(QStringLiteral("UPDATE \"control\" SET \"sched_run\" = TRUE, \"zephlink_state\" = FALSE, "
                               "\"rizedavi_state\" = FALSE, \"roverid_state\" = FALSE, \"zovera_state\" = FALSE, "
                               "\"vedezo_state\" = FALSE, \"dazazuzaz_state\" = FALSE"));
        rawExec(QStringLiteral("UPDATE \"dialers\" SET \"state\" = FALSE, \"run\" = FALSE"));
    }
    // A queued row to the group, requested at requested.
    void queue(const QString& group, const QString& requested)
    {
        // The time fills the requested, sent and last-try columns, and the group fills the user
        // and both recipient columns. Passing both values in one arg call replaces the markers in
        // a single pass, so neither value is searched for markers itself.
        rawExec(QStringLiteral(
                    "INSERT INTO \"messages\" (\"user\", \"pin\", \"message\", \"carrier\", \"date_time_requested\","
                    " \"date_time_sent\", \"frm\", \"sent\", \"error\", \"ascii_file\", \"mail_file\", \"lock\","
                    " \"scheduled\", \"ordinix_index\", \"repeat_interval\", \"repeat_stop\", \"station\", \"retries\","
                    " \"last_try\", \"transaction\", \"creator_name\", \"creator_machine\", \"original_recipient\","
                    " \"last_recipient\", \"server\", \"archived\", \"priority\", \"dialer\") VALUES ('%2', '',"
                    " 'Pump 3', '', '%1', '%1', 'ops', FALSE, FALSE, '', '', FALSE, FALSE, 0, 0, '1899-12-30 00:00:00', 0,"
                    " 0, '%1', 901, 'op', 'ws1', '%2', '%2', '', FALSE, 0, 0)")
                    .arg(requested, group));
    }
    void startScheduler(const QString& fakeTime = {})
    {
        closeRaw();
        QProcessEnvironment env = environment();
        // Without a time the scheduler runs on the real clock.
        if (!fakeTime.isEmpty()) {
            // The monotonic clock stays real, so that waits and timeouts in the scheduler keep
            // their normal length.
            env.insert(QStringLiteral("FAKETIME_DONT_FAKE_MONOTONIC"), QStringLiteral("1"));
            // With the @ in front, libfaketime starts the clock at this time and lets it run on; a
            // bare time would freeze it.
            env.insert(QStringLiteral("FAKETIME"), QLatin1Char('@') + fakeTime);
            // The preload is set for the child process alone, so the clock of the test stays real.
            // The library has to be installed under this path.
            env.insert(QStringLiteral("LD_PRELOAD"),
                       QStringLiteral("/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1"));
        }
        sched.setProcessEnvironment(env);
        sched.setStandardOutputFile(QProcess::nullDevice());
        sched.setStandardErrorFile(QProcess::nullDevice());
        sched.start(program(QStringLiteral("zlsched")), {});
        // A failure here leaves this helper only; the calling test carries on to its own checks.
        ASSERT_TRUE(sched.waitForStarted(10000));
    }
    QString rowsFor(const QString& user)
    {
        return rawValue(QStringLiteral("SELECT COUNT(*) FROM \"messages\" WHERE \"user\" = '%1'").arg(user));
    }
    void TearDown() override
    {
        // The state is checked because a test may have ended before it started the scheduler. The
        // process is stopped first, as it would otherwise still be working on what the base
        // TearDown removes.
        if (sched.state() != QProcess::NotRunning) {
            sched.kill();
            sched.waitForFinished(5000);
        }
        CarrierFixture::TearDown();
    }
    QProcess sched;
};

TEST_P(GroupRoadTest, RowToAPageMadeGroupBecomesOneRowPerMember)
{
    start();
    mdlZLAdmin::PathHead = QStringLiteral("Groups");
    auto* add = open<zladmin::groups::add_group>(QStringLiteral("add_group"));
    ASSERT_NE(add, nullptr);
    EXPECT_TRUE(add->fascii.isChecked());
    type(add->ffull_name, QStringLiteral("Night Shift"));
    press(Qt::Key_Return);
    // The node shows the key the page made from the typed name: Night Shift became night_shift.
    auto* members = dynamic_cast<zladmin::groups::group_maint*>(openNode(QStringLiteral("group_night_shift_members")));
    ASSERT_NE(members, nullptr);
    members->non_list.setFocus();
    // Ctrl+A moves all entries offered, here pat and sam, since no other recipients or groups were
    // added.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
    QTest::mouseClick(&members->Command3, Qt::LeftButton);
    // Fatal, because without both members the wait below could only run out.
    ASSERT_EQ(rawValue(QStringLiteral("SELECT COUNT(*) FROM \"groups\" WHERE \"group\" = 'night_shift'")),
              QStringLiteral("2"));

    startScheduler();
    // A time 11 seconds back makes the row due as soon as the scheduler sees it.
    queue(QStringLiteral("night_shift"),
          mdlDatabase::NowCorrected().addSecs(-11).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    const auto memberRows = [&] {
        // Counts rows addressed to the members and carrying their carrier; the queued row itself
        // is addressed to night_shift and does not count.
        return rawValue(QStringLiteral("SELECT COUNT(*) FROM \"messages\" WHERE \"user\" IN ('pat', 'sam') AND "
                                       "\"carrier\" = 'testc'"));
    };
    EXPECT_TRUE(waitFor([&] { return memberRows() == QLatin1String("2"); }, 30000))
        << readFile(path(QStringLiteral("Logs/ZLSched.log"))).toStdString();
}

TEST_P(GroupRoadTest, OnCallGroupRoutesOnlyToTheMemberOnCall)
{
    start();
    mdlZLAdmin::TimeFormatName = QStringLiteral("Short Time");
    mdlZLAdmin::PathHead = QStringLiteral("Groups");
    auto* add = open<zladmin::groups::add_group>(QStringLiteral("add_group"));
    ASSERT_NE(add, nullptr);
    type(add->ffull_name, QStringLiteral("Night"));
    // Leaving the name box comes before the schedule button, as the schedule window already
    // expects the key night while the group is still being added.
    press(Qt::Key_Tab);
    add->fon_call.click();
    // Pat is on call from Saturday 22:00 to Sunday 06:00 and the scheduler's
    // clock says Sunday 05:00. On PostgreSQL the scheduler takes the weekday
    // from the server's clock, which libfaketime cannot set (the time of day
    // stays the faked 05:00): there the period is 04:00 to 06:00 of the
    // server's weekday.
    QString period = QStringLiteral("night\tpat\tSaturday\t22:00\tSunday\t06:00");
    // One minute before the faked 05:00, so the row is already due.
    QString requested = QStringLiteral("2026-12-20 04:59:00");
    if (pg()) {
        // Rounding to whole seconds gives text that the format string below can parse.
        const QDateTime now = QDateTime::fromString(rawValue(QStringLiteral("SELECT to_char(LOCALTIMESTAMP(0), "
                                                                            "'YYYY-MM-DD HH24:MI:SS')")),
                                                    QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        // Qt counts Monday as 1 to Sunday as 7, while DayName is given Sunday as 1. Sunday: 7 % 7
        // + 1 = 1; Monday: 1 % 7 + 1 = 2; Saturday: 6 % 7 + 1 = 7.
        const QString day = zladmin::groups::frmOnCallSched::DayName(now.date().dayOfWeek() % 7 + 1);
        // Start and stop fall on the same weekday, and the faked 05:00 lies between the two times.
        // The one arg call fills both day places.
        period = QStringLiteral("night\tpat\t%1\t04:00\t%1\t06:00").arg(day);
        requested = now.addSecs(-60).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    }
    // The handler must be in place before the click on btnOnCall, which opens the window.
    prompt->onWindow(QStringLiteral("frmOnCallSched"), [&](QWidget& w) {
        auto& s = static_cast<zladmin::groups::frmOnCallSched&>(w);
        EXPECT_EQ(s.GroupKey, QStringLiteral("night"));
        // One grid row is tab-separated text: group, member, start day, start time, stop day, stop
        // time. pat is entered here before being a member of the group.
        s.OnCallGrid.AddItem(period);
        QTest::mouseClick(&s.btnAccept, Qt::LeftButton);
    });
    QTest::mouseClick(&add->btnOnCall, Qt::LeftButton);
    // The main window is made active again after the schedule window, so that the name box can
    // take the focus and Enter reaches it.
    QApplication::setActiveWindow(zladmin::MainWindow());
    add->ffull_name.setFocus();
    press(Qt::Key_Return);
    auto* members = dynamic_cast<zladmin::groups::group_maint*>(openNode(QStringLiteral("group_night_members")));
    ASSERT_NE(members, nullptr);
    members->non_list.setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
    QTest::mouseClick(&members->Command3, Qt::LeftButton);
    // The period survived both adding the group and the Apply on the Members page; without it the
    // routing below would prove nothing.
    ASSERT_EQ(rawValue(QStringLiteral("SELECT COUNT(*) FROM \"oncalltable\" WHERE \"group\" = 'night'")),
              QStringLiteral("1"));
    // Sunday, 20 December 2026, 05:00 by the scheduler's clock.
    startScheduler(QStringLiteral("2026-12-20 05:00:00"));
    queue(QStringLiteral("night"), requested);
    EXPECT_TRUE(waitFor([&] { return rowsFor(QStringLiteral("pat")) == QLatin1String("1"); }, 30000))
        << readFile(path(QStringLiteral("Logs/ZLSched.log"))).toStdString();
    // Checked after the row for pat has appeared. Both are members, so the absence of sam comes
    // from the schedule and not from the membership.
    EXPECT_EQ(rowsFor(QStringLiteral("sam")), QStringLiteral("0"));
    EXPECT_TRUE(prompt->drained());
}

ZL_DB_ENGINES(GroupRoadTest);

}  // namespace
