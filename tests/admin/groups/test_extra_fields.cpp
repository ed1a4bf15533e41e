// The Extra Fields page of recipients, groups and display groups: what it
// loads and stores, the limits on leaving and on Enter, a manager no login
// name matches, an unreadable hold time, and an object gone.
#include "admin/carriers/CarrierFixture.h"

#include "admin/groups/frmExtra.h"

using zladmin::groups::frmExtra;

namespace {

// Seeds a recipient, a group and a display group, opens their Extra Fields pages through the tree
// and works them by keys and mouse. What a page shows is checked on its widgets, what it stored by
// reading the row back through value(), so a fault in loading cannot hide one in saving. Rows are
// inserted before start(), because the pages are reached through the nodes of the tree that is
// then built. Answers to message boxes are queued before the key or click that raises them.
class ExtraFieldsTest : public CarrierFixture {
protected:
    void SetUp() override
    {
        CarrierFixture::SetUp();
        // A fatal assertion in the base SetUp returns from that function alone, so without this
        // check the seeding would run on a half-built fixture.
        if (HasFatalFailure())
            return;
        // The doubled quote is SQL escaping: the stored creator is o'ps, which is the alias of ops
        // and no login name. The hold times carry a fixed date because the page uses just their
        // time of day.
        bound(QStringLiteral("INSERT INTO \"users\" (\"user\", \"full_name\", \"creator\", \"extra1\", \"hold\", "
                             "\"hold_start\", \"hold_stop\", \"priority\") VALUES ('pat', 'Pat', 'o''ps', 'x', TRUE, "
                             "'1899-12-30 22:00:00', '1899-12-30 08:00:00', 100)"),
              {});
        bound(QStringLiteral("INSERT INTO \"users\" (\"user\", \"group\", \"priority\") VALUES ('night', TRUE, 7)"), {});
        user(QStringLiteral("wall"), 'd', QStringLiteral("Wall"), QStringLiteral("ops"));
        bound(QStringLiteral("INSERT INTO \"security\" (\"username\", \"alias\") VALUES ('ops', 'o''ps'), ('zed', '')"),
              {});
    }
    QString value(const QString& key, const QString& column)
    {
        // Column and key go into the SQL text as they are, so pass plain names without quotes.
        return rawValue(QStringLiteral("SELECT \"%1\" FROM \"users\" WHERE \"user\" = '%2'").arg(column, key));
    }
    // Gives null when the node opens no form or one of another type, hence the ASSERT_NE after
    // each call.
    frmExtra* openExtra(const QString& node) { return dynamic_cast<frmExtra*>(openNode(node)); }
};

TEST_P(ExtraFieldsTest, RecipientFieldsLimitsAndHoldTimes)
{
    start();
    auto* page = openExtra(QStringLiteral("recipient_pat_advanced"));
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->lblComment1.text(), QStringLiteral("Comment1"));
    EXPECT_EQ(page->txtExtra1.text(), QStringLiteral("x"));
    // The alias the add page stored is shown and kept.
    EXPECT_EQ(page->lstCreator.Text(), QStringLiteral("o'ps"));
    EXPECT_EQ(page->txtStartHold.text(), QStringLiteral("10:00:00 PM"));
    EXPECT_TRUE(page->txtPriority.isVisible());
    EXPECT_FALSE(page->apply.isEnabled());
    screenshot(page, QStringLiteral("frmExtra"));
    // Each row is typed, left with Tab and compared with the text expected then. Priority is held
    // to 1 to 32000, so 0 becomes 1 and 40000 becomes 32000, while 12abc stays as typed. The rows
    // share one page and run in order: the last priority typed is the one the later Enter stores,
    // read as 12.
    const struct {
        QLineEdit* box;
        QString typed;
        QString after;
    } leaves[] = {
        {&page->txtPriority, QStringLiteral("0"), QStringLiteral("1")},
        {&page->txtPriority, QStringLiteral("40000"), QStringLiteral("32000")},
        {&page->txtPriority, QStringLiteral("12abc"), QStringLiteral("12abc")},
        {&page->txtStartHold, QStringLiteral(" 9:30 pm "), QStringLiteral("09:30 PM")},
        {&page->txtStopHold, QStringLiteral("6:05"), QStringLiteral("06:05 AM")},
        {&page->txtExtra2, QString(90, QLatin1Char('e')), QString(80, QLatin1Char('e'))},
    };
    for (const auto& l : leaves) {
        SCOPED_TRACE(l.typed.toStdString());
        type(*l.box, l.typed);
        press(Qt::Key_Tab);
        EXPECT_EQ(l.box->text(), l.after);
    }
    page->txtExtra3.setFocus();
    type(page->txtExtra3, QString(90, QLatin1Char('f')));
    press(Qt::Key_Return);  // Enter without leaving the box
    EXPECT_EQ(value(QStringLiteral("pat"), QStringLiteral("priority")), QStringLiteral("12"));
    // Enter came while the box still held all 90 characters, so the 80 stored show that Apply cuts
    // the text itself and does not rely on the box being left.
    EXPECT_EQ(value(QStringLiteral("pat"), QStringLiteral("extra3")).size(), 80);
    EXPECT_EQ(value(QStringLiteral("pat"), QStringLiteral("creator")), QStringLiteral("o'ps"));
    // Just the time part is compared, so the date stored with it does not matter. The typed 9:30
    // pm arrives as 21:30.
    EXPECT_TRUE(value(QStringLiteral("pat"), QStringLiteral("hold_start")).contains(QStringLiteral("21:30:00")));
    EXPECT_TRUE(value(QStringLiteral("pat"), QStringLiteral("hold_stop")).contains(QStringLiteral("06:05:00")));
    EXPECT_EQ(auditRows().filter(QStringLiteral("Recipient:pat/Advanced|Modified")).size(), 1);
    // A hold time that reads as none refuses the Apply; the row keeps its window.
    type(page->txtStopHold, QStringLiteral("soon"));
    prompt->answer(QStringLiteral("Invalid Entry"), ZlAnswer::OK);
    press(Qt::Key_Return);
    EXPECT_TRUE(value(QStringLiteral("pat"), QStringLiteral("hold_stop")).contains(QStringLiteral("06:05:00")));
    // Still one audit row, from the first Enter: the refused Apply wrote neither data nor audit.
    EXPECT_EQ(auditRows().filter(QStringLiteral("Recipient:pat/Advanced|Modified")).size(), 1);
    EXPECT_TRUE(prompt->drained());
}

