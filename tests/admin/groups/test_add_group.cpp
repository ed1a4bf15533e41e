// The Add Group page in both modes: its checks in their order, the stored
// group and display-group rows, the mailbox row, the tree nodes and the
// web-form list.
#include "admin/carriers/CarrierFixture.h"

#include "admin/groups/add_group.h"
#include "support/FixtureModes.h"

using zladmin::groups::add_group;

namespace {

// Both tests drive the page through its widgets and then read the database, the audit rows and the
// tree, so a pass means the effects were stored and not just shown. The group "night" from SetUp
// is what the refused keys night_email and night_members build on.
class AddGroupTest : public CarrierFixtureInUse {
protected:
    // A fatal assertion in the base SetUp only returns from that function, so the failure has to
    // be tested here before more rows are added to a half-built fixture.
    void SetUp() override
    {
        CarrierFixtureInUse::SetUp();
        if (HasFatalFailure())
            return;
        user(QStringLiteral("night"), 'g');
    }
    // PathHead has to be set before the page opens: the same class serves both modes, and
    // "Display-groups" here is what makes DisplayGroupMode() true. The result can be null, so
    // callers assert it first.
    add_group* openAdd(const QString& branch)
    {
        mdlZLAdmin::PathHead = branch;
        return open<add_group>(QStringLiteral("add_group"));
    }
    // Both arguments are pasted into the SQL as they are. Column names therefore come already in
    // double quotes, and the key must hold no apostrophe, since one would end the literal early.
    QString column(const QString& key, const QString& columns)
    {
        return rawValue(QStringLiteral("SELECT %1 FROM \"users\" WHERE \"user\" = '%2'").arg(columns, key));
    }
};

// One page instance runs through all the cases, so each case must set both fields and cannot rely
// on what the one before it left behind.
TEST_P(AddGroupTest, ChecksInTheirOrder)
{
    start();
    auto* page = openAdd(QStringLiteral("Groups"));
    ASSERT_NE(page, nullptr);
    screenshot(page, QStringLiteral("add_group"));
    const struct {
        QString description;
        QString key;
        QString title;  // "" stored
        QString keyAfter;
    } cases[] = {
        {QString(), QStringLiteral("k"), QStringLiteral("No Description"), QStringLiteral("k")},
        {QStringLiteral("Sales (North)"), {}, QStringLiteral("BAD GROUP"), QStringLiteral("sales_north")},
        {QStringLiteral("O"), QStringLiteral("o'brien"), QStringLiteral("BAD GROUP"), QStringLiteral("o,brien")},
        {QStringLiteral("Up"), QStringLiteral(".."), QStringLiteral("BAD GROUP"), QStringLiteral("..")},
        {QStringLiteral("E"), QStringLiteral("night_email"), QStringLiteral("Bad Group"), QStringLiteral("night_email")},
        {QStringLiteral("???"), {}, QStringLiteral("Bad Group"), {}},
        {QStringLiteral("Dup"), QStringLiteral("someone"), QStringLiteral("Duplicate Name"), QStringLiteral("someone")},
        {QStringLiteral("Clash"), QStringLiteral("night_members"), QStringLiteral("Invalid Group"),
         QStringLiteral("night_members")},
        {QStringLiteral("Night Shift"), {}, {}, {}},
        {QStringLiteral("Team"), QStringLiteral("sales.team-2~x"), {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.description.toStdString() + " / " + c.key.toStdString());
        page->fuser.setText(c.key);
        page->ffull_name.setText(c.description);
        if (!c.title.isEmpty())
            prompt->answer(c.title, ZlAnswer::OK);
        // The boxes pile up over the whole loop, so each case compares the growth, 1 for a refusal
        // and 0 for a stored group.
        const int boxes = int(prompt->boxes.size());
        page->ffull_name.setFocus();
        // The fields were filled by setText and not by key presses, so the button is enabled by
        // hand and Return does not depend on the page having noticed an edit.
        page->Command1.setEnabled(true);
        press(Qt::Key_Return);
        EXPECT_EQ(int(prompt->boxes.size()) - boxes, c.title.isEmpty() ? 0 : 1);
        EXPECT_EQ(page->fuser.text(), c.keyAfter);
    }
    EXPECT_EQ(column(QStringLiteral("night_shift"), QStringLiteral("\"full_name\"")), QStringLiteral("Night Shift"));
    EXPECT_FALSE(column(QStringLiteral("sales.team-2~x"), QStringLiteral("\"user\"")).isEmpty());
    EXPECT_TRUE(column(QStringLiteral("night_members"), QStringLiteral("\"user\"")).isEmpty());
    // Of the ten cases two are stored and one is the clash, which makes 3; the other seven
    // refusals must leave no "Created" row.
    EXPECT_EQ(auditRows().filter(QStringLiteral("|Created|")).size(), 3);  // the clash keeps its audit row
    EXPECT_TRUE(prompt->drained());
}

// Ticks and switches are followed into each place they reach: the user row, the mailbox row, the
// list file and the tree. The display group then shows what must be absent.
TEST_P(AddGroupTest, GroupAndDisplayGroupRows)
{
    // The folder has to exist before the group is stored, as formdock.usr is read back from it
    // below.
    FixtureModes::Folder(path(QStringLiteral("cgi")));
    bound(QStringLiteral("UPDATE \"settings\" SET \"roverid_enabled\" = TRUE, \"zovera_enabled\" = TRUE, "
                         "\"gui_enabled\" = TRUE, \"zoveracgi_path\" = ?"),
          {path(QStringLiteral("cgi/"))});
    // The probe is put in place before anything is stored, and its mailbox_probe table is read
    // after the Apply.
    probeMailboxOrder();
    start();
    auto* page = openAdd(QStringLiteral("Groups"));
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->fmail.isChecked() && page->fweb.isChecked() && page->fgui.isChecked());
    EXPECT_FALSE(page->ftap.isEnabled());
    page->fon_call.click();
    EXPECT_TRUE(page->btnOnCall.isEnabled());
    // No key is typed, so "Ops Team" also checks that the key ops_team is derived from the
    // description.
    type(page->ffull_name, QStringLiteral("Ops Team"));
    press(Qt::Key_Return);
    EXPECT_EQ(column(QStringLiteral("ops_team"), QStringLiteral("\"group\", \"display_group\"")).isEmpty(), false);
    QSqlQuery q(raw());
    ASSERT_TRUE(q.exec(QStringLiteral("SELECT \"group\", \"display_group\", \"mail_service\", \"on_call\", "
                                      "\"maxchars\", \"priority\" FROM \"users\" WHERE \"user\" = 'ops_team'")));
    ASSERT_TRUE(q.next());
    // Booleans read as text differ by engine, "true" on PostgreSQL and "1" on the other, hence the
    // two expected strings for one and the same row.
    EXPECT_EQ(QStringList({q.value(0).toString(), q.value(1).toString(), q.value(2).toString(), q.value(3).toString(),
                           q.value(4).toString(), q.value(5).toString()})
                  .join(QLatin1Char(' ')),
              pg() ? QStringLiteral("true false true true 1024 100") : QStringLiteral("1 0 1 1 1024 100"));
    EXPECT_EQ(rawValue(QStringLiteral("SELECT COUNT(*) FROM \"mailboxes\" WHERE \"zluser\" = 'ops_team'")),
              QStringLiteral("1"));
    EXPECT_EQ(rawValue(QStringLiteral("SELECT n FROM mailbox_probe")), QStringLiteral("1"));
    QFile list(path(QStringLiteral("cgi/formdock.usr")));
    ASSERT_TRUE(list.open(QIODevice::ReadOnly));
    EXPECT_EQ(list.readAll(), QByteArray("ops_team\r\n"));
    // Email and WebPage stand here because both services were ticked; the display group below has
    // neither service and ends at Members.
    EXPECT_EQ(childTexts(QStringLiteral("group_ops_team")),
              (QStringList{QStringLiteral("Settings"), QStringLiteral("Advanced"), QStringLiteral("Members"),
                           QStringLiteral("Email"), QStringLiteral("WebPage")}));
    EXPECT_TRUE(page->fon_call.isChecked());  // kept for the next entry

    auto* board = openAdd(QStringLiteral("Display-groups"));
    ASSERT_NE(board, nullptr);
    EXPECT_TRUE(board->DisplayGroupMode());
    EXPECT_FALSE(board->fmail.isVisible());
    type(board->ffull_name, QStringLiteral("Wall"));
    press(Qt::Key_Return);
    ASSERT_TRUE(q.exec(QStringLiteral("SELECT \"group\", \"display_group\", \"mail_service\", \"web_service\" FROM "
                                      "\"users\" WHERE \"user\" = 'wall'")));
    ASSERT_TRUE(q.next());
    // A display group is stored with both flags TRUE, so a query on "group" alone finds it too.
    // toBool() reads either engine's form.
    EXPECT_TRUE(q.value(0).toBool() && q.value(1).toBool());
    EXPECT_FALSE(q.value(2).toBool() || q.value(3).toBool());
    EXPECT_EQ(childTexts(QStringLiteral("display_group_wall")),
              (QStringList{QStringLiteral("Settings"), QStringLiteral("Advanced"), QStringLiteral("Members")}));
    EXPECT_EQ(auditRows().filter(QStringLiteral("Display-group:wall|Created")).size(), 1);
}

ZL_DB_ENGINES(AddGroupTest);

}  // namespace
