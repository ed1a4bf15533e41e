// The account dialogs on both engines, driven as the tree opens them: adding
// (defaults, the rights mask with disabled boxes still counting, the field
// rules also at Apply, an existing name updated), the Windows-login marker,
// editing without ever showing the password (an empty field keeps it),
// passwords the scramble cannot keep refused, the pick lists' letters, and
// the deletion with and without the owner change.
#include "MainWindowFixture.h"

#include "admin/shell/frmChangeOwner.h"
#include "admin/shell/frmNewUser.h"
#include "admin/shell/frmSecurity.h"
#include "admin/tree/TreeRegistry.h"
#include "shared/text/mdlZLCommonScramble.h"

#include <QTest>

namespace {

using namespace mdlZLAdmin;
using zladmin::frmChangeOwner;
using zladmin::frmNewUser;
using zladmin::frmSecurity;

// Drives the account list and the account dialog against a database holding the accounts bob and
// bea. A test first leaves its steps for the inner dialog with account(), then calls users(),
// whose body clicks Add or Edit; the inner steps run inside that click, and the list's steps go on
// after it. Values collected through captured references are checked once users() has returned,
// against the database and the audit.
class Accounts : public MainWindowFixture {
protected:
    void SetUp() override
    {
        MainWindowFixture::SetUp();
        // A failed ASSERT in the base set-up returns only from the function it stands in, so
        // without this check the insert would run against a start-up that never got to its window.
        if (HasFatalFailure())
            return;
        // The rows go in after the start-up road has run, so the main window opened before either
        // account existed. The passwords are stored scrambled, the form the dialogs read. Both go
        // through one two-argument arg() call, which fills the places in a single pass: a "%"
        // followed by a digit in the first scrambled text is not taken for a place.
        rawExec(QStringLiteral("INSERT INTO \"security\" (\"username\", \"password\", \"rights\", \"alias\", "
                               "\"station\") VALUES ('bob', '%1', 4096, '', 10), ('bea', '%2', 1, '', 10)")
                    .arg(mdlZLCommon::Scramble(QStringLiteral("old secret")), mdlZLCommon::Scramble(QStringLiteral("x"))));
    }
    // Opens "Users" as the tree does and lets body drive it.
    void users(std::function<void(frmSecurity&)> body)
    {
        // The handler has to be in place before OpenModal, since it is what works the window and
        // closes it. The cast is unchecked, so the window name and the class must match.
        prompt->onWindow(QStringLiteral("frmSecurity"), [body](QWidget& w) { body(static_cast<frmSecurity&>(w)); });
        zladmin::tree::OpenModal(QStringLiteral("frmSecurity"), zladmin::MainWindow());
    }
    // The account dialog, opened by Add or Edit inside users().
    void account(std::function<void(frmNewUser&)> body)
    {
        // Only registers the steps; nothing opens here. Call it before users(), or the click on
        // Add or Edit meets a dialog with no steps to drive it.
        prompt->onWindow(QStringLiteral("frmNewUser"), [body](QWidget& w) { body(static_cast<frmNewUser&>(w)); });
    }
    // Finds the account by an exact match on the first column; -1 when it is not listed. Callers
    // pass the result straight to lstUsername_Click, so the account must exist.
    static int rowOf(const frmSecurity& list, const QString& name)
    {
        for (int i = 0; i < list.lstUsername.ListCount(); ++i)
            if (list.lstUsername.Cell(i, 0) == name)
                return i;
        return -1;
    }
    QString securityValue(const char* column, const QString& user)
    {
        // Quotes in the user name are doubled, so O'Neil reads as one SQL literal; the column name
        // goes in as it is. The refusal test counts on an account without a row giving an empty
        // text.
        return rawValue(QStringLiteral("SELECT \"%1\" FROM \"security\" WHERE \"username\" = '%2'")
                            .arg(QLatin1String(column), QString(user).replace(QLatin1Char('\''), QStringLiteral("''"))));
    }
};

TEST_P(Accounts, AddsWithTheRightsMaskAndFieldRules)
{
    QStringList listed;
    account([&](frmNewUser& d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("New User"));
        EXPECT_EQ(d.txtSender.text(), QStringLiteral("%LoginName%"));
        EXPECT_EQ(d.txtStation.text(), QStringLiteral("10"));
        EXPECT_EQ(d.lstAlias.ListCount(), 3);  // empty, bea, bob
        EXPECT_EQ(d.RightsMask(), 0);
        screenshot(&d, QStringLiteral("frmNewUser"));
        // The outer blanks must go, while the quote, the percent sign and the backslash must come
        // through the SQL, the list and the audit unchanged.
        typeAndLeave(d.txtUsername, QStringLiteral("  O'Neil %\\ "));
        typeAndLeave(d.txtPassword, QStringLiteral("p'w%"));
        // The click lands near the left edge, on the box itself: the default is the widget's
        // centre, which can lie beyond the label's clickable part when the widget is wide.
        QTest::mouseClick(&d.chkConnectors, Qt::LeftButton, {}, QPoint(6, d.chkConnectors.height() / 2));
        QTest::mouseClick(&d.chkAdmin, Qt::LeftButton, {}, QPoint(6, d.chkAdmin.height() / 2));
        // Connectors was ticked before Admin disabled it. Its tick must still count in the stored
        // mask, which a mask built from enabled boxes alone would lose.
        EXPECT_FALSE(d.chkConnectors.isEnabled());  // disabled, still ticked
        EXPECT_TRUE(d.chkClient.isEnabled());
        QTest::mouseClick(&d.chkClientAdmin, Qt::LeftButton, {}, QPoint(6, d.chkClientAdmin.height() / 2));
        EXPECT_FALSE(d.chkClient.isEnabled());
        d.txtStation.setText(QStringLiteral("40000"));  // never left: the rule runs at Apply
        d.txtSender.setText(QStringLiteral("  ops  "));
        QTest::mouseClick(&d.btnApply, Qt::LeftButton);
    });
    users([&](frmSecurity& list) {
        screenshot(&list, QStringLiteral("frmSecurity"));
        QTest::mouseClick(&list.btnAdd, Qt::LeftButton);
        // The click on Add comes back only when the account dialog is done, so this reads the list
        // as refreshed after Apply.
        for (int i = 0; i < list.lstUsername.ListCount(); ++i)
            listed << list.lstUsername.Cell(i, 0);
    });
    // The order is by name, not by insertion: bob was inserted before bea.
    EXPECT_EQ(listed, (QStringList{QStringLiteral("bea"), QStringLiteral("bob"), QStringLiteral("O'Neil %\\")}));
    const QString name = QStringLiteral("O'Neil %\\");
    EXPECT_EQ(securityValue("rights", name), QStringLiteral("2053"));  // 1 + 4 + 2048
    EXPECT_EQ(mdlZLCommon::Unscramble(securityValue("password", name)), QStringLiteral("p'w%"));
    EXPECT_EQ(securityValue("station", name), QStringLiteral("32000"));
    EXPECT_EQ(securityValue("sender", name), QStringLiteral("ops"));
    // The last field, the login, is empty.
    EXPECT_EQ(auditRows().last(), QStringLiteral("User:O'Neil %\\|Added|"));

