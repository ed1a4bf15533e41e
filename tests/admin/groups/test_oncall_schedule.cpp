// The on-call schedule of a group, opened from the Edit Group page as the
// administrator does: periods added, edited and deleted through the dialog
// and stored on Apply (days 1 to 7, times on the zero date), a time that
// reads as none refusing the Apply, and Cancel leaving the rows.
#include "admin/carriers/CarrierFixture.h"

#include "admin/groups/edit_group.h"
#include "admin/groups/frmOnCallSched.h"

using zladmin::groups::frmAddOncall;
using zladmin::groups::frmOnCallSched;

namespace {

class OnCallScheduleTest : public CarrierFixture {
protected:
    void SetUp() override
    {
        CarrierFixture::SetUp();
        if (HasFatalFailure())
            return;
        user(QStringLiteral("pat"), 'r');
        user(QStringLiteral("sam"), 'r');
        bound(QStringLiteral("INSERT INTO \"users\" (\"user\", \"group\", \"on_call\") VALUES ('o''night', TRUE, TRUE)"),
              {});
        bound(QStringLiteral("INSERT INTO \"groups\" (\"group\", \"user\") VALUES ('o''night', 'pat'), ('o''night', 'sam')"),
              {});
        bound(QStringLiteral("INSERT INTO \"oncalltable\" (\"group\", \"user\", \"start_day\", \"start_time\", "
                             "\"stop_day\", \"stop_time\") VALUES ('o''night', 'sam', 2, '1899-12-30 08:00:00', 2, "
                             "'1899-12-30 17:00:00')"),
              {});
        mdlZLAdmin::TimeFormatName = QStringLiteral("Short Time");
    }
    // Opens the schedule from the group's page; drive runs with it shown.
    void schedule(const std::function<void(frmOnCallSched&)>& drive)
    {
        auto* page = dynamic_cast<zladmin::groups::edit_group*>(openNode(QStringLiteral("group_o'night_settings")));
        ASSERT_NE(page, nullptr);
        prompt->onWindow(QStringLiteral("frmOnCallSched"), [&](QWidget& w) {
            drive(static_cast<frmOnCallSched&>(w));
            w.close();
        });
        QTest::mouseClick(&page->btnOnCall, Qt::LeftButton);
    }
    // The next dialog: recipient, days and times as the user picks them.
    void period(const char* user, const char* startDay, const char* startTime, const char* stopDay,
                const char* stopTime)
    {
        prompt->onWindow(QStringLiteral("frmAddOncall"), [=](QWidget& w) {
            auto& d = static_cast<frmAddOncall&>(w);
            d.fuser.setListIndex(d.fuser.findText(QLatin1String(user)));
            d.fstart_day.setListIndex(d.fstart_day.findText(QLatin1String(startDay)));
            d.fstop_day.setListIndex(d.fstop_day.findText(QLatin1String(stopDay)));
            d.fstart_time.setText(QLatin1String(startTime));
            d.fstop_time.setText(QLatin1String(stopTime));
            QTest::mouseClick(&d.btnApply, Qt::LeftButton);
        });
    }
    QStringList rows()
    {
        QStringList list;
        QSqlQuery q(raw());
        EXPECT_TRUE(q.exec(QStringLiteral("SELECT \"user\", \"start_day\", \"start_time\", \"stop_day\", \"stop_time\" "
                                          "FROM \"oncalltable\" WHERE \"group\" = 'o''night' ORDER BY \"user\"")));
        while (q.next())
            list << QStringLiteral("%1 %2 %3 %4 %5")
                        .arg(q.value(0).toString(), q.value(1).toString(),
                             q.value(2).toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")),
                             q.value(3).toString(), q.value(4).toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")));
        return list;
    }
};

TEST_P(OnCallScheduleTest, AddEditDeleteAndApply)
{
    start();
    schedule([&](frmOnCallSched& s) {
        ASSERT_EQ(s.OnCallGrid.ListCount(), 1);
        EXPECT_EQ(s.OnCallGrid.RowText(0),
                  QStringLiteral("o'night\tsam\tMonday\t8:00:00 AM\tMonday\t5:00:00 PM"));
        screenshot(&s, QStringLiteral("frmOnCallSched"));
        // Saturday night into Sunday morning.
        period("pat", "Saturday", "22:00", "Sunday", "06:00");
        QTest::mouseClick(&s.btnAdd, Qt::LeftButton);
        ASSERT_EQ(s.OnCallGrid.ListCount(), 2);
        // The dialog edits the first selected row.
        s.OnCallGrid.setListIndex(0);
        s.OnCallGrid.currentItem()->setSelected(true);
        period("sam", "Tuesday", "9:15 AM", "Tuesday", "18:30");
        QTest::mouseClick(&s.btnEdit, Qt::LeftButton);
        QTest::mouseClick(&s.btnAccept, Qt::LeftButton);
    });
    EXPECT_EQ(rows(), (QStringList{QStringLiteral("pat 7 1899-12-30 22:00 1 1899-12-30 06:00"),
                                   QStringLiteral("sam 3 1899-12-30 09:15 3 1899-12-30 18:30")}));
    // A time that reads as none: nothing is deleted. Then Delete and Cancel.
    schedule([&](frmOnCallSched& s) {
        s.OnCallGrid.topLevelItem(0)->setText(3, QStringLiteral("soon"));
        prompt->answer(QStringLiteral("Invalid Entry"), ZlAnswer::OK);
        QTest::mouseClick(&s.btnAccept, Qt::LeftButton);
        EXPECT_EQ(rows().size(), 2);
        s.OnCallGrid.topLevelItem(0)->setSelected(true);
        QTest::mouseClick(&s.btnDelete, Qt::LeftButton);
        EXPECT_EQ(s.OnCallGrid.ListCount(), 1);
        QTest::mouseClick(&s.btnCancel, Qt::LeftButton);
    });
    EXPECT_EQ(rows().size(), 2);
    EXPECT_TRUE(prompt->drained());
}

// A stored time with a date of its own shows with that date and is stored
// again with it; a date typed into a time box is dropped when it is left.
TEST_P(OnCallScheduleTest, ATimeWithADateKeepsItsDate)
{
    rawExec(QStringLiteral("UPDATE \"oncalltable\" SET \"start_time\" = '2026-01-05 08:00:00'"));
    start();
    schedule([&](frmOnCallSched& s) {
        ASSERT_EQ(s.OnCallGrid.ListCount(), 1);
        EXPECT_EQ(s.OnCallGrid.Cell(0, 3), QStringLiteral("1/5/2026 8:00:00 AM"));
        prompt->onWindow(QStringLiteral("frmAddOncall"), [](QWidget& w) {
            auto& d = static_cast<frmAddOncall&>(w);
            // The day lists take letters only: T walks Tuesday and Thursday.
            d.activateWindow();
            d.fstart_day.setFocus();
            ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
            for (const auto& [key, day] : {std::pair{Qt::Key_T, "Tuesday"}, std::pair{Qt::Key_T, "Thursday"},
                                           std::pair{Qt::Key_7, "Thursday"}, std::pair{Qt::Key_T, "Tuesday"}}) {
                QTest::keyClick(QApplication::focusWidget(), key);
                EXPECT_EQ(d.fstart_day.Text(), QLatin1String(day));
            }
            d.fstart_day.setListIndex(d.fstart_day.findText(QStringLiteral("Sunday")));
            d.fstop_time.setFocus();
            d.fstop_time.setText(QStringLiteral("2026-02-01 07:30"));
            d.fstart_time.setFocus();
            EXPECT_EQ(d.fstop_time.text(), QStringLiteral("07:30"));
            // Enter applies from the box, which is never left: the date stays.
            d.fstart_time.setText(QStringLiteral("2026-03-02 21:15"));
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        });
        QTest::mouseClick(&s.btnAdd, Qt::LeftButton);
        ASSERT_EQ(s.OnCallGrid.ListCount(), 2);
        QTest::mouseClick(&s.btnAccept, Qt::LeftButton);
    });
    EXPECT_EQ(rows(), (QStringList{QStringLiteral("pat 1 2026-03-02 21:15 1 1899-12-30 07:30"),
                                   QStringLiteral("sam 2 2026-01-05 08:00 2 1899-12-30 17:00")}));
    EXPECT_TRUE(prompt->drained());
}

ZL_DB_ENGINES(OnCallScheduleTest);

}  // namespace
