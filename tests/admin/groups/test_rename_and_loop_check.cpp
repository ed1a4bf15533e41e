// The rename window's checks as an opener sees them (what comes back in
// RenameNewName / RenameNewFullName and which box was shown), and the group
// loop check over stored memberships, foreign loops included.
#include "admin/shell/MainWindowFixture.h"

#include "admin/groups/frmRename.h"

#include <QApplication>

namespace {

// Drives the rename window the way an opener does and reads the outcome from the mdlZLAdmin
// globals, since the window itself returns nothing here; the loop check is called directly over
// rows the test has just stored. Each step queues its window handler or box answer on prompt
// before the action that brings the window up. The number and text of the boxes shown then tell a
// refusal from an acceptance, and drained() closes each test.
class RenameAndLoopTest : public MainWindowFixture {
protected:
    // An opener as the tree's rename commands are: load, fill, run modally;
    // the window is driven by keys on the focused control.
    void rename(const QString& fullName, const QString& key, const std::function<void(zladmin::frmRename&)>& drive)
    {
        // A new window per call, deleted once RunModal returns, so no text or focus carries over
        // from one case to the next.
        auto* window = new zladmin::frmRename(zladmin::MainWindow());
        window->Load();
        window->setWindowTitle(QStringLiteral("Rename Recipient"));
        window->lblNewName.setText(QStringLiteral("New recipient name"));
        window->txtNewName.setText(key);
        window->txtNewFullName.setText(fullName);
        // Queued before RunModal, which returns only when the window is done. The captures by
        // reference hold because the handler runs inside this call.
        prompt->onWindow(QStringLiteral("frmRename"), [&](QWidget& w) { drive(static_cast<zladmin::frmRename&>(w)); });
        Prompt().RunModal(*window);
        delete window;
    }