    // Station rules when the field is left; all thirteen boxes.
    const struct {
        const char* typed;
        // The text expected once the field is left: 5 is too low and becomes 0, 40000 is cut to
        // 32000, text that is no number becomes 0, and 25 stays.
        const char* shown;
    } stations[] = {{"5", "0"}, {"40000", "32000"}, {"abc", "0"}, {"25", "25"}};
    account([&](frmNewUser& d) {
        for (const auto& s : stations) {
            typeAndLeave(d.txtStation, QLatin1String(s.typed));
            EXPECT_EQ(d.txtStation.text(), QLatin1String(s.shown)) << s.typed;
        }
        // The Windows-login box is no right, so it is left out. setChecked also works on a box
        // that another tick has disabled, where a mouse click would be ignored, so the order of
        // the boxes does not matter.
        for (QCheckBox* box : d.findChildren<QCheckBox*>())
            if (box != &d.chkUseWinPassword)
                box->setChecked(true);
        // Thirteen boxes with one bit each give 2^13 - 1 = 8191; two boxes sharing a bit, or one
        // missing from the mask, would give less.
        EXPECT_EQ(d.RightsMask(), 8191);
        // An existing name typed as new: updated, no second row.
        typeAndLeave(d.txtUsername, QStringLiteral("bob"));
        QTest::mouseClick(&d.btnApply, Qt::LeftButton);
    });
    int rows = 0;
    users([&](frmSecurity& list) {
        QTest::mouseClick(&list.btnAdd, Qt::LeftButton);
        rows = list.lstUsername.ListCount();
    });
    // bea, bob and the account added above; a duplicate bob would make it four.
    EXPECT_EQ(rows, 3);
    EXPECT_EQ(securityValue("rights", QStringLiteral("bob")), QStringLiteral("8191"));
    EXPECT_EQ(rawValue(QStringLiteral("SELECT COUNT(*) FROM \"security\" WHERE \"username\" = 'bob'")), QStringLiteral("1"));
    EXPECT_EQ(auditRows().last(), QStringLiteral("User:bob|Modified|"));
}

