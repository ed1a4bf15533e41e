// The Edit Group page: a group's boxes gated by the interface switches, the
// mailbox rows, parked web page and on-call rows kept in step by an Apply, a
// display group's description-only page, and a group gone before opening.
#include "admin/carriers/CarrierFixture.h"

#include "support/FixtureModes.h"
#include "support/TwipsPlaces.h"

#include "admin/groups/add_group.h"
#include "admin/groups/edit_group.h"

#include <QDir>

using zladmin::groups::edit_group;

namespace {

// The seeded group "night" has each thing an Apply must keep in step: mailbox rows, a web folder
// with two pages and an on-call row. "wall" is the display group for the description-only page.
class EditGroupTest : public CarrierFixtureInUse {
protected:
    void SetUp() override
    {
        CarrierFixtureInUse::SetUp();
        if (HasFatalFailure())
            return;
        web = path(QStringLiteral("web/"));
        // vedezo_enabled is off while the row inserted next has tap_service TRUE. That mismatch
        // lets the tests see a stored service whose interface is switched off.
        bound(QStringLiteral("UPDATE \"settings\" SET \"roverid_enabled\" = TRUE, \"zovera_enabled\" = TRUE, "
                             "\"vedezo_enabled\" = FALSE, \"zovera_path\" = ?"),
              {web});
        bound(QStringLiteral("INSERT INTO \"users\" (\"user\", \"full_name\", \"group\", \"mail_service\", "
                             "\"web_service\", \"tap_service\", \"on_call\") VALUES ('night', 'Night', TRUE, TRUE, "
                             "TRUE, TRUE, TRUE)"),
              {});
        user(QStringLiteral("wall"), 'd', QStringLiteral("Wall"));
        // The empty server marks the local mailbox and the other row is a remote one, so the
        // counts can tell "all rows removed" from "local row put back".
        bound(QStringLiteral("INSERT INTO \"mailboxes\" (\"zluser\", \"mailuser\", \"server\") VALUES "
                             "('night', 'night', ''), ('night', 'r', 'pop.example.test')"),
              {});
        bound(QStringLiteral("INSERT INTO \"oncalltable\" (\"group\", \"user\", \"start_day\", \"stop_day\") VALUES "
                             "('night', 'someone', 1, 2)"),
              {});
        FixtureModes::Folder(web + QStringLiteral("night"));
        // Each file holds its own name as content. The ASSERT inside the loop leaves SetUp at
        // once, which is allowed because SetUp returns void.
        for (const char* f : {"default.htm", "index.htm"}) {
            QFile file(web + QStringLiteral("night/") + QLatin1String(f));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(f);
        }
    }
    QString count(const QString& sql) { return rawValue(sql); }
    // Ends in a slash, so paths are built by plain concatenation such as web +
    // "night/default.htm".
    QString web;
};

// Three Applies on one open page: services off, services on again, then a refused description.
// Each starts from the state the one before left, so their order matters.
TEST_P(EditGroupTest, ApplyKeepsMailboxWebPageAndOnCallInStep)
{
    // The group's mailbox, renamed on its mail page, with its login, kept
    // mail and an alias: RovErid unticked takes them with the row, so that
    // whoever takes the name later reads none of it.
    rawExec(QStringLiteral("UPDATE \"mailboxes\" SET \"mailuser\" = 'night.box' WHERE \"server\" = ''"));
    // The mailbox folder is named after mailuser, night.box, and not after the group. The alias is
    // a folder of its own, nightal, pointing back at night.box, so a removal that went by the
    // group's key would miss both.
    const QString boxes = dbDir() + QStringLiteral("MailBoxes/");
    writeFile(boxes + QStringLiteral("night.box/password"), "scrambled\r\n");
    writeFile(boxes + QStringLiteral("night.box/1.msg"), "kept");
    writeFile(boxes + QStringLiteral("night.box/aliases"), "nightal\r\n");
    writeFile(boxes + QStringLiteral("nightal/alias"), "night.box\r\n");
    start();
    // openNode gives a general page pointer; the cast yields null if the node opened some other
    // page, which the next assertion catches.
    auto* page = dynamic_cast<edit_group*>(openNode(QStringLiteral("group_night_settings")));
    ASSERT_NE(page, nullptr);
    EXPECT_FALSE(page->fuser.isEnabled());
    EXPECT_TRUE(page->fmail.isChecked() && page->fweb.isChecked() && page->fon_call.isChecked());
    EXPECT_FALSE(page->ftap.isChecked() || page->ftap.isEnabled());  // switched off
    EXPECT_FALSE(page->Command1.isEnabled());
    screenshot(page, QStringLiteral("edit_group"));
    // click() is used rather than setChecked() so that the boxes act as they do for a user, with
    // their clicked signals sent.
    page->fmail.click();
    page->fweb.click();
    page->fon_call.click();
    page->ffull_name.setFocus();
    press(Qt::Key_Return);
    // Zero means the remote pop.example.test row went as well as the local one.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM \"mailboxes\" WHERE \"zluser\" = 'night'")), QStringLiteral("0"));
    // The listing covers files and folders, so an empty result proves that night.box and the alias
    // folder nightal are both gone.
    EXPECT_EQ(QDir(boxes).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM \"oncalltable\"")), QStringLiteral("0"));
    // Unticking the web service parks the page instead of deleting it: default.htm leaves its
    // place and "disabled" appears in the folder, which is what makes the later restore possible.
    EXPECT_TRUE(QFile::exists(web + QStringLiteral("night/disabled")));
    EXPECT_FALSE(QFile::exists(web + QStringLiteral("night/default.htm")));
    // tap_service was TRUE in the seeded row and its box was never clicked. The Apply stores the
    // box as shown, unticked, so the column turns FALSE.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM \"users\" WHERE \"user\" = 'night' AND \"tap_service\" = "
                                   "FALSE AND \"mail_service\" = FALSE AND \"on_call\" = FALSE")),
              QStringLiteral("1"));
    // Back on: one local mailbox row, the page restored; no on-call rows.
    page->fmail.click();
    page->fweb.click();
    page->fon_call.click();
    type(page->ffull_name, QStringLiteral("Night Desk"));
    press(Qt::Key_Return);
    // The count is 1 and not the 2 seeded rows, as ticking the box again makes only the local
    // mailbox; the remote one does not come back.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM \"mailboxes\" WHERE \"zluser\" = 'night'")), QStringLiteral("1"));
    EXPECT_TRUE(QFile::exists(web + QStringLiteral("night/default.htm")));
    EXPECT_TRUE(QFile::exists(web + QStringLiteral("night/index.htm")));
    // The node's tag carries the description, so a changed one must reach the open tree without a
    // reload.
    EXPECT_EQ(form->tree.Tag(QStringLiteral("group_night")), QStringLiteral("Night Desk"));
    EXPECT_EQ(auditRows().filter(QStringLiteral("Group:night/Settings|Modified")).size(), 2);
    // A refused Description still leaves its audit row and asks nothing after.
    type(page->ffull_name, QStringLiteral("Night (x)"));
    prompt->answer(QStringLiteral("BAD GROUP"), ZlAnswer::OK);
    press(Qt::Key_Return);
    EXPECT_EQ(auditRows().filter(QStringLiteral("Group:night/Settings|Modified")).size(), 3);
    EXPECT_FALSE(mdlZLAdmin::ChangesMade);
    EXPECT_TRUE(prompt->drained());
}