    void member(const QString& group, const QString& user)
    {
        // The arguments are pasted into the statement unquoted, so keys passed here must hold no
        // single quote.
        rawExec(QStringLiteral("INSERT INTO \"groups\" (\"group\", \"user\") VALUES ('%1', '%2')").arg(group, user));
    }
    void group(const QString& key)
    {
        // A group is a users row with its "group" flag set, while memberships stand in the groups
        // table. A member can therefore be stored without having a users row.
        rawExec(QStringLiteral("INSERT INTO \"users\" (\"user\", \"group\") VALUES ('%1', TRUE)").arg(key));
    }
};

TEST_P(RenameAndLoopTest, RenameChecksKeyThenFullNameThenEnding)
{
    // The key is trimmed, cut to 40 characters and lowercased before it is judged. The
    // 45-character key loses its five capitals, and the 42-character one loses its blank and x, so
    // neither is refused. "night desk" with the full name "(x)" gives the key's box, which shows
    // that the key is checked first. The endings _groups and _settings are refused in either case
    // of letters, while _group, _template and _members pass. A blank key shows no box and renames
    // nothing.
    const struct {
        QString key;
        QString fullName;
        QString boxTitle;  // "" none: accepted
        // Empty both for a refused key and for the blank one.
        QString newName;
    } cases[] = {
        {QStringLiteral("  Night.Desk  "), QStringLiteral("Night Desk"), {}, QStringLiteral("night.desk")},
        {QStringLiteral("abcdefghijabcdefghijabcdefghijabcdefghijABCDE"), QStringLiteral("x"), {},
         QStringLiteral("abcdefghijabcdefghijabcdefghijabcdefghij")},
        {QStringLiteral("abcdefghijabcdefghijabcdefghijabcdefghij x"), QStringLiteral("x"), {},
         QStringLiteral("abcdefghijabcdefghijabcdefghijabcdefghij")},
        {QStringLiteral("night desk"), QStringLiteral("(x)"), QStringLiteral("Bad Recipient"), {}},
        {QStringLiteral("o'neil"), QStringLiteral("x"), QStringLiteral("Bad Recipient"), {}},
        {QStringLiteral("say\"x"), QStringLiteral("x"), QStringLiteral("Bad Recipient"), {}},
        {QStringLiteral(".."), QStringLiteral("x"), QStringLiteral("Bad Recipient"), {}},
        {QStringLiteral("."), QStringLiteral("x"), QStringLiteral("Bad Recipient"), {}},
        {QStringLiteral("night"), QStringLiteral("Night (Desk)"), QStringLiteral("Bad Full Name"), {}},
        {QStringLiteral("night_groups"), QStringLiteral("x"), QStringLiteral("Illegal Short Name"), {}},
        {QStringLiteral("night_SETTINGS"), QStringLiteral("x"), QStringLiteral("Illegal Short Name"), {}},
        {QStringLiteral("night_group"), QStringLiteral("O'Neil, Pat-Lee"), {}, QStringLiteral("night_group")},
        {QStringLiteral("night_template"), QStringLiteral("x"), {}, QStringLiteral("night_template")},
        {QStringLiteral("night_members"), QStringLiteral("x"), {}, QStringLiteral("night_members")},
        {QStringLiteral("   "), QStringLiteral("x"), {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key.toStdString());
        if (!c.boxTitle.isEmpty())
            prompt->answer(c.boxTitle, ZlAnswer::OK);
        // The list of boxes grows over all cases, so a case is judged by the difference and not by
        // the total.
        const int boxesBefore = int(prompt->boxes.size());
        bool stayedOpen = false;
        rename(QStringLiteral("Old"), c.key, [&](zladmin::frmRename& w) {
            w.txtNewFullName.setText(c.fullName);
            // Moving the focus leaves the full-name box, which trims its text. The full names in
            // the table have no outer blanks, so they still compare equal below.
            w.txtNewName.setFocus();
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            // Read right after Enter: an accepted rename has closed the window, a refused one
            // leaves it up for another try.
            stayedOpen = w.isVisible();
            if (stayedOpen) {
                // The key box is never rewritten with the normalised key.
                EXPECT_EQ(w.txtNewName.text(), c.key);
                QTest::mouseClick(&w.btnCancel, Qt::LeftButton);
            }
        });
        EXPECT_EQ(stayedOpen, !c.boxTitle.isEmpty());
        // Refused cases follow accepted ones, so a name left over from the case before would show
        // here.
        EXPECT_EQ(mdlZLAdmin::RenameNewName, c.newName);
        EXPECT_EQ(prompt->boxes.size() - boxesBefore, c.boxTitle.isEmpty() ? 0 : 1);
        if (!c.boxTitle.isEmpty()) {
            EXPECT_EQ(prompt->boxes.last().title, c.boxTitle);
        }
        if (!c.newName.isEmpty()) {
            EXPECT_EQ(mdlZLAdmin::RenameNewFullName, c.fullName);
        } else {
            // For the blank key the full name is left open; the empty new name alone means that
            // nothing is renamed.
            EXPECT_TRUE(mdlZLAdmin::RenameNewFullName.isEmpty() || c.key.trimmed().isEmpty());
        }
    }
    EXPECT_TRUE(prompt->drained());
}

TEST_P(RenameAndLoopTest, RenameSelectsTheFullNameAndTrimsItWhenLeft)
{
    rename(QStringLiteral("  Pat O'Neil  "), QStringLiteral("pat"), [&](zladmin::frmRename& w) {
        ASSERT_EQ(QApplication::focusWidget(), &w.txtNewFullName);
        // The blanks are part of the selection: the text is shown as the opener gave it until the
        // box is left.
        EXPECT_EQ(w.txtNewFullName.selectedText(), QStringLiteral("  Pat O'Neil  "));
        // Tab leaves the box: trimmed and cut to 40 characters.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(w.txtNewFullName.text(), QStringLiteral("Pat O'Neil"));
        AdminFixture::screenshot(&w, QStringLiteral("frmRename"));
        QTest::mouseClick(&w.btnRename, Qt::LeftButton);
    });
    EXPECT_EQ(mdlZLAdmin::RenameNewName, QStringLiteral("pat"));
    EXPECT_EQ(mdlZLAdmin::RenameNewFullName, QStringLiteral("Pat O'Neil"));

    // Enter in the full-name box takes the text untrimmed; the close box
    // and Cancel give no rename.
    rename(QStringLiteral(" x "), QStringLiteral("pat2"),
           [&](zladmin::frmRename&) { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return); });
    // Trimming hangs on leaving the box and not on accepting, so this opener gets the blanks too.
    EXPECT_EQ(mdlZLAdmin::RenameNewFullName, QStringLiteral(" x "));
    rename(QStringLiteral("x"), QStringLiteral("pat3"), [&](zladmin::frmRename& w) { w.close(); });
    // The call before was accepted, so an empty name shows that closing the window clears the
    // result.
    EXPECT_EQ(mdlZLAdmin::RenameNewName, QString());
}

TEST_P(RenameAndLoopTest, LoopCheckFollowsStoredMemberGroupsOnly)
{
    // "q" and "ghost" are left out on purpose of the cases below: neither has a users row.
    for (const char* g : {"a", "b", "c", "d", "e", "x", "y", "z", "r_grp"})
        group(QLatin1String(g));
    rawExec(QStringLiteral("INSERT INTO \"users\" (\"user\") VALUES ('pat')"));
    // a > b > c > d > e: five deep.
    member(QStringLiteral("a"), QStringLiteral("b"));
    member(QStringLiteral("b"), QStringLiteral("c"));
    member(QStringLiteral("c"), QStringLiteral("d"));
    member(QStringLiteral("d"), QStringLiteral("e"));
    // A recipient member and a member without a users row lead nowhere.
    member(QStringLiteral("z"), QStringLiteral("pat"));
    member(QStringLiteral("z"), QStringLiteral("ghost"));
    // x > y > x: a loop among other groups.
    member(QStringLiteral("x"), QStringLiteral("y"));
    member(QStringLiteral("y"), QStringLiteral("x"));

    // The answer is true when the candidate already leads down to the group: from a the walk goes
    // b, c, d and finds e, while e has no members and so cannot lead to a. From x the walk for q
    // goes to y and back to x without meeting q, so it gives up with a box and answers false. The
    // same ring asked for x from y finds x at once and needs no box.
    const struct {
        const char* group;
        const char* candidate;
        bool loop;
        bool aborted;
    } cases[] = {
        {"e", "a", true, false}, {"e", "d", true, false},  {"c", "a", true, false},  {"a", "e", false, false},
        {"pat", "z", false, false}, {"ghost", "z", false, false}, {"q", "a", false, false},
        {"q", "x", false, true},  {"x", "y", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.group) + " in " + c.candidate);
        if (c.aborted)
            prompt->answer(QStringLiteral("Group loop check aborted"), ZlAnswer::OK);
        const int before = int(prompt->boxes.size());
        // An aborted check also answers false, so the box is the sole sign that the answer is not
        // a finding.
        EXPECT_EQ(mdlZLAdmin::group_loop_check(QLatin1String(c.group), QLatin1String(c.candidate)), c.loop);
        // One box per candidate, naming the group whose members closed the loop.
        ASSERT_EQ(prompt->boxes.size() - before, c.aborted ? 1 : 0);
        if (c.aborted) {
            EXPECT_EQ(prompt->boxes.last().text,
                      QStringLiteral("Unable to complete group loop check. A group loop is probable in y"));
        }
    }
    EXPECT_TRUE(prompt->drained());
}

ZL_DB_ENGINES(RenameAndLoopTest);

}  // namespace