TEST_P(Accounts, RefusesBlankNamesAndPasswordsTheScrambleCannotKeep)
{
    const struct {
        const char* name;
        QString password;
        // The title of the expected refusal, or null where the account must be accepted. The
        // checks in the loop all follow from it.
        const char* title;
    } cases[] = {{"   ", QStringLiteral("pw"), "Bad Username"},
                 {"neo", QStringLiteral("pass\u20ac"), nullptr},  // the euro sign is in Windows-1252
                 {"zed", QStringLiteral("\u0416\u0417"), "Bad Password"},
                 {"zoe", QString(84, QLatin1Char('p')), "Bad Password"}};
    for (const auto& c : cases) {
        bool stayed = false;
        // Queued before the dialog opens, because the box comes up in the middle of the click on
        // Apply.
        if (c.title)
            prompt->answer(QLatin1String(c.title), ZlAnswer::OK);
        account([&](frmNewUser& d) {
            d.txtUsername.setText(QLatin1String(c.name));
            d.txtPassword.setText(c.password);
            QTest::mouseClick(&d.btnApply, Qt::LeftButton);
            // A refusal leaves the dialog open for correction. It must then be cancelled, or the
            // click on Add would not return to the list.
            stayed = d.isVisible();
            if (stayed)
                QTest::mouseClick(&d.btnCancel, Qt::LeftButton);
        });
        users([&](frmSecurity& list) { QTest::mouseClick(&list.btnAdd, Qt::LeftButton); });
        EXPECT_EQ(stayed, c.title != nullptr) << c.name;
        // Trimmed as the dialog stores names; the blank name becomes empty and must match no row.
        const QString stored = securityValue("password", QLatin1String(c.name).trimmed());
        EXPECT_EQ(stored.isEmpty(), c.title != nullptr) << c.name;
        if (!c.title) {
            EXPECT_EQ(mdlZLCommon::Unscramble(stored), c.password);
        }
    }
    // One box per refused case, in order: the accepted "neo" adds none, and the blank name is
    // reported without a password box.
    EXPECT_EQ(prompt->titles(), (QStringList{QStringLiteral("Bad Username"), QStringLiteral("Bad Password"),
                                             QStringLiteral("Bad Password")}));
}

