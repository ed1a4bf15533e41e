// The tree form's own events in the real main window, on both engines: the
// bold selection after clicks and key releases, the tool tip of named
// objects, the Enter key kept from the tree, branches opened and closed by
// their marks and by keys, Ctrl+N and Ctrl+F with their
// modifiers, the backup offer on Activate with the
// backup-age check's periods, and the archive imports of an archive start.
#include "admin/tree/ObjectTreeFixture.h"

#include "admin/groups/frmFindObject.h"
#include "admin/tools/frmBrowseFolders.h"

#include "admin/tree/BackupAge.h"
#include "admin/tree/NodeSelect.h"
#include "admin/tree/TreeRegistry.h"
#include "shared/db/mdlDatabase.h"
#include "shared/files/mdlZLCommonFiles.h"
#include "support/FixtureModes.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QSignalSpy>

namespace {

using namespace mdlZLAdmin;
using zladmin::MainWindow;

class TreeEvents : public ObjectTreeFixture {
protected:
    void TearDown() override
    {
        zladmin::tree::RegisterBackupOffer({});
        zladmin::tree::UnregisterModeless(QStringLiteral("frmFindObject"));
        for (const QString& name : importNames)
            zladmin::tree::UnregisterFolderProcedure(name);
        ObjectTreeFixture::TearDown();
    }

