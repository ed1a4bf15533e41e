// The find window over the real tree: the match rule (text or tag, case-blind;
// Find First takes carriers by name alone), Next and Previous across the
// ticked branches with their one message, the letter keys, and a current
// match that outlives closing the window.
#include "admin/carriers/CarrierFixture.h"

#include "admin/groups/frmFindObject.h"
#include "admin/tree/TreeRegistry.h"

using zladmin::groups::frmFindObject;

namespace {

class FindObjectTest : public CarrierFixture {
protected:
    void SetUp() override
    {
        CarrierFixture::SetUp();
        if (HasFatalFailure())
            return;
        carrier(QStringLiteral("acme"), QStringLiteral("snp"));
        user(QStringLiteral("adisp"), 'r', QStringLiteral("A"));
        user(QStringLiteral("bob"), 'r', QStringLiteral("Night Dispatch"));
        user(QStringLiteral("carl"), 'r', QStringLiteral("Carl"));
        user(QStringLiteral("dispgroup"), 'g', QStringLiteral("G"));
        start();
    }
    // Opens the window as the branches' Find items do and keeps it open.
    frmFindObject* openFind(int findWhat)
    {
        prompt->onWindow(QStringLiteral("frmFindObject"), [](QWidget&) {});
        zladmin::tree::OpenModeless(QStringLiteral("frmFindObject"), zladmin::MainWindow(), findWhat);
        return frmFindObject::Instance();
    }
    QString selected() const { return form->tree.SelectedItem(); }
};

TEST_P(FindObjectTest, WalksTheTickedBranchesByTextOrTag)
{
    auto* find = openFind(2);
    ASSERT_NE(find, nullptr);
    EXPECT_TRUE(find->chkRecipients.isChecked() && !find->chkGroups.isChecked());
    screenshot(find, QStringLiteral("frmFindObject"));
    find->txtSearchString.setText(QStringLiteral("DISP"));
    find->btnFindFirst_Click();
    EXPECT_EQ(selected(), QStringLiteral("recipient_adisp"));
    EXPECT_EQ(find->txtFullName.text(), QStringLiteral("A"));
    EXPECT_TRUE(form->tree.Bold(QStringLiteral("recipient_adisp")));
    find->btnFindNext_Click();
    EXPECT_EQ(selected(), QStringLiteral("recipient_bob"));
    EXPECT_FALSE(form->tree.Bold(QStringLiteral("recipient_adisp")));
    // With Groups ticked too, Next goes on into the groups.
    find->chkGroups.setChecked(true);
    find->btnFindNext_Click();
    EXPECT_EQ(selected(), QStringLiteral("group_dispgroup"));
    prompt->answer(QStringLiteral("Find"), ZlAnswer::OK);
    find->btnFindNext_Click();
    EXPECT_EQ(prompt->boxes.last().text, QStringLiteral("No matches found"));
    EXPECT_EQ(selected(), QStringLiteral("group_dispgroup"));
    // After the message Next starts over at the first ticked branch.
    find->btnFindNext_Click();
    EXPECT_EQ(selected(), QStringLiteral("recipient_adisp"));
    // Previous right after: nothing before it, then from the last backwards.
    find->chkGroups.setChecked(false);
    prompt->answer(QStringLiteral("Find"), ZlAnswer::OK);
    find->btnFindPrevious_Click();
    find->btnFindPrevious_Click();
    EXPECT_EQ(selected(), QStringLiteral("recipient_bob"));
    EXPECT_TRUE(prompt->drained());
}

TEST_P(FindObjectTest, CarriersByNameFirstAndByCodeAfter)
{
    auto* find = openFind(1);
    ASSERT_NE(find, nullptr);
    find->txtSearchString.setText(QStringLiteral("snp"));
    prompt->answer(QStringLiteral("Find"), ZlAnswer::OK);
    find->btnFindFirst_Click();
    find->btnFindNext_Click();
    EXPECT_EQ(selected(), QStringLiteral("carrier_acme"));
    EXPECT_EQ(find->txtFullName.text(), QStringLiteral("acme"));
    // No box ticked: every operation reports.
    find->chkCarriers.setChecked(false);
    for (int i = 0; i < 3; ++i)
        prompt->answer(QStringLiteral("Find"), ZlAnswer::OK);
    find->btnFindFirst_Click();
    find->btnFindNext_Click();
    find->btnFindPrevious_Click();
    EXPECT_TRUE(prompt->drained());
}

TEST_P(FindObjectTest, LetterKeysOffTheSearchBoxAndTheMatchOutlivesClosing)
{
    auto* find = openFind(2);
    ASSERT_NE(find, nullptr);
    find->txtSearchString.setFocus();
    QTest::keyClicks(&find->txtSearchString, QStringLiteral("fnc"));
    EXPECT_EQ(find->txtSearchString.text(), QStringLiteral("fnc"));
    find->txtSearchString.setText(QStringLiteral("a"));
    find->chkRecipients.setFocus();
    QTest::keyClick(&find->chkRecipients, Qt::Key_F);
    EXPECT_EQ(selected(), QStringLiteral("recipient_adisp"));
    QTest::keyClick(&find->chkRecipients, Qt::Key_C);
    EXPECT_FALSE(find->isVisible());
    // Reopened from Ctrl+F: texts empty, Next goes on after the last match.
    auto* again = openFind(6);
    EXPECT_EQ(again, find);
    EXPECT_TRUE(again->txtSearchString.text().isEmpty());
    EXPECT_TRUE(again->chkGroups.isChecked());
    again->btnFindNext_Click();
    EXPECT_EQ(selected(), QStringLiteral("recipient_bob"));
}

ZL_DB_ENGINES(FindObjectTest);

}  // namespace
