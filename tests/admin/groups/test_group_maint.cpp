// The membership page on the real road: what it offers, moving entries by
// mouse and keys, Copy from, the loop refusal (own group, a deeper chain, a
// foreign loop that only aborts its chain), the stored difference with the
// on-call periods of removed members, and the closing question.
#include "admin/carriers/CarrierFixture.h"

#include "admin/groups/group_maint.h"
#include "admin/groups/rgroup_maint.h"

using zladmin::groups::group_maint;

namespace {

// Works the two-list membership pages by mouse and keys and compares the rows they store with what
// the lists showed. SetUp lays out a small graph that the tests share: night holds pat and ghost,
// outer holds night, and x and y hold each other. Each test adds its own rows, calls start(),
// opens a page, moves entries and applies; answers to message boxes are queued before the action
// that raises them, and drained() at the end shows that none was left over. The pages list
// collects the groups reported through UpdateGroupListHook.
class GroupMaintTest : public CarrierFixture {
protected:
    void SetUp() override
    {
        CarrierFixture::SetUp();
        if (HasFatalFailure())
            return;
        // A lower-case letter, a capital and a digit at the front let the tests check the order of
        // the lists and which keys the copy box takes.
        for (const char* r : {"pat", "Bob", "7even"})
            user(QLatin1String(r), 'r');
        for (const char* g : {"night", "day", "outer", "x", "y"})
            user(QLatin1String(g), 'g');
        user(QStringLiteral("board"), 'd');
        member(QStringLiteral("night"), QStringLiteral("pat"));
        member(QStringLiteral("night"), QStringLiteral("ghost"));  // no users row
        member(QStringLiteral("outer"), QStringLiteral("night"));
        member(QStringLiteral("x"), QStringLiteral("y"));
        member(QStringLiteral("y"), QStringLiteral("x"));
        // This is the one on-call row of the base data, so a count of 0 later means that the
        // period of pat in night was removed.
        bound(QStringLiteral("INSERT INTO \"oncalltable\" (\"group\", \"user\", \"start_day\", \"stop_day\") "
                             "VALUES ('night', 'pat', 1, 2)"),
              {});
        mdlZLAdmin::UpdateGroupListHook = [this](const QString& g) { pages << g; };
    }
    void TearDown() override
    {
        // The hook captures this fixture, so it is cleared before the fixture goes; a later call
        // would append to a list that no longer exists.
        mdlZLAdmin::UpdateGroupListHook = nullptr;
        CarrierFixture::TearDown();
    }
    void member(const QString& group, const QString& user)
    {
        bound(QStringLiteral("INSERT INTO \"groups\" (\"group\", \"user\") VALUES (?, ?)"), {group, user});
    }
    // Reads the table directly, so it also returns members the page does not show, such as ghost.
    // The ORDER BY makes the result comparable with a fixed list.
    QStringList stored(const QString& group)
    {
        QStringList users;
        QSqlQuery q(raw());
        q.prepare(QStringLiteral("SELECT \"user\" FROM \"groups\" WHERE \"group\" = ? ORDER BY \"user\""));
        q.addBindValue(group);
        EXPECT_TRUE(q.exec());
        while (q.next())
            users << q.value(0).toString();
        return users;
    }
    // Takes the first column in the order displayed, with the "(G) " mark that the group pages put
    // before groups.
    static QStringList entries(const ZlList& list)
    {
        QStringList texts;
        for (int i = 0; i < list.ListCount(); ++i)
            texts << list.Cell(i, 0);
        return texts;
    }
    group_maint* openMembers(const QString& group)
    {
        // Null when another form or none was opened, which the callers catch with ASSERT_NE.
        return dynamic_cast<group_maint*>(openNode(QStringLiteral("group_%1_members").arg(group)));
    }
    QStringList pages;
};

TEST_P(GroupMaintTest, OffersTheTreeAndMovesByMouseAndKeys)
{
    start();
    auto* page = openMembers(QStringLiteral("night"));
    ASSERT_NE(page, nullptr);
    // ghost is stored as a member but has no users row, so the page leaves it out.
    EXPECT_EQ(entries(page->member_list), QStringList{QStringLiteral("pat")});
    // Groups come first, then recipients, without regard to case. Missing are pat, already a
    // member, the page's own group night, and the display group board.
    EXPECT_EQ(entries(page->non_list),
              (QStringList{QStringLiteral("(G) day"), QStringLiteral("(G) outer"), QStringLiteral("(G) x"),
                           QStringLiteral("(G) y"), QStringLiteral("7even"), QStringLiteral("Bob")}));
    QStringList copyFrom;
    for (int i = 0; i < page->cmbRecipients.ListCount(); ++i)
        copyFrom << page->cmbRecipients.List(i);
    EXPECT_EQ(copyFrom, (QStringList{QString(), QStringLiteral("day"), QStringLiteral("outer"), QStringLiteral("x"),
                                     QStringLiteral("y")}));
    EXPECT_FALSE(page->Command3.isEnabled());
    screenshot(page, QStringLiteral("group_maint"));

    // A left press moves the entry under the pointer; the last one left is
    // selected in its place.
    const QRect bob = page->non_list.visualItemRect(page->non_list.topLevelItem(5));
    // Item 5 is Bob, the last of the six entries. The click goes to the viewport because the
    // item's rectangle is in viewport coordinates.
    QTest::mouseClick(page->non_list.viewport(), Qt::LeftButton, {}, bob.center());
    EXPECT_EQ(entries(page->member_list), (QStringList{QStringLiteral("Bob"), QStringLiteral("pat")}));
    // Five entries are left after the move, and the last of them is 7even.
    EXPECT_EQ(page->non_list.Cell(page->non_list.ListIndex(), 0), QStringLiteral("7even"));
    EXPECT_TRUE(page->Command3.isEnabled() && mdlZLAdmin::ChangesMade);
    // Enter on the focused list moves its selection back; the last entry moved
    // leaves the new last one selected.
    page->member_list.setFocus();
    // Row 1 is pat, since the list now reads Bob, pat.
    page->member_list.setListIndex(1);
    press(Qt::Key_Return);
    EXPECT_EQ(entries(page->member_list), QStringList{QStringLiteral("Bob")});
    EXPECT_EQ(page->member_list.ListIndex(), 0);
    // Ctrl+A from wherever the focus is, Ctrl+R back.
    page->cmbRecipients.setFocus();
    // The key goes to whichever widget holds the focus, so this also shows that the shortcut works
    // while neither list has it.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(page->non_list.ListCount(), 0);
    // The focus follows the entries: non_list is empty now, so it passes to the list that received
    // them, and Ctrl+R brings it back.
    EXPECT_EQ(QApplication::focusWidget(), &page->member_list);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_R, Qt::ControlModifier);
    EXPECT_EQ(page->member_list.ListCount(), 0);
    EXPECT_EQ(QApplication::focusWidget(), &page->non_list);
}