// Covers the description-only Apply, then a group whose row vanishes while its node is still on
// show.
TEST_P(EditGroupTest, DisplayGroupAndGoneGroup)
{
    // Created before start() so that the tree is built with its node; the row is deleted further
    // down behind the program's back, leaving a node with nothing under it.
    user(QStringLiteral("gone"), 'g');
    start();
    auto* page = dynamic_cast<edit_group*>(openNode(QStringLiteral("display_group_wall_settings")));
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->DisplayGroupMode());
    EXPECT_FALSE(page->fmail.isVisible());
    type(page->ffull_name, QStringLiteral("Wall Board"));
    press(Qt::Key_Return);
    EXPECT_EQ(count(QStringLiteral("SELECT \"full_name\" FROM \"users\" WHERE \"user\" = 'wall'")),
              QStringLiteral("Wall Board"));
    EXPECT_EQ(auditRows().filter(QStringLiteral("Display-group:wall/Settings|Modified")).size(), 1);
    rawExec(QStringLiteral("DELETE FROM \"users\" WHERE \"user\" = 'gone'"));
    prompt->answer(QStringLiteral("Group Deleted"), ZlAnswer::OK);
    openNode(QStringLiteral("group_gone_settings"));
    // The node's removal may come after openNode returns, so it is waited for and not checked at
    // once.
    ASSERT_TRUE(waitFor([&] { return !form->tree.Exists(QStringLiteral("group_gone")); }));
    EXPECT_TRUE(prompt->drained());
}

