// The settings tree inside the real main window on both engines: the static
// nodes after the start-up road, the placeholder page that stands for a page
// not built yet (under the requested form name, so the panel switch unloads
// it like any page), the "Not Available" box for unregistered commands and
// modal forms, and the popup menus running registered commands.
#include "admin/tree/TreeFormFixture.h"

#include "admin/shell/treeform.h"
#include "admin/tree/PlaceholderPanel.h"
#include "admin/tree/TreeMenus.h"
#include "admin/tree/TreeRegistry.h"

namespace {

using namespace mdlZLAdmin;
using namespace zladmin;

class TreeForm : public TreeFormFixture {};

TEST_P(TreeForm, RoadLeavesTheStaticNodesWithTheRootExpanded)
{
    ZlTree& tree = form->tree;
    ASSERT_TRUE(tree.Exists("zlroot"));
    EXPECT_TRUE(tree.Expanded("zlroot"));
    EXPECT_EQ(tree.FullPath("log_connector12"), QStringLiteral("Zephlink\\Logging\\Connectors\\Connector12"));
    // Rebuild only on the embedded database.
    EXPECT_EQ(tree.Exists("rebuild"), GetParam() == SqlEngine::Sqlite);
    EXPECT_EQ(CurrentPanelName, about_form_name);
    tree.SetExpanded("database", true);
    tree.SetExpanded("db_tools", true);
    MainWindow()->resize(900, 700);
    screenshot(MainWindow(), QStringLiteral("treeform-%1").arg(GetParam() == SqlEngine::Sqlite ? "sqlite" : "pg"));
}

TEST_P(TreeForm, AnUnbuiltPageOpensAsPlaceholderUnderItsOwnName)
{
    PathHead = QStringLiteral("Connector12");
    tree::OpenPanel(*form, QStringLiteral("sentinel_unbuilt"), QString());
    EXPECT_EQ(CurrentPanelName, QStringLiteral("sentinel_unbuilt"));
    auto* page = qobject_cast<tree::PlaceholderPanel*>(form->CurrentPanel());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->objectName(), QStringLiteral("sentinel_unbuilt"));
    EXPECT_EQ(page->lblPlaceholder.text(),
              QStringLiteral("\"sentinel_unbuilt\" for Connector12 is not available in this version."));
    screenshot(page, QStringLiteral("PlaceholderPanel"));

    // The next switch unloads it like a real page; a registered page opens as itself.
    QPointer<tree::PlaceholderPanel> old = page;
    tree::OpenPanel(*form, about_form_name, QString());
    EXPECT_TRUE(!old || old->Unloaded());
    EXPECT_EQ(form->CurrentPanel()->objectName(), about_form_name);
    EXPECT_EQ(qobject_cast<tree::PlaceholderPanel*>(form->CurrentPanel()), nullptr);
}

TEST_P(TreeForm, UnregisteredNamesSayNotAvailableAndMenusRunRegisteredCommands)
{
    prompt->answer(QStringLiteral("Not Available"), ZlAnswer::OK);
    prompt->answer(QStringLiteral("Not Available"), ZlAnswer::OK);
    tree::RunCommand(QStringLiteral("ImportArchivedCarriers"));
    tree::OpenModal(QStringLiteral("frmFindObject"), form);
    ASSERT_EQ(prompt->boxes.size(), 2);
    EXPECT_EQ(prompt->boxes[0].text, QStringLiteral("\"ImportArchivedCarriers\" is not available in this version."));
    EXPECT_EQ(prompt->boxes[1].text, QStringLiteral("\"frmFindObject\" is not available in this version."));

    tree::TreeMenus menus(form);
    EXPECT_EQ(menus.MenuNames().size(), 24);
    int items = 0;
    for (const QString& name : menus.MenuNames())
        items += int(menus.Menu(name)->actions().size());
    EXPECT_EQ(items, 83);
    EXPECT_EQ(menus.Item("zephlink_exit")->text(), QStringLiteral("E&xit"));
    EXPECT_EQ(menus.Menu("help_popup")->title(), QStringLiteral("Help Options"));

    QString seen;
    tree::RegisterCommand(QStringLiteral("connector_start"), [&] { seen = PathHead; });
    PathHead = QStringLiteral("Connector12");
    prompt->menuPick(QStringLiteral("connector_start"));
    EXPECT_EQ(menus.Popup(QStringLiteral("connector_popup"), QPoint()), QStringLiteral("connector_start"));
    EXPECT_EQ(seen, QStringLiteral("Connector12"));
    tree::UnregisterCommand(QStringLiteral("connector_start"));

    // An item whose command is not registered.
    tree::UnregisterCommand(QStringLiteral("connector_stop"));
    prompt->menuPick(QStringLiteral("connector_stop"));
    prompt->answer(QStringLiteral("Not Available"), ZlAnswer::OK);
    menus.Popup(QStringLiteral("connector_popup"), QPoint());
    EXPECT_EQ(prompt->boxes.last().text, QStringLiteral("\"connector_stop\" is not available in this version."));
    EXPECT_TRUE(prompt->drained());
}

}  // namespace

ZL_DB_ENGINES(TreeForm);