TEST_P(GroupMaintTest, ApplyStoresTheDifferenceAndDropsOnCallOfRemoved)
{
    bound(QStringLiteral("UPDATE \"settings\" SET \"zovera_enabled\" = TRUE"), {});
    start();
    auto* page = openMembers(QStringLiteral("night"));
    ASSERT_NE(page, nullptr);
    page->member_list.setListIndex(0);  // pat
    page->member_list.setFocus();
    press(Qt::Key_Space);
    page->non_list.setListIndex(page->non_list.FindRow(QStringLiteral("(G) day")));
    page->non_list.setFocus();
    press(Qt::Key_Space);
    QTest::mouseClick(&page->Command3, Qt::LeftButton);
    // Apply writes the difference between the lists as loaded and as they are now: pat is deleted
    // and day inserted, without its "(G) " mark. ghost was never in the list, so it counts as no
    // difference and its row stays. Rewriting the whole membership from the list would lose it.
    EXPECT_EQ(stored(QStringLiteral("night")), (QStringList{QStringLiteral("day"), QStringLiteral("ghost")}));
    EXPECT_EQ(rawValue(QStringLiteral("SELECT COUNT(*) FROM \"oncalltable\"")), QStringLiteral("0"));
    EXPECT_EQ(auditRows().filter(QStringLiteral("Group:night/Members|Modified")).size(), 1);
    // The hook was called once, and with the group that changed.
    EXPECT_EQ(pages, QStringList{QStringLiteral("night")});
    EXPECT_FALSE(page->Command3.isEnabled());
    // An Apply with nothing changed still leaves its audit row.
    QTest::mouseClick(&page->Command3, Qt::LeftButton);
    // The first Apply disabled the button, so this click does not reach its handler and the count
    // stays at 1. Enabling it by hand below lets the next click through.
    EXPECT_EQ(auditRows().filter(QStringLiteral("Group:night/Members|Modified")).size(), 1);
    page->Command3.setEnabled(true);
    QTest::mouseClick(&page->Command3, Qt::LeftButton);
    EXPECT_EQ(auditRows().filter(QStringLiteral("Group:night/Members|Modified")).size(), 2);
}