TEST_P(Accounts, EditNeverShowsThePasswordAndKeepsItUnlessTyped)
{
    // Kept in its scrambled form, so the later comparison shows the stored text itself unchanged.
    const QString before = securityValue("password", QStringLiteral("bob"));
    // Opens the list anew for each edit and looks bob's row up again, so each body sees what the
    // previous Apply stored.
    const auto editBob = [&](std::function<void(frmNewUser&)> body) {
        account(body);
        users([&](frmSecurity& list) {
            list.lstUsername_Click(rowOf(list, QStringLiteral("bob")));
            QTest::mouseClick(&list.btnEdit, Qt::LeftButton);
        });
    };
    editBob([](frmNewUser& d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Edit User"));
        EXPECT_FALSE(d.txtUsername.isEnabled());
        EXPECT_EQ(d.txtPassword.text(), QString());
        EXPECT_EQ(d.RightsMask(), 4096);
        QTest::mouseClick(&d.btnApply, Qt::LeftButton);
    });
    EXPECT_EQ(securityValue("password", QStringLiteral("bob")), before);

    // To the Windows login: the marker; shown again ticked, the field off.
    editBob([](frmNewUser& d) {
        // Typed before the box is ticked: the marker must win over a password already in the
        // field.
        d.txtPassword.setText(QStringLiteral("ignored"));
        d.chkUseWinPassword.setChecked(true);
        QTest::mouseClick(&d.btnApply, Qt::LeftButton);
    });
    EXPECT_EQ(mdlZLCommon::Unscramble(securityValue("password", QStringLiteral("bob"))), QStringLiteral("%Ntlogon%"));
    editBob([](frmNewUser& d) {
        EXPECT_TRUE(d.chkUseWinPassword.isChecked());
        EXPECT_FALSE(d.txtPassword.isEnabled());
        d.chkUseWinPassword.setChecked(false);
        // With the box unticked, the typed password must replace the marker.
        d.txtPassword.setText(QStringLiteral("new one"));
        QTest::mouseClick(&d.btnApply, Qt::LeftButton);
    });
    EXPECT_EQ(mdlZLCommon::Unscramble(securityValue("password", QStringLiteral("bob"))), QStringLiteral("new one"));

    // An alias naming an account that is gone shows empty and is stored so.
    rawExec(QStringLiteral("UPDATE \"security\" SET \"alias\" = 'gone' WHERE \"username\" = 'bob'"));
    editBob([](frmNewUser& d) {
        EXPECT_EQ(d.lstAlias.currentText(), QString());
        // Letters pick the next entry with that initial; digits do nothing.
        d.lstAlias.setFocus();
        // The entries are empty, bea, bob. From the empty one the first B goes to bea, the second
        // on to bob.
        QTest::keyClick(&d.lstAlias, Qt::Key_B);
        EXPECT_EQ(d.lstAlias.currentText(), QStringLiteral("bea"));
        QTest::keyClick(&d.lstAlias, Qt::Key_B);
        EXPECT_EQ(d.lstAlias.currentText(), QStringLiteral("bob"));
        QTest::keyClick(&d.lstAlias, Qt::Key_7);
        EXPECT_EQ(d.lstAlias.currentText(), QStringLiteral("bob"));
        // The letters left bob selected; entry 0 is the empty one, so Apply stores no alias in
        // place of "gone".
        d.lstAlias.setCurrentIndex(0);
        QTest::mouseClick(&d.btnApply, Qt::LeftButton);
    });
    EXPECT_EQ(securityValue("alias", QStringLiteral("bob")), QString());
    EXPECT_TRUE(prompt->boxes.empty());
}

