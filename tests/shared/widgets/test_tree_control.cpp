// The keyed tree control: keys unique over the whole tree, removal taking
// the children, case-blind sorting kept on later inserts and renames, paths,
// hit tests in twips, the Expand veto, and the image lists' pictures.
#include "support/ErrorOf.h"
#include "support/ZlTest.h"

#include "shared/log/ZlError.h"
#include "shared/widgets/ZlImageLists.h"
#include "shared/widgets/ZlTree.h"

#include <QSet>

#include <QApplication>
#include <QTest>

#include <algorithm>

namespace {

class TreeControl : public ZlTest {};

void AddNode(ZlTree& tree, const QString& parent, const QString& key, const QString& text)
{
    tree.Add(parent, ZlTree::tvwChild, key);
    tree.SetText(key, text);
}

TEST_F(TreeControl, KeysAreUniqueAndRemovalTakesTheChildren)
{
    ZlTree tree;
    AddNode(tree, {}, "zlroot", "Zephlink");
    AddNode(tree, "zlroot", "carriers", "Carriers");
    AddNode(tree, "carriers", "acme", "acme");
    AddNode(tree, "acme", "acme_settings", "Settings");
    EXPECT_EQ(ErrorOf([&] { tree.Add("zlroot", ZlTree::tvwChild, "acme"); }), 35602);
    EXPECT_EQ(ErrorOf([&] { tree.Add("nowhere", ZlTree::tvwChild, "x"); }), 35601);
    EXPECT_EQ(ErrorOf([&] { tree.Text("nowhere"); }), 35601);
    EXPECT_EQ(tree.FullPath("acme_settings"), QStringLiteral("Zephlink\\Carriers\\acme\\Settings"));
    EXPECT_EQ(tree.Parent("acme"), QStringLiteral("carriers"));
    EXPECT_EQ(tree.Parent("zlroot"), QString());

    tree.Remove("acme");
    EXPECT_FALSE(tree.Exists("acme"));
    EXPECT_FALSE(tree.Exists("acme_settings"));
    EXPECT_EQ(tree.Count(), 2);
    // A removed key is free again.
    AddNode(tree, "carriers", "acme", "ACME");
    EXPECT_EQ(tree.Children("carriers"), 1);
}

TEST_F(TreeControl, SortedParentKeepsCaseBlindOrderOnLaterInsertsAndRenames)
{
    ZlTree tree;
    AddNode(tree, {}, "r", "Recipients");
    for (const char* name : {"bob", "Alice", "carol"})
        AddNode(tree, "r", name, name);
    EXPECT_EQ(tree.ChildKeys("r"), (QStringList{"bob", "Alice", "carol"}));  // unsorted: order added
    tree.SetSorted("r", true);
    EXPECT_EQ(tree.ChildKeys("r"), (QStringList{"Alice", "bob", "carol"}));
    AddNode(tree, "r", "Bob", "Bob");  // equal text case-blind: after the one already there
    AddNode(tree, "r", "aaron", "aaron");
    EXPECT_EQ(tree.ChildKeys("r"), (QStringList{"aaron", "Alice", "bob", "Bob", "carol"}));
    tree.SetText("aaron", "zed");
    EXPECT_EQ(tree.Next("carol"), QStringLiteral("aaron"));
    EXPECT_EQ(tree.Child("r"), QStringLiteral("Alice"));
}

TEST_F(TreeControl, PropertiesHitTestAndExpandVeto)
{
    ZlTree tree;
    tree.resize(300, 200);
    AddNode(tree, {}, "zlroot", "Zephlink");
    AddNode(tree, "zlroot", "groups", "Groups");
    AddNode(tree, "groups", "g1", "ops");
    tree.SetImage("groups", 19);
    tree.SetTag("g1", "tag text");
    tree.SetBold("g1", true);
    EXPECT_EQ(tree.Image("groups"), 19);
    EXPECT_FALSE(tree.Item("groups")->icon(0).isNull());
    EXPECT_TRUE(ZlTree::ImageList1(0).isNull());
    EXPECT_TRUE(ZlTree::ImageList1(32).isNull());
    EXPECT_EQ(tree.Tag("g1"), QStringLiteral("tag text"));
    EXPECT_TRUE(tree.Bold("g1"));

    // A handler that refuses the branch collapses it again.
    QObject::connect(&tree, &ZlTree::Expand, [&](const QString& key) {
        if (key == QStringLiteral("groups"))
            tree.SetExpanded(key, false);
    });
    tree.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&tree));
    tree.SetExpanded("zlroot", true);
    tree.SetExpanded("groups", true);
    EXPECT_TRUE(tree.Expanded("zlroot"));
    EXPECT_FALSE(tree.Expanded("groups"));

    const QRect row = tree.visualItemRect(tree.Item("groups"));
    EXPECT_EQ(tree.HitTest((row.center().x()) * 15, row.center().y() * 15), QStringLiteral("groups"));
    EXPECT_EQ(tree.HitTest(10, 190 * 15), QString());
    tree.SetSelected("groups");
    EXPECT_EQ(tree.SelectedItem(), QStringLiteral("groups"));
    EXPECT_TRUE(tree.Selected("groups"));
}

// Every index of the tree's and the monitor's tables is a picture of the
// installed icon theme (the install script brings Adwaita), none a stand-in;
// a name the theme lacks falls back to the style's picture.
TEST_F(TreeControl, EveryImageIndexIsAPictureOfTheInstalledTheme)
{
    const struct {
        const char* list;
        const QList<ZlImageLists::Picture>& table;
        int count;
        QIcon (*image)(int);
    } lists[] = {{"tree", ZlImageLists::TreeTable(), ZlTree::ImageCount, ZlTree::ImageList1},
                 {"monitor", ZlImageLists::MonitorTable(), 1, ZlImageLists::MonitorImage}};
    for (const auto& l : lists) {
        QSet<int> indexes;
        for (const ZlImageLists::Picture& p : l.table) {
            indexes.insert(p.index);
            EXPECT_FALSE(l.image(p.index).pixmap(16).isNull()) << l.list << " " << p.index;
            EXPECT_TRUE(QIcon::hasThemeIcon(QLatin1String(p.iconName))) << l.list << " " << p.iconName;
        }
        EXPECT_EQ(indexes.size(), l.count) << l.list;
        EXPECT_EQ(*std::min_element(indexes.begin(), indexes.end()), 1) << l.list;
        EXPECT_EQ(*std::max_element(indexes.begin(), indexes.end()), l.count) << l.list;
        EXPECT_TRUE(l.image(l.count + 1).isNull()) << l.list;
    }
    const QIcon standIn = ZlImageLists::Lookup({1, "zl-no-such-icon", QStyle::SP_DirIcon});
    EXPECT_FALSE(standIn.isNull());
    EXPECT_EQ(standIn.pixmap(16).toImage(), QApplication::style()->standardIcon(QStyle::SP_DirIcon).pixmap(16).toImage());
}

}  // namespace