TEST_P(GroupMaintTest, LoopsAreRefusedAndForeignLoopsOnlyAbortTheirChain)
{
    start();
    auto* page = openMembers(QStringLiteral("night"));
    ASSERT_NE(page, nullptr);
    // Copy from a group that holds this one: the page's own group appears.
    page->cmbRecipients.setListIndex(page->cmbRecipients.findText(QStringLiteral("outer")));
    // Copying replaces the member list, so pat is gone from it and the one member of outer, night,
    // is there instead, although the page never offers its own group.
    EXPECT_EQ(entries(page->member_list), QStringList{QStringLiteral("(G) night")});
    prompt->answer(QStringLiteral("Illegal Group Member"), ZlAnswer::OK);
    QTest::mouseClick(&page->Command3, Qt::LeftButton);
    // The refusal comes before any write: both stored members of night are unchanged.
    EXPECT_EQ(stored(QStringLiteral("night")), (QStringList{QStringLiteral("ghost"), QStringLiteral("pat")}));
    // The entries on the page still differ from the table, so the flag has to stay set after a
    // refusal.
    EXPECT_TRUE(mdlZLAdmin::ChangesMade);
    // outer holds night: outer may not join night.
    page->cmbRecipients.setListIndex(0);
    page->non_list.setListIndex(page->non_list.FindRow(QStringLiteral("(G) outer")));
    page->non_list.setFocus();
    press(Qt::Key_Return);
    prompt->answer(QStringLiteral("Illegal Group Member"), ZlAnswer::OK);
    QTest::mouseClick(&page->Command3, Qt::LeftButton);
    // Neither of the two refused Applies left an audit row.
    EXPECT_TRUE(auditRows().filter(QStringLiteral("Group:night")).isEmpty());
    // x and y hold each other: joining x only aborts that chain, once.
    page->member_list.setListIndex(page->member_list.FindRow(QStringLiteral("(G) outer")));
    page->member_list.setFocus();
    press(Qt::Key_Return);
    page->non_list.setListIndex(page->non_list.FindRow(QStringLiteral("(G) x")));
    page->non_list.setFocus();
    press(Qt::Key_Return);
    // The check goes from x to y and back to x without meeting night, so it gives up this chain
    // with a message and the Apply goes on. One answer is queued, and drained() below shows that
    // it was used.
    prompt->answer(QStringLiteral("Group loop check aborted"), ZlAnswer::OK);
    QTest::mouseClick(&page->Command3, Qt::LeftButton);
    // Choosing the blank Copy from entry had emptied the member list, and outer was moved out
    // again, so x is the single entry at this Apply. pat is therefore deleted, x inserted, and the
    // unseen ghost kept.
    EXPECT_EQ(stored(QStringLiteral("night")), (QStringList{QStringLiteral("ghost"), QStringLiteral("x")}));
    EXPECT_TRUE(prompt->drained());
}

TEST_P(GroupMaintTest, ClosingQuestionAppliesToThePagesOwnGroup)
{
    start();
    auto* page = openMembers(QStringLiteral("day"));
    ASSERT_NE(page, nullptr);
    page->non_list.setListIndex(page->non_list.FindRow(QStringLiteral("Bob")));
    page->non_list.setFocus();
    press(Qt::Key_Return);
    prompt->answer(QStringLiteral("Changes Not Saved"), ZlAnswer::Yes);
    // Opening another page makes the changed one ask. By then night is being opened, and the Yes
    // must still save to day.
    openMembers(QStringLiteral("night"));
    EXPECT_EQ(stored(QStringLiteral("day")), QStringList{QStringLiteral("Bob")});
    // Were the save to follow the newly opened node, Bob would turn up here.
    EXPECT_EQ(stored(QStringLiteral("night")), (QStringList{QStringLiteral("ghost"), QStringLiteral("pat")}));
    EXPECT_TRUE(prompt->drained());
}