TEST_P(Accounts, DeleteMovesManagedObjectsOrStops)
{
    // bob owns two objects and bea one, so a move from bob to bea must end with three for bea.
    rawExec(QStringLiteral("INSERT INTO \"users\" (\"user\", \"creator\") VALUES ('r1', 'bob'), ('g1', 'bob'), "
                           "('r2', 'bea')"));
    // Cancelled owner change: nothing deleted, list kept.
    prompt->answer(QStringLiteral("Confirmation"), ZlAnswer::Yes);
    prompt->onWindow(QStringLiteral("frmChangeOwner"), [](QWidget& w) {
        auto& d = static_cast<frmChangeOwner&>(w);
        EXPECT_EQ(d.lstAlias.ListCount(), 2);  // the account being deleted included
        screenshot(&d, QStringLiteral("frmChangeOwner"));
        QTest::mouseClick(&d.btnCancel, Qt::LeftButton);
    });
    int rows = 0;
    users([&](frmSecurity& list) {
        list.lstUsername_Click(rowOf(list, QStringLiteral("bob")));
        QTest::mouseClick(&list.btnDelete, Qt::LeftButton);
        // The first Delete used up the choice. A second confirmation here would find no scripted
        // answer.
        QTest::mouseClick(&list.btnDelete, Qt::LeftButton);  // no new choice: nothing
        rows = list.lstUsername.ListCount();
    });
    EXPECT_EQ(rows, 2);
    // No is the default, so a stray Enter does not delete.
    EXPECT_EQ(prompt->boxes.last().defaultButton, ZlAnswer::No);
    EXPECT_EQ(rawValue(QStringLiteral("SELECT COUNT(*) FROM \"security\" WHERE \"username\" = 'bob'")), QStringLiteral("1"));
    EXPECT_EQ(rawValue(QStringLiteral("SELECT COUNT(*) FROM \"users\" WHERE \"creator\" = 'bob'")), QStringLiteral("2"));

    // Owner change applied: the objects move, then the account goes.
    prompt->answer(QStringLiteral("Confirmation"), ZlAnswer::Yes);
    prompt->onWindow(QStringLiteral("frmChangeOwner"), [](QWidget& w) {
        auto& d = static_cast<frmChangeOwner&>(w);
        d.lstAlias.setText(QStringLiteral("bea"));
        QTest::mouseClick(&d.btnApply, Qt::LeftButton);
    });
    QStringList left;
    users([&](frmSecurity& list) {
        list.lstUsername_Click(rowOf(list, QStringLiteral("bob")));
        QTest::mouseClick(&list.btnDelete, Qt::LeftButton);
        for (int i = 0; i < list.lstUsername.ListCount(); ++i)
            left << list.lstUsername.Cell(i, 0);
    });
    EXPECT_EQ(left, QStringList{QStringLiteral("bea")});
    // bea's own r2 plus r1 and g1 taken over from bob.
    EXPECT_EQ(rawValue(QStringLiteral("SELECT COUNT(*) FROM \"users\" WHERE \"creator\" = 'bea'")), QStringLiteral("3"));
    EXPECT_EQ(rawValue(QStringLiteral("SELECT COUNT(*) FROM \"security\" WHERE \"username\" = 'bob'")), QStringLiteral("0"));
    EXPECT_EQ(auditRows().last(), QStringLiteral("User:bob|Deleted|"));

    // No managed objects: no owner change; a No keeps the account.
    prompt->answer(QStringLiteral("Confirmation"), ZlAnswer::No);
    prompt->answer(QStringLiteral("Confirmation"), ZlAnswer::Yes);
    users([&](frmSecurity& list) {
        // By now all three objects belong to bea, the account about to be deleted; clearing the
        // owner leaves her none to hand over.
        rawExec(QStringLiteral("UPDATE \"users\" SET \"creator\" = ''"));
        list.lstUsername_Click(0);
        QTest::mouseClick(&list.btnDelete, Qt::LeftButton);
        // Chosen again, since Delete without a new choice does nothing, as seen above.
        list.lstUsername_Click(0);
        QTest::mouseClick(&list.btnDelete, Qt::LeftButton);
        rows = list.lstUsername.ListCount();
    });
    EXPECT_EQ(rows, 0);
    EXPECT_EQ(rawValue(QStringLiteral("SELECT COUNT(*) FROM \"security\"")), QStringLiteral("0"));
    EXPECT_TRUE(prompt->drained());
}

// TEST_P bodies run only for a suite that is instantiated with parameters, so the name here must
// be the fixture's.
ZL_DB_ENGINES(Accounts);

}  // namespace
