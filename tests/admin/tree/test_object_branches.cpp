// The object branches of the settings tree from a real database, on both
// engines: the full load on the fill timer's first tick (nodes, children,
// tags, case-blind order, awkward names), the branches each kind of login
// sees with its refusals and Ctrl+N items, two objects that produce one key,
// and the refresh passes against another writer (zldiag) cycling 1 to 4.
#include "admin/tree/ObjectTreeFixture.h"

#include "admin/tree/ObjectBranches.h"
#include "admin/tree/TreeRegistry.h"

namespace {

using namespace mdlZLAdmin;
using zladmin::MainWindow;
using zladmin::tree::ObjectKind;

const QStringList kCarrierChildren{"Settings", "Advanced", "Template"};
const QStringList kRecipientChildren{"Settings", "Advanced", "Template", "Groups", "Email", "WebPage"};
const QStringList kGroupChildren{"Settings", "Advanced", "Members", "Email", "WebPage"};
const QStringList kDisplayGroupChildren{"Settings", "Advanced", "Members"};

// Texts with blanks, quotes and 40 characters, and texts equal to a branch
// or page text, are names like any other.
const QString kLongName = QStringLiteral("A long name, with \"quotes\" and 40 chars");
const QString kQuoted = QStringLiteral("o'brien's pager");

class ObjectBranches : public ObjectTreeFixture {};

TEST_P(ObjectBranches, FullLoadAddsEveryObjectWithItsChildrenTagsAndOrder)
{
    carrier(QStringLiteral("zeta"), QStringLiteral("eml"));
    carrier(QStringLiteral("acme"), QStringLiteral("tap"));
    carrier(QStringLiteral("Carriers"), QStringLiteral("snp"));
    carrier(kLongName + QStringLiteral("."), QStringLiteral("fil"));
    user(QStringLiteral("bob"), 'r', QStringLiteral("Bob Smith"));
    user(QStringLiteral("Email"), 'r', QStringLiteral("Mail Room"));
    user(kQuoted, 'r', QString());
    user(QStringLiteral("Alice"), 'r', QStringLiteral("Alice A."));
    user(QStringLiteral("ops"), 'g', QStringLiteral("Operations"));
    user(QStringLiteral("wall"), 'd', QStringLiteral("Wall board"));
    start();
    ZlTree& tree = form->tree;

    EXPECT_EQ(childTexts("carriers"), (QStringList{kLongName + ".", "acme", "Carriers", "zeta"}));
    EXPECT_EQ(childTexts("recipients"), (QStringList{"Alice", "bob", "Email", kQuoted}));
    EXPECT_EQ(childTexts("groups"), QStringList{"ops"});
    EXPECT_EQ(childTexts("display_groups"), QStringList{"wall"});
    for (const char* root : {"carriers", "recipients", "groups", "display_groups"}) {
        EXPECT_TRUE(tree.Sorted(root)) << root;
        EXPECT_FALSE(tree.Expanded(root)) << root;
    }
    EXPECT_EQ(form->CarriersNode, tree.Item("carriers"));
    EXPECT_EQ(form->DisplayGroupsNode, tree.Item("display_groups"));

    // Keys, tags, pictures and the children of each kind.
    EXPECT_EQ(tree.Tag("carrier_acme"), QStringLiteral("tap"));
    EXPECT_EQ(tree.Image("carrier_acme"), 11);
    EXPECT_EQ(childTexts("carrier_acme"), kCarrierChildren);
    EXPECT_EQ(tree.FullPath("carrier_Carriers_template"), QStringLiteral("Zephlink\\Carriers\\Carriers\\Template"));
    EXPECT_EQ(tree.Tag("recipient_bob"), QStringLiteral("Bob Smith"));
    EXPECT_EQ(tree.Image("recipient_bob"), 18);
    EXPECT_EQ(childTexts("recipient_Email"), kRecipientChildren);
    EXPECT_EQ(tree.ChildKeys("recipient_bob").last(), QStringLiteral("recipient_bob_webpage"));
    EXPECT_EQ(tree.Tag("recipient_" + kQuoted), QString());
    EXPECT_EQ(tree.Tag("group_ops"), QStringLiteral("Operations"));
    EXPECT_EQ(childTexts("group_ops"), kGroupChildren);
    EXPECT_EQ(tree.Image("display_group_wall"), 30);
    EXPECT_EQ(childTexts("display_group_wall"), kDisplayGroupChildren);
    EXPECT_EQ(tree.Image("display_group_wall_members"), 19);

    EXPECT_EQ(form->FillMode, 1);
    EXPECT_FALSE(form->fill_tree.isActive());
    EXPECT_EQ(MainWindow()->windowTitle(), QStringLiteral("ZL Admin"));
    EXPECT_TRUE(prompt->drained());

    tree.SetExpanded("carriers", true);
    tree.SetExpanded("recipients", true);
    tree.SetExpanded("recipient_bob", true);
    MainWindow()->resize(900, 800);
    screenshot(MainWindow(),
               QStringLiteral("tree-objects-%1").arg(GetParam() == SqlEngine::Sqlite ? "sqlite" : "pg"));
}

TEST_P(ObjectBranches, EmptyTablesLeaveTheRootsEmptyAndSorted)
{
    user(QStringLiteral("someone"), 'r');
    ASSERT_EQ(runRoad(), -1);
    form = MainWindow()->tree();
    // Emptied before the fill timer's first tick.
    rawExec(QStringLiteral("DELETE FROM \"users\""));
    ASSERT_TRUE(waitFor([&] { return form->FillMode == 1; }));
    for (const char* root : {"carriers", "recipients", "groups", "display_groups"}) {
        EXPECT_EQ(form->tree.Children(root), 0) << root;
        EXPECT_TRUE(form->tree.Sorted(root)) << root;
    }
}

// A carrier "x_settings" beside "x" would take the key of x's Settings node:
// the box comes once, that carrier is left out, and the program goes on.
TEST_P(ObjectBranches, AKeyTwoObjectsProduceIsReportedOnceAndTheObjectSkipped)
{
    carrier(QStringLiteral("x"), QStringLiteral("tap"));
    carrier(QStringLiteral("x_settings"), QStringLiteral("tap"));
    carrier(QStringLiteral("y"), QStringLiteral("tap"));
    user(QStringLiteral("someone"), 'r');
    prompt->answer(QStringLiteral("Dupicate Tree Object"), ZlAnswer::OK);
    start();
    ASSERT_EQ(prompt->boxes.size(), 1);
    EXPECT_EQ(prompt->boxes[0].text, QStringLiteral("Error adding duplicate object to tree: carrier_x_settings"));
    EXPECT_EQ(childTexts("carriers"), (QStringList{"x", "y"}));
    EXPECT_EQ(childTexts("carrier_x"), kCarrierChildren);
    // The refresh meets the same rows again: no second box.
    refreshPass();
    EXPECT_EQ(prompt->boxes.size(), 1);
    EXPECT_EQ(childTexts("carriers"), (QStringList{"x", "y"}));
}

// The branches, refusals and Ctrl+N items of each kind of login. Every login
// has the alias "o'ps"; each branch holds one object of "o'ps", one of
// "other" and one unowned.
TEST_P(ObjectBranches, EachLoginSeesTheObjectsItsRightsAndAliasAllow)
{
    struct Case {
        qint32 rights;
        QStringList recipients, groups, displayGroups;
        QStringList refusedRoots;  // expanding them is refused
        QStringList newItems;      // Ctrl+N; empty: no menu opens
    };
    const QStringList all{"free", "mine", "theirs"};
    const QStringList own{"free", "mine"};
    const QStringList none;
    const QStringList allRoots{"carriers", "recipients", "groups", "display_groups"};
    const Case cases[] = {
        {1024, none, none, none, {"carriers"}, {}},
        {2, none, none, none, {"carriers"}, {}},
        {4, none, none, none, {"carriers"}, {}},
        {8, none, none, none, {}, {"new_carrier"}},
        {8 + 32, own, none, none, {}, {"new_carrier", "new_recipient"}},
        {16 + 512, all, none, own, {"carriers"}, {"new_recipient", "new_display_group"}},
        {256, none, none, all, {"carriers"}, {"new_display_group"}},
        {64 + 128, none, all, none, {"carriers"}, {"new_group"}},
        {128, none, own, none, {"carriers"}, {"new_group"}},
    };
    carrier(QStringLiteral("acme"), QStringLiteral("tap"));
    for (const char* owner : {"mine", "theirs", "free"}) {
        const QString creator = QString::fromLatin1(owner) == "mine"     ? QStringLiteral("o'ps")
                                : QString::fromLatin1(owner) == "theirs" ? QStringLiteral("other")
                                                                         : QString();
        user(QString::fromLatin1(owner), 'r', QString(), creator);
        user(QString::fromLatin1(owner), 'g', QString(), creator);
        user(QString::fromLatin1(owner), 'd', QString(), creator);
    }
    loginAs(0, QStringLiteral("o'ps"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rights);
        rawExec(QStringLiteral("UPDATE \"security\" SET \"rights\" = %1").arg(c.rights));
        if (&c != &cases[0])
            expectLogin();
        start();
        if (HasFatalFailure())
            return;
        EXPECT_EQ(LoginAlias, QStringLiteral("o'ps"));
        EXPECT_EQ(childTexts("carriers"), QStringList{"acme"});  // carriers for every login
        EXPECT_EQ(childTexts("recipients"), c.recipients);
        EXPECT_EQ(childTexts("groups"), c.groups);
        EXPECT_EQ(childTexts("display_groups"), c.displayGroups);

        for (const QString& root : allRoots) {
            if (form->tree.Children(root) == 0)
                continue;
            const bool refused = c.refusedRoots.contains(root);
            if (refused)
                prompt->answer(QStringLiteral("Insufficient Permission"), ZlAnswer::OK);
            const int boxes = int(prompt->boxes.size());
            form->tree.SetSelected(root);
            QTest::keyClick(&form->tree, Qt::Key_Right);
            EXPECT_EQ(form->tree.Expanded(root), !refused) << root.toStdString();
            EXPECT_TRUE(form->tree.Selected(root));
            EXPECT_EQ(int(prompt->boxes.size()), boxes + (refused ? 1 : 0)) << root.toStdString();
            if (refused && prompt->boxes.size() > boxes) {
                EXPECT_EQ(prompt->boxes.last().text,
                          QStringLiteral("You do not have permission to view/edit Carriers"));
            }
        }

        if (!c.newItems.isEmpty())
            prompt->menuPick(QString());
        QTest::keyClick(&form->tree, Qt::Key_N, Qt::ControlModifier);
        if (!c.newItems.isEmpty()) {
            EXPECT_EQ(form->menus.VisibleItems("new_popup"), c.newItems);
        }
        EXPECT_TRUE(prompt->drained());
        if (c.rights == 8 + 32 && GetParam() == SqlEngine::Sqlite) {
            MainWindow()->resize(900, 700);
            screenshot(MainWindow(), QStringLiteral("tree-limited-login"));
        }

        // The next login starts a fresh road in the same process.
        delete MainWindow();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        AdminDb = std::make_unique<DBObject>();
    }
}

// The roots other than Carriers refuse too whenever they hold nodes.
TEST_P(ObjectBranches, ExpandingAFilledRootWithoutItsRightIsRefused)
{
    user(QStringLiteral("wall"), 'd');
    carrier(QStringLiteral("acme"), QStringLiteral("tap"));
    loginAs(8, QStringLiteral("ops"));
    start();
    // Added as a unit adding a display group would add it.
    zladmin::tree::AddObjectNode(form->tree, ObjectKind::DisplayGroup, QStringLiteral("wall"), 30, true);
    prompt->answer(QStringLiteral("Insufficient Permission"), ZlAnswer::OK);
    form->tree.SetExpanded("display_groups", true);
    EXPECT_FALSE(form->tree.Expanded("display_groups"));
    ASSERT_EQ(prompt->boxes.size(), 1);
    EXPECT_EQ(prompt->boxes[0].text, QStringLiteral("You do not have permission to view/edit Display Groups"));
    // Other nodes never refuse.
    form->tree.SetExpanded("carriers", true);
    form->tree.SetExpanded("carrier_acme", true);
    form->tree.SetExpanded("zlroot", false);
    form->tree.SetExpanded("zlroot", true);
    EXPECT_TRUE(form->tree.Expanded("carrier_acme"));
    EXPECT_EQ(prompt->boxes.size(), 1);
}

TEST_P(ObjectBranches, RefreshPassesFollowAnotherWriterAndCycle)
{
    carrier(QStringLiteral("acme"), QStringLiteral("tap"));
    carrier(QStringLiteral("mid"), QStringLiteral("tap"));
    carrier(QStringLiteral("zeta"), QStringLiteral("eml"));
    carrier(QStringLiteral("Case"), QStringLiteral("eml"));
    user(QStringLiteral("bob"), 'r', QStringLiteral("Bob Smith"));
    user(QStringLiteral("wall"), 'd', QStringLiteral("Wall"));
    start();
    ASSERT_EQ(childTexts("carriers"), (QStringList{"acme", "Case", "mid", "zeta"}));

    for (const QString& sql :
         {QStringLiteral("INSERT INTO \"carriers\" (\"carrier\", \"dial_type\") VALUES ('new1', 'snp')"),
          QStringLiteral("UPDATE \"carriers\" SET \"dial_type\" = 'eml' WHERE \"carrier\" = 'acme'"),
          QStringLiteral("DELETE FROM \"carriers\" WHERE \"carrier\" = 'zeta'"),
          QStringLiteral("UPDATE \"carriers\" SET \"carrier\" = 'CASE' WHERE \"carrier\" = 'Case'"),
          QStringLiteral("INSERT INTO \"users\" (\"user\", \"full_name\", \"group\", \"display_group\") "
                         "VALUES ('Bob', 'Big Bob', FALSE, FALSE)"),
          QStringLiteral("INSERT INTO \"users\" (\"user\", \"full_name\", \"group\", \"display_group\") "
                         "VALUES ('wall2', 'Wall 2', TRUE, TRUE)")}) {
        const RunResult r = run(QStringLiteral("zldiag"), {QStringLiteral("db"), QStringLiteral("exec"), sql});
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString() << sql.toStdString();
    }

    refreshPass();  // 1: carriers
    EXPECT_EQ(form->FillMode, 2);
    ZlTree& tree = form->tree;
    // Added in its sorted place with its children, removed with its children,
    // re-tagged; a text differing only in case is removed and added again.
    EXPECT_EQ(childTexts("carriers"), (QStringList{"acme", "CASE", "mid", "new1"}));
    EXPECT_EQ(tree.Tag("carrier_acme"), QStringLiteral("eml"));
    EXPECT_EQ(tree.Tag("carrier_new1"), QStringLiteral("snp"));
    EXPECT_EQ(childTexts("carrier_new1"), kCarrierChildren);
    EXPECT_FALSE(tree.Exists("carrier_zeta"));
    EXPECT_FALSE(tree.Exists("carrier_zeta_template"));
    EXPECT_FALSE(tree.Exists("carrier_Case"));
    EXPECT_TRUE(tree.Exists("carrier_CASE_settings"));
    EXPECT_EQ(MainWindow()->windowTitle(), QStringLiteral("ZL Admin"));

    refreshPass();  // 2: recipients
    EXPECT_EQ(form->FillMode, 3);
    EXPECT_EQ(childTexts("recipients").size(), 2);
    EXPECT_TRUE(tree.Exists("recipient_Bob"));
    EXPECT_EQ(tree.Tag("recipient_Bob"), QString());  // a refresh adds no tag
    EXPECT_EQ(tree.Tag("recipient_bob"), QStringLiteral("Bob Smith"));
    EXPECT_EQ(childTexts("recipient_Bob"), kRecipientChildren);

    refreshPass();  // 3: groups, nothing changed
    EXPECT_EQ(form->FillMode, 4);
    refreshPass();  // 4: display groups
    EXPECT_EQ(form->FillMode, 1);
    EXPECT_EQ(childTexts("display_groups"), (QStringList{"wall", "wall2"}));
    EXPECT_EQ(tree.Image("display_group_wall2"), 19);
    EXPECT_EQ(tree.Image("display_group_wall"), 30);

    // Outside 0 to 4 a tick only stops the timer.
    form->FillMode = 7;
    form->fill_tree.start();
    ASSERT_TRUE(waitFor([&] { return !form->fill_tree.isActive(); }));
    EXPECT_EQ(form->FillMode, 7);
    EXPECT_TRUE(prompt->drained());
}

// In archive mode the full load fills the archive database's objects under
// the archive captions, and a refresh pass only moves the cycle on. The
// objects come in through a registered archive import, as the real ones will.
TEST_P(ObjectBranches, ArchiveModeLoadsOnceAndRefreshesNothing)
{
    user(QStringLiteral("someone"), 'r');
    QStringList captions;
    zladmin::tree::RegisterFolderProcedure(QStringLiteral("ImportArchivedCarriers"), [](QString&) {
        AdminDb->Execute(QStringLiteral("INSERT INTO \"carriers\" (\"carrier\", \"dial_type\") VALUES (?, ?)"), -1,
                         {QStringLiteral("archived"), QStringLiteral("tap")});
    });
    prompt->answer(QStringLiteral("Create Database?"), ZlAnswer::Yes);
    const int end = runRoad({QStringLiteral("/archive")});
    zladmin::tree::UnregisterFolderProcedure(QStringLiteral("ImportArchivedCarriers"));
    ASSERT_EQ(end, -1);
    form = MainWindow()->tree();
    QObject::connect(MainWindow(), &QWidget::windowTitleChanged, [&](const QString& t) { captions << t; });
    ASSERT_TRUE(waitFor([&] { return form->FillMode == 1; }));
    EXPECT_EQ(childTexts("carriers"), QStringList{"archived"});
    EXPECT_EQ(captions, (QStringList{"ZL Archive Manager - loading database into object tree...",
                                     "ZL Archive Manager"}));
    EXPECT_FALSE(form->tree.Exists("program"));
    AdminDb->Execute(QStringLiteral("DELETE FROM \"carriers\""));
    for (int expected : {2, 3, 4, 1}) {
        refreshPass();
        EXPECT_EQ(form->FillMode, expected);
    }
    EXPECT_EQ(childTexts("carriers"), QStringList{"archived"});
}

// A login without a branch's right still moves the cycle on.
TEST_P(ObjectBranches, SkippedBranchesStillAdvanceTheCycle)
{
    carrier(QStringLiteral("acme"), QStringLiteral("tap"));
    user(QStringLiteral("bob"), 'r');
    loginAs(1024, QStringLiteral("rep"));
    start();
    rawExec(QStringLiteral("DELETE FROM \"carriers\""));
    for (int expected : {2, 3, 4, 1}) {
        refreshPass();
        EXPECT_EQ(form->FillMode, expected);
    }
    // Carriers need right 9 to be refreshed: the node stays.
    EXPECT_EQ(childTexts("carriers"), QStringList{"acme"});
}

}  // namespace

ZL_DB_ENGINES(ObjectBranches);