TEST_P(GroupMaintTest, DisplayGroupMembersWithTheLoopRefusal)
{
    user(QStringLiteral("wall2"), 'd');
    user(QStringLiteral("gone"), 'd');
    // wall2 holds board, so copying from it puts the page's own group into the list, together with
    // the harmless member day.
    member(QStringLiteral("board"), QStringLiteral("pat"));
    member(QStringLiteral("wall2"), QStringLiteral("board"));
    member(QStringLiteral("wall2"), QStringLiteral("day"));
    bound(QStringLiteral("INSERT INTO \"oncalltable\" (\"group\", \"user\", \"start_day\", \"stop_day\") "
                         "VALUES ('board', 'pat', 1, 2)"),
          {});
    start();
    auto* page = dynamic_cast<zladmin::groups::dgroup_maint*>(openNode(QStringLiteral("display_group_board_members")));
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(entries(page->member_list), QStringList{QStringLiteral("pat")});
    QStringList copyFrom;
    for (int i = 0; i < page->cmbRecipients.ListCount(); ++i)
        copyFrom << page->cmbRecipients.List(i);
    // Here the copy box offers the other display groups after the blank entry, and no ordinary
    // groups.
    EXPECT_EQ(copyFrom, (QStringList{QString(), QStringLiteral("gone"), QStringLiteral("wall2")}));
    screenshot(page, QStringLiteral("dgroup_maint"));
    // Copy from a display group that holds this one: refused, nothing written.
    page->cmbRecipients.setListIndex(2);
    // Index 2 is wall2; its members board and day replace pat.
    EXPECT_EQ(entries(page->member_list), (QStringList{QStringLiteral("(G) board"), QStringLiteral("(G) day")}));
    EXPECT_EQ(QApplication::focusWidget(), &page->non_list);
    prompt->answer(QStringLiteral("Illegal Group Member"), ZlAnswer::OK);
    QTest::mouseClick(&page->Command3, Qt::LeftButton);
    EXPECT_EQ(stored(QStringLiteral("board")), QStringList{QStringLiteral("pat")});
    // Without itself the copy is stored; display groups keep no on-call rows.
    page->member_list.setListIndex(page->member_list.FindRow(QStringLiteral("(G) board")));
    page->member_list.setFocus();
    press(Qt::Key_Return);
    QTest::mouseClick(&page->Command3, Qt::LeftButton);
    EXPECT_EQ(stored(QStringLiteral("board")), QStringList{QStringLiteral("day")});
    // pat has left board, yet the row seeded for board and pat remains: this Apply does not touch
    // oncalltable.
    EXPECT_EQ(rawValue(QStringLiteral("SELECT COUNT(*) FROM \"oncalltable\" WHERE \"group\" = 'board'")),
              QStringLiteral("1"));
    EXPECT_EQ(auditRows().filter(QStringLiteral("Group:board/Members|Modified")).size(), 1);
    // A display group gone before opening: the page leaves without a word.
    rawExec(QStringLiteral("DELETE FROM \"users\" WHERE \"user\" = 'gone'"));
    // The form may be deleted while the test waits. QPointer then turns null, so the condition
    // asks Unloaded() only of a form that still exists.
    QPointer<ZlForm> closing = openNode(QStringLiteral("display_group_gone_members"));
    ASSERT_TRUE(waitFor([&] { return !closing || closing->Unloaded(); }));
    EXPECT_TRUE(prompt->drained());
}