    // The centre of the node's row in the tree's viewport, its parents opened.
    QPoint centre(const QString& key)
    {
        QTreeWidgetItem* item = form->tree.Item(key);
        for (QTreeWidgetItem* p = item->parent(); p; p = p->parent())
            p->setExpanded(true);
        form->tree.scrollToItem(item);
        return form->tree.visualItemRect(item).center();
    }
    void click(const QString& key)
    {
        QTest::mouseClick(form->tree.viewport(), Qt::LeftButton, {}, centre(key));
    }
    void moveOver(const QPoint& at)
    {
        QMouseEvent move(QEvent::MouseMove, at, form->tree.viewport()->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QCoreApplication::sendEvent(form->tree.viewport(), &move);
    }
    QStringList boldKeys() const
    {
        QStringList keys;
        QTreeWidgetItemIterator it(&form->tree);
        for (; *it; ++it)
            if ((*it)->font(0).bold())
                keys << form->tree.Key(*it);
        return keys;
    }

    const QStringList importNames{"ImportArchivedCarriers", "ImportArchivedRecipients", "ImportArchivedGroups",
                                  "ImportArchivedMessages"};
};

TEST_P(TreeEvents, TheBoldMarkFollowsClicksAndKeyReleases)
{
    user(QStringLiteral("bob"), 'r', QStringLiteral("Bob Smith"));
    user(QStringLiteral("carol"), 'r');
    start();
    click("recipient_bob");
    EXPECT_EQ(boldKeys(), QStringList{"recipient_bob"});
    click("recipient_carol");
    EXPECT_EQ(boldKeys(), QStringList{"recipient_carol"});
    EXPECT_EQ(form->LastSelectedNode, QStringLiteral("recipient_carol"));

    // A unit that marked a node of its own (the find dialog) is followed too.
    form->tree.SetBold("recipient_carol", false);
    form->tree.SetBold("recipient_bob", true);
    form->LastSelectedNode = QStringLiteral("recipient_bob");
    centre("recipient_carol_email");  // its parent open
    form->tree.SetSelected("recipient_carol_email");
    QTest::keyClick(&form->tree, Qt::Key_Up);
    EXPECT_EQ(boldKeys(), QStringList{"recipient_carol_groups"});

    // The marked node gone: the next click marks without an error.
    form->tree.Remove("recipient_carol");
    click("recipient_bob");
    EXPECT_EQ(boldKeys(), QStringList{"recipient_bob"});
}

// Expanding selects the node expanded, except when the view opens a branch to
// show a node a unit selected inside it (the find dialog's way).
TEST_P(TreeEvents, ExpandingSelectsTheNodeUnlessItRevealsTheSelection)
{
    user(QStringLiteral("bob"), 'r');
    start();
    form->tree.SetSelected("program");
    form->tree.SetExpanded("recipients", true);
    EXPECT_TRUE(form->tree.Selected("recipients"));
    form->tree.SetExpanded("recipients", false);
    form->tree.SetSelected("recipient_bob_email");
    EXPECT_TRUE(form->tree.Expanded("recipients"));
    EXPECT_TRUE(form->tree.Selected("recipient_bob_email"));
}

// Opening or closing a branch, by a click on its mark or by keys on the
// focused tree, never runs the leaf run last (an export, whose folder
// picker a repeat would bring back, and which the scripted prompt refuses):
// it runs again only when the user chooses it. A branch closed over the
// selection takes it, so that the release and Enter act on the node the
// user sees; a branch closed elsewhere leaves the selection, and its
// release runs nothing.
TEST_P(TreeEvents, OpeningOrClosingABranchNeverRunsTheLeafChosenBefore)
{
    user(QStringLiteral("bob"), 'r');
    start();
    int pickers = 0;
    const auto cancel = [&pickers](QWidget& w) {
        ++pickers;
        QTest::mouseClick(&static_cast<zladmin::frmBrowseFolders&>(w).btnCancel, Qt::LeftButton);
    };
    const auto clickMark = [this](const QString& key) {
        QTreeWidgetItem* item = form->tree.Item(key);
        const QRect text = form->tree.visualItemRect(item);
        QTest::mouseClick(form->tree.viewport(), Qt::LeftButton, {},
                          QPoint(text.left() - form->tree.indentation() / 2, text.center().y()));
    };
    const auto key = [](Qt::Key k) { QTest::keyClick(QApplication::focusWidget(), k); };
    // The picker, once closed, may have taken the activation.
    const auto focusTree = [this] {
        QApplication::setActiveWindow(MainWindow());
        form->tree.setFocus();
    };
    const QString exports = QStringLiteral("Zephlink\\Database\\Tools\\Export\\Carriers");

    // By the mouse: the export run once, then the marks of a branch
    // elsewhere and of its own branches.
    form->tree.SetExpanded(QStringLiteral("program"), true);
    prompt->onWindow(QStringLiteral("frmBrowseFolders"), cancel);
    QTreeWidgetItem* leaf = SelectNode(*form, exports);
    ASSERT_NE(leaf, nullptr);
    QTest::mouseClick(form->tree.viewport(), Qt::LeftButton, {}, form->tree.visualItemRect(leaf).center());
    ASSERT_EQ(pickers, 1);
    clickMark(QStringLiteral("program"));
    EXPECT_FALSE(form->tree.Expanded(QStringLiteral("program")));
    EXPECT_EQ(form->tree.currentItem(), leaf);
    EXPECT_EQ(pickers, 1);
    for (const char* branch : {"export", "database"}) {
        SCOPED_TRACE(branch);
        clickMark(QLatin1String(branch));
        EXPECT_FALSE(form->tree.Expanded(QLatin1String(branch)));
        EXPECT_TRUE(form->tree.Selected(QLatin1String(branch)));
        clickMark(QLatin1String(branch));
        EXPECT_TRUE(form->tree.Expanded(QLatin1String(branch)));
        EXPECT_EQ(pickers, 1);
    }
    focusTree();
    key(Qt::Key_Return);  // on Database, the node shown selected
    EXPECT_EQ(pickers, 1);

    // By keys: the export run once by Enter, then its branches closed and
    // opened again with the arrows.
    prompt->onWindow(QStringLiteral("frmBrowseFolders"), cancel);
    SelectNode(*form, exports);
    focusTree();
    key(Qt::Key_Return);
    ASSERT_EQ(pickers, 2);
    focusTree();
    key(Qt::Key_Left);  // to Export
    key(Qt::Key_Left);  // Export closed
    EXPECT_FALSE(form->tree.Expanded(QStringLiteral("export")));
    key(Qt::Key_Right);
    EXPECT_TRUE(form->tree.Expanded(QStringLiteral("export")));
    key(Qt::Key_Left);  // Export closed
    key(Qt::Key_Left);  // to Tools
    key(Qt::Key_Left);  // Tools closed
    key(Qt::Key_Left);  // to Database
    key(Qt::Key_Left);  // Database closed
    EXPECT_FALSE(form->tree.Expanded(QStringLiteral("database")));
    key(Qt::Key_Right);
    EXPECT_TRUE(form->tree.Expanded(QStringLiteral("database")));
    EXPECT_EQ(pickers, 2);
    EXPECT_TRUE(prompt->drained());
}

TEST_P(TreeEvents, TheTipNamesRecipientsGroupsAndDisplayGroupsOnly)
{
    user(QStringLiteral("bob"), 'r', QStringLiteral("Bob Smith"));
    user(QStringLiteral("nobody"), 'r', QString());
    user(QStringLiteral("ops"), 'g', QStringLiteral("Operations"));
    user(QStringLiteral("wall"), 'd', QStringLiteral("Wall board"));
    carrier(QStringLiteral("acme"), QStringLiteral("tap"));
    start();
    form->tree.SetExpanded("carriers", true);
    form->tree.SetExpanded("recipients", true);
    form->tree.SetExpanded("groups", true);
    form->tree.SetExpanded("display_groups", true);
    form->tree.SetExpanded("recipient_bob", true);
    struct Case {
        const char* key;
        QString tip;
    };
    const Case cases[] = {
        {"recipient_bob", "Bob Smith"}, {"carrier_acme", ""},        {"group_ops", "Operations"},
        {"recipient_bob_settings", ""}, {"display_group_wall", "Wall board"}, {"recipient_nobody", ""},
    };
    for (const Case& c : cases) {
        moveOver(centre(c.key));
        EXPECT_EQ(form->tree.ToolTipText(), c.tip) << c.key;
    }
    moveOver(centre("recipient_bob"));
    moveOver(centre("zlroot"));
    EXPECT_EQ(form->tree.ToolTipText(), QStringLiteral("Bob Smith"));  // kept over the root
    moveOver(QPoint(2, form->tree.viewport()->height() - 2));
    EXPECT_EQ(form->tree.ToolTipText(), QString());  // nothing under the pointer
}

TEST_P(TreeEvents, EnterDoesNothingInTheTreeAndCtrlKeysOpenTheirWindows)
{
    user(QStringLiteral("bob"), 'r');
    start();
    ZlTree& tree = form->tree;
    tree.SetSelected("recipients");
    QSignalSpy activated(&tree, &QTreeWidget::itemActivated);
    QTest::keyClick(&tree, Qt::Key_Return);
    QTest::keyClick(&tree, Qt::Key_Enter);
    EXPECT_EQ(activated.count(), 0);

    // N with Ctrl (Shift may be held) opens the New Menu; with Alt or alone nothing.
    prompt->menuPick(QString()).menuPick(QString());
    QTest::keyClick(&tree, Qt::Key_N, Qt::ControlModifier);
    QTest::keyClick(&tree, Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier);
    QTest::keyClick(&tree, Qt::Key_N, Qt::ControlModifier | Qt::AltModifier);
    QTest::keyClick(&tree, Qt::Key_N);
    EXPECT_TRUE(prompt->drained());
    EXPECT_EQ(form->menus.VisibleItems("new_popup"),
              (QStringList{"new_carrier", "new_recipient", "new_group", "new_display_group"}));

    // Ctrl+F: the find window through the registry, recipients and groups
    // ticked (6), owned by the main window; the key goes no further.
    bool findShown = false;
    prompt->onWindow(QStringLiteral("frmFindObject"), [&](QWidget& w) {
        auto& find = static_cast<zladmin::groups::frmFindObject&>(w);
        findShown = find.parentWidget() == MainWindow() && find.chkRecipients.isChecked() &&
                    find.chkGroups.isChecked() && !find.chkCarriers.isChecked();
        find.close();
    });
    QTest::keyClick(&tree, Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(findShown);
    EXPECT_TRUE(prompt->boxes.isEmpty());
    QWidget* owner = nullptr;
    int findWhat = 0;
    zladmin::tree::RegisterModeless(QStringLiteral("frmFindObject"), [&](QWidget* o, int setting) {
        owner = o;
        findWhat = setting;
    });
    struct Counter : QObject {
        int keys = 0;
        bool eventFilter(QObject*, QEvent* e) override
        {
            keys += e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_F;
            return false;
        }
    } parentSees;
    form->installEventFilter(&parentSees);
    QTest::keyClick(&tree, Qt::Key_F, Qt::ControlModifier);
    EXPECT_EQ(findWhat, 6);
    EXPECT_EQ(owner, MainWindow());
    EXPECT_EQ(parentSees.keys, 0);
    form->removeEventFilter(&parentSees);
}

TEST_P(TreeEvents, TheBackupOfferComesOnceWhenTheBackupIsDue)
{
    user(QStringLiteral("bob"), 'r');  // admin_backup is 2 (weekly) in a new database
    QStringList offers;
    zladmin::tree::RegisterBackupOffer([&](const QString& period) { offers << period; });
    start();
    EXPECT_EQ(offers, QStringList{"week"});
    EXPECT_TRUE(mdlZLCommon::isdir(ctx().Backup_Dir));  // made by the check
    form->Form_Activate();
    EXPECT_EQ(offers.size(), 1);
}

TEST_P(TreeEvents, NoOfferWithAFreshBackupOrNoPeriod)
{
    user(QStringLiteral("bob"), 'r');
    FixtureModes::Folder(path(QStringLiteral("Database/Backup")));
    writeFile(path(QStringLiteral("Database/Backup/20261201ZLBACKUP.zip")), "zip");
    QStringList offers;
    zladmin::tree::RegisterBackupOffer([&](const QString& period) { offers << period; });
    start();
    EXPECT_TRUE(offers.isEmpty());
}

// The backup-age check's table: the periods, the strict comparison, and
// the cases that arm nothing.
TEST_P(TreeEvents, TheBackupAgeCheckTakesPeriodsAndTheNewestArchive)
{
    user(QStringLiteral("bob"), 'r');
    start();
    const QString dir = path(QStringLiteral("Database/Backup/"));
    writeFile(dir + QStringLiteral("old-zlbackup.zip"), "zip");
    const QDateTime created = mdlZLCommon::FileDateCreated(dir + QStringLiteral("old-zlbackup.zip"), true);
    struct Case {
        int adminBackup;
        qint64 secondsAfterCreation;
        bool archive;
        bool due;
        QString name;
    };
    const Case cases[] = {
        {1, 86400, false, false, "day"},          // exactly one period old: not yet
        {1, 86401, false, true, "day"},
        {11, 86401, false, true, "day"},         // with messages: the same period
        {2, 7 * 86400 + 1, false, true, "week"},
        {3, 29 * 86400, false, false, "month"},
        {4, 92 * 86400, false, true, "quarter"},
        {15, 182 * 86400 + 1, false, true, "half-year"},
        {6, 364 * 86400, false, false, "year"},
        {6, 366 * 86400, true, false, "year"},  // archive mode arms nothing
        {0, 999 * 86400, false, false, ""},
        {-3, 999 * 86400, false, false, ""},
        {8, 1, false, true, ""},                // no period: 0 days
    };
    for (const Case& c : cases) {
        rawExec(QStringLiteral("UPDATE \"settings\" SET \"admin_backup\" = %1").arg(c.adminBackup));
        const auto age =
            zladmin::tree::CheckBackupAge(*AdminDb, dir, c.archive, created.addSecs(c.secondsAfterCreation));
        EXPECT_EQ(age.due, c.due) << c.adminBackup << " " << c.secondsAfterCreation;
        EXPECT_EQ(age.periodName, c.name) << c.adminBackup;
    }
    // No archive at all counts as due; an empty database arms nothing.
    rawExec(QStringLiteral("UPDATE \"settings\" SET \"admin_backup\" = 1"));
    QFile::remove(dir + QStringLiteral("old-zlbackup.zip"));
    EXPECT_TRUE(zladmin::tree::CheckBackupAge(*AdminDb, dir, false, created).due);
    rawExec(QStringLiteral("DELETE FROM \"users\""));
    EXPECT_FALSE(zladmin::tree::CheckBackupAge(*AdminDb, dir, false, created.addYears(5)).due);
}

// An archive-import start runs the registered imports with the archive
// folder and ends; imports not built in are passed over without a box.
TEST_P(TreeEvents, AnArchiveImportStartRunsTheRegisteredImportsAndEnds)
{
    user(QStringLiteral("bob"), 'r');
    QStringList ran;
    for (const QString& name : importNames.mid(0, 3))
        zladmin::tree::RegisterFolderProcedure(name, [&ran, name](QString& folder) { ran << name + "|" + folder; });
    prompt->answer(QStringLiteral("Create Database?"), ZlAnswer::Yes);
    EXPECT_EQ(runRoad({QStringLiteral("/archiveimport")}), 0);
    const QString archive = ctx().Archive_Dir;
    EXPECT_EQ(ran, (QStringList{"ImportArchivedCarriers|" + archive, "ImportArchivedRecipients|" + archive,
                                "ImportArchivedGroups|" + archive}));
    EXPECT_EQ(prompt->titles(), QStringList{"Create Database?"});
    // No node and no panel: the run ended inside the tree form's load.
    ASSERT_NE(MainWindow(), nullptr);
    ASSERT_NE(MainWindow()->tree(), nullptr);
    EXPECT_EQ(MainWindow()->tree()->tree.Count(), 0);
    EXPECT_TRUE(CurrentPanelName.isEmpty());
}

}  // namespace

ZL_DB_ENGINES(TreeEvents);