TEST_P(ExtraFieldsTest, GroupKeepsItsPriorityAndDisplayGroupItsManagerOnly)
{
    // The row must exist when start() builds the tree, so that its node can still be opened after
    // the row is deleted below.
    user(QStringLiteral("gone"), 'g');
    start();
    auto* group = openExtra(QStringLiteral("group_night_advanced"));
    ASSERT_NE(group, nullptr);
    EXPECT_FALSE(group->txtPriority.isVisible());
    group->lstCreator.setListIndex(group->lstCreator.findText(QStringLiteral("zed")));
    group->txtExtra1.setFocus();
    press(Qt::Key_Return);
    // The hidden priority box must not be written back: the seeded 7 survives an Apply that did
    // change the creator.
    EXPECT_EQ(value(QStringLiteral("night"), QStringLiteral("priority")), QStringLiteral("7"));
    EXPECT_EQ(value(QStringLiteral("night"), QStringLiteral("creator")), QStringLiteral("zed"));
    auto* wall = openExtra(QStringLiteral("display_group_wall_advanced"));
    ASSERT_NE(wall, nullptr);
    EXPECT_FALSE(wall->txtExtra1.isVisible());
    EXPECT_EQ(wall->lstCreator.Text(), QStringLiteral("ops"));
    wall->lstCreator.setListIndex(0);
    QTest::mouseClick(&wall->apply, Qt::LeftButton);
    // In Qt a null QString equals an empty one, so this holds whether the cleared column is stored
    // as null or as empty text.
    EXPECT_EQ(value(QStringLiteral("wall"), QStringLiteral("creator")), QString());
    EXPECT_EQ(auditRows().filter(QStringLiteral("Display-group:wall/Advanced|Modified")).size(), 1);
    rawExec(QStringLiteral("DELETE FROM \"users\" WHERE \"user\" = 'gone'"));
    prompt->answer(QStringLiteral("Group Deleted"), ZlAnswer::OK);
    openNode(QStringLiteral("group_gone_advanced"));
    // The node is waited for, since it may leave the tree after openNode has returned.
    ASSERT_TRUE(waitFor([&] { return !form->tree.Exists(QStringLiteral("group_gone")); }));
    EXPECT_TRUE(prompt->drained());
}

ZL_DB_ENGINES(ExtraFieldsTest);

}  // namespace