TEST_P(GroupMaintTest, GroupsOfARecipient)
{
    bound(QStringLiteral("UPDATE \"settings\" SET \"zovera_enabled\" = TRUE"), {});
    int allPages = 0;
    mdlZLAdmin::UpdateAllGroupListsHook = [&] { ++allPages; };
    // Each name is both the flag column to set and, without its underscores, the key of the
    // recipient: ad_hoc gives adhoc. SQL cannot bind a column name, so that part goes in through
    // arg while the key is bound.
    for (const char* kind : {"email_only", "ad_hoc", "multi_page"})
        bound(QStringLiteral("INSERT INTO \"users\" (\"user\", \"%1\") VALUES (?, TRUE)").arg(QLatin1String(kind)),
              {QLatin1String(kind).toString().remove(QLatin1Char('_'))});
    user(QStringLiteral("gone"), 'r');
    start();
    auto* page = dynamic_cast<zladmin::groups::rgroup_maint*>(openNode(QStringLiteral("recipient_pat_groups")));
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(entries(page->member), QStringList{QStringLiteral("night")});
    // The display group board is not offered, and these lists show groups without the "(G) " mark.
    EXPECT_EQ(entries(page->non_member), (QStringList{QStringLiteral("day"), QStringLiteral("outer"),
                                                      QStringLiteral("x"), QStringLiteral("y")}));
    screenshot(page, QStringLiteral("rgroup_maint"));
    // The copy box copies on a letter only: a digit (7even is offered), the
    // blank or Backspace leaves both lists as they are.
    page->cmbRecipients.setFocus();
    for (const Qt::Key k : {Qt::Key_7, Qt::Key_Space, Qt::Key_Backspace})
        press(k);
    EXPECT_EQ(page->cmbRecipients.ListIndex(), 0);
    EXPECT_EQ(entries(page->member), QStringList{QStringLiteral("night")});
    EXPECT_FALSE(page->apply.isEnabled());
    page->member.setListIndex(0);
    page->member.setFocus();
    press(Qt::Key_Space);
    page->non_member.setListIndex(page->non_member.FindRow(QStringLiteral("day")));
    page->non_member.setFocus();
    press(Qt::Key_Return);
    QTest::mouseClick(&page->apply, Qt::LeftButton);
    // One Apply from the recipient's side changes two groups: pat leaves night and joins day. The
    // other member of night is left alone.
    EXPECT_EQ(stored(QStringLiteral("night")), QStringList{QStringLiteral("ghost")});
    EXPECT_EQ(stored(QStringLiteral("day")), QStringList{QStringLiteral("pat")});
    EXPECT_EQ(rawValue(QStringLiteral("SELECT COUNT(*) FROM \"oncalltable\"")), QStringLiteral("0"));
    EXPECT_EQ(auditRows().filter(QStringLiteral("Recipient:pat/Groups|Modified")).size(), 1);
    // The refresh of all pages runs once for the whole Apply, not once for each group changed.
    EXPECT_EQ(allPages, 1);
    // The kinds that belong to no group, and a recipient gone.
    for (const char* key : {"emailonly", "adhoc", "multipage"}) {
        SCOPED_TRACE(key);
        prompt->answer(QStringLiteral("Groups Not Enabled"), ZlAnswer::OK);
        openNode(QStringLiteral("recipient_%1_groups").arg(QLatin1String(key)));
        // The refused page gives way to the about panel; waiting for it keeps the next round from
        // starting while the old panel is still closing.
        ASSERT_TRUE(waitFor([&] { return mdlZLAdmin::CurrentPanelName == mdlZLAdmin::about_form_name; }));
        EXPECT_TRUE(form->tree.Exists(QStringLiteral("recipient_%1").arg(QLatin1String(key))));
        EXPECT_EQ(form->tree.SelectedItem(), QStringLiteral("recipient_%1").arg(QLatin1String(key)));
    }
    // multipage is the last key of the loop, so the last box is the one for that kind.
    EXPECT_EQ(prompt->boxes.last().text, QStringLiteral("Multi-Page recipients can't belong to groups"));
    rawExec(QStringLiteral("DELETE FROM \"users\" WHERE \"user\" = 'gone'"));
    prompt->answer(QStringLiteral("Recipient Deleted"), ZlAnswer::OK);
    openNode(QStringLiteral("recipient_gone_groups"));
    EXPECT_FALSE(form->tree.Exists(QStringLiteral("recipient_gone")));
    EXPECT_TRUE(prompt->drained());
    // The lambda holds the local allPages by reference and TearDown does not clear this hook, so
    // it is cleared here before the variable goes out of scope.
    mdlZLAdmin::UpdateAllGroupListsHook = nullptr;
}

ZL_DB_ENGINES(GroupMaintTest);

}  // namespace