// The edit page was drawn apart from the add page: narrower, its service
// boxes in other columns, its rules named the other way round.
TEST_P(EditGroupTest, ThePageStandsAtItsOwnPlacesNotTheAddPages)
{
    start();
    auto* page = dynamic_cast<edit_group*>(openNode(QStringLiteral("group_night_settings")));
    ASSERT_NE(page, nullptr);
    // Sizes are in twips, 1440 to the inch, so at 96 dpi 15 make a pixel: 3675 by 4005 is 245 by
    // 267 pixels, against a width of 250 for the add page.
    ExpectTwipsSize(*page, 3675, 4005);
    ExpectTwipsPlaces(*page, {
        {"Label2", 0, 0, 1095, 255},           {"ffull_name", 1200, 0, 2415, 285},
        {"Label1", 0, 360, 1095, 255},         {"fuser", 1200, 360, 2415, 285},
        {"Label11", 1080, 960, 1575, 255},     {"fascii", 240, 1200, 975, 255},
        {"fmail", 1320, 1200, 855, 255},       {"fserial", 2520, 1200, 975, 255},
        {"ftap", 240, 1440, 975, 255},         {"fweb", 1320, 1440, 1095, 255},
        {"fgui", 2520, 1440, 1095, 255},       {"Label4", 1080, 1920, 1695, 255},
        {"fon_call", 1200, 2280, 1335, 255},   {"btnOnCall", 1080, 2760, 1575, 375},
        {"Command1", 1320, 3600, 1095, 375},
    });
    // The rule ends at 3840, beyond the page's width of 3675, while the add page's rules stop at
    // 3720 inside its 3750. The two ends are therefore not interchangeable.
    ExpectTwipsLine(page->Line1, 0, 840, 3840, 840);
    ExpectTwipsLine(page->Line2, 0, 1800, 3840, 1800);
    // The add page keeps its own.
    zladmin::groups::add_group add(nullptr);
    // The places that tell the pages apart are compared here: fmail starts at 1440 instead of
    // 1320, and fascii is 885 wide instead of 975. Label16 sits exactly where the edit page has
    // Label4.
    ExpectTwipsSize(add, 3750, 4005);
    ExpectTwipsPlaces(add, {
        {"Label11", 1200, 960, 1575, 255}, {"fascii", 240, 1200, 885, 255}, {"fmail", 1440, 1200, 945, 255},
        {"fserial", 2640, 1200, 975, 255}, {"fweb", 1440, 1440, 975, 255},  {"fgui", 2640, 1440, 1095, 255},
        {"Label16", 1080, 1920, 1695, 255},
    });
    ExpectTwipsLine(add.Line2, 0, 840, 3720, 840);
    ExpectTwipsLine(add.Line1, 0, 1800, 3720, 1800);
}

ZL_DB_ENGINES(EditGroupTest);

}  // namespace
