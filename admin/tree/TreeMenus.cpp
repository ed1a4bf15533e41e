/*
 * Builds the settings tree's popup menus from one fixed table, finds menus and items by name, and
 * runs the picked item as a command. An item's table name becomes its action's objectName, and
 * Popup hands that same name to RunCommand, so renaming an item also changes the command it asks
 * for. Visibility is kept on the actions themselves and lasts from one opening to the next.
 * TreeDispatch therefore sets the items its row names through Item before it calls Popup.
 */
#include "admin/tree/TreeMenus.h"

#include "admin/tree/TreeRegistry.h"
#include "shared/widgets/ZlPrompt.h"
#include "shared/widgets/mdlZLAdminShared.h"

namespace zladmin::tree {

namespace {

// One popup menu: its object name, its title, and its items as pairs of name and caption in the
// order they appear.
struct MenuRow {
    const char* name;
    const char* caption;
    std::vector<std::pair<const char*, const char*>> items;
};

// Item names share one lookup across all menus, so each must be unique in the whole table and not
// just in its own menu. That is why the same caption comes with different names, as "&Delete" does
// for carrier_delete and group_delete.
const std::vector<MenuRow>& MenuTable()
{
    // Built on the first call and kept for the rest of the run, so the returned reference stays
    // valid. The ampersand in a caption marks the keyboard letter: "Sto&p" answers to P, which
    // leaves S to "&Start" in the same menu.
    static const std::vector<MenuRow> rows = {
        {"carriers_popup", "Carriers Options",
         {{"carriers_add", "&Add"}, {"carriers_requeue", "&Resend Messages"}, {"carriers_cancel", "&Cancel Messages"},
          {"carriers_pending", "&Pending Messages"}, {"carriers_scheduled", "Scheduled &Messages"},
          {"carriers_find", "Find"}}},
        {"carrier_popup", "Carrier Options",
         {{"carrier_requeue", "&Resend Messages"}, {"carrier_cancel", "&Cancel Messages"},
          {"carrier_pending", "&Pending Messages"}, {"carrier_scheduled", "Scheduled &Messages"},
          {"carrier_delete", "&Delete"}}},
        {"recipients_popup", "Recipients Options",
         {{"recipients_add", "&Add"}, {"recipients_send", "&Send Messages"}, {"recipients_requeue", "&Resend Messages"},
          {"recipients_cancel", "&Cancel Messages"}, {"recipients_pending", "&Pending Messages"},
          {"recipients_scheduled", "Scheduled &Messages"}, {"recipients_local", "&Local Messages"},
          {"recipients_find", "Find"}}},
        {"recipient_popup", "Recipient Options",
         {{"recipient_send", "&Send Message"}, {"recipient_requeue", "&Resend Messages"},
          {"recipient_cancel", "&Cancel Messages"}, {"recipient_pending", "&Pending Messages"},
          {"recipient_scheduled", "Scheduled &Messages"}, {"recipient_local", "&Local Messages"},
          {"recipient_rename", "Re&name"}, {"recipient_delete", "&Delete"}}},
        {"groups_popup", "Groups Options",
         {{"groups_add", "&Add"}, {"groups_send", "&Send Messages"}, {"groups_requeue", "&Resend Messages"},
          {"groups_cancel", "&Cancel Messages"}, {"groups_scheduled", "Scheduled &Messages"},
          {"groups_find", "Find"}}},
        {"group_popup", "Group Options",
         {{"group_send", "&Send Messages"}, {"group_requeue", "&Resend Messages"}, {"group_cancel", "&Cancel Messages"},
          {"group_scheduled", "Scheduled &Messages"}, {"group_rename", "Re&name"}, {"group_delete", "&Delete"}}},
        {"display_groups_popup", "Display Groups Options",
         {{"display_groups_add", "&Add"}, {"display_groups_find", "Find"}}},
        {"display_group_popup", "Display Group Options",
         {{"display_group_rename", "Re&name"}, {"display_group_delete", "&Delete"}}},
        {"services_popup", "Services Options", {{"services_start", "&Start All"}, {"services_stop", "Sto&p All"}}},
        {"zephlink_popup", "Zephlink Options",
         {{"zephlink_start", "&Start Server"}, {"zephlink_stop", "Sto&p Server"},
          {"zephlink_monitor", "Start &Monitor"}, {"zephlink_exit", "E&xit"}}},
        {"database_popup", "Database Options", {{"database_open_folder", "&Open Folder"}, {"database_zip", "&Zip"}}},
        {"connectors_popup", "Connectors Options",
         {{"connectors_start", "&Start All"}, {"connectors_stop", "Sto&p All"}}},
        {"connector_popup", "Connector Options", {{"connector_start", "&Start"}, {"connector_stop", "Sto&p"}}},
        {"logs_popup", "Logs Options",
         {{"logs_open_folder", "&Open Folder"}, {"logs_purge", "&Purge All"}, {"logs_zip", "&Zip"}}},
        {"scheduler_popup", "Scheduler Options", {{"scheduler_start", "&Start"}, {"scheduler_stop", "Sto&p"}}},
        {"rizedavi_popup", "RizEdavi Options", {{"rizedavi_start", "&Start"}, {"rizedavi_stop", "Sto&p"}}},
        {"roverid_popup", "RovErid Options", {{"roverid_start", "&Start"}, {"roverid_stop", "Sto&p"}}},
        {"zovera_popup", "ZovEra Options", {{"zovera_start", "&Start"}, {"zovera_stop", "Sto&p"}}},
        {"vedezo_popup", "VedEzo Options", {{"vedezo_start", "&Start"}, {"vedezo_stop", "Sto&p"}}},
        {"dazazuzaz_popup", "DazAzuzaz Options", {{"dazazuzaz_start", "&Start"}, {"dazazuzaz_stop", "Sto&p"}}},
        {"program_popup", "Program Options",
         {{"program_start", "&Start Server"}, {"program_stop", "Sto&p Server"}, {"program_monitor", "Start &Monitor"},
          {"program_open_folder", "&Open Folder"}, {"program_quit", "E&xit"}}},
        {"new_popup", "New Menu",
         {{"new_carrier", "New &Carrier"}, {"new_recipient", "New &Recipient"}, {"new_group", "New &Group"},
          {"new_display_group", "New &Display Group"}}},
        {"template_popup", "Template Options",
         {{"template_copy_from", "Copy &From"}, {"template_copy_to", "Copy &To"}, {"template_delete", "&Delete"}}},
        {"help_popup", "Help Options", {{"help_start_remote", "Start Remote Support"}}},
    };
    return rows;
}

// Items shown by the login's rights whenever their menu opens; the items a
// node decides (the service program's, the template's copy items) are set by
// the node's dispatch row.
struct ItemRight {
    // Must match an item name in MenuTable; a name with no action is skipped by SetItemVisibility
    // without a message.
    const char* item;
    qint32 mask;
};

// Items without a row here keep whatever visibility they were last given.
const std::vector<ItemRight>& RightsTable()
{
    static const std::vector<ItemRight> rows = {
        {"new_carrier", 9}, {"new_recipient", 49}, {"new_group", 193}, {"new_display_group", 769}};
    return rows;
}

}  // namespace

// Creates all menus and actions up front, so the lookups by name work as soon as the object
// exists.
TreeMenus::TreeMenus(QWidget* owner) : QObject(owner)
{
    setObjectName(QStringLiteral("TreeMenus"));
    for (const MenuRow& row : MenuTable()) {
        // The menu has owner as its Qt parent and is also held by menus_, while the lookup tables
        // keep plain pointers. A menu removed from menus_ must leave both tables too, along with
        // its items.
        auto menu = std::make_unique<QMenu>(QString::fromLatin1(row.caption), owner);
        menu->setObjectName(QString::fromLatin1(row.name));
        for (const auto& [name, caption] : row.items) {
            QAction* item = menu->addAction(QString::fromLatin1(caption));
            item->setObjectName(QString::fromLatin1(name));
            itemByName_.insert(item->objectName(), item);
        }
        // The plain pointer has to be taken before the move below, which leaves menu empty.
        menuByName_.insert(menu->objectName(), menu.get());
        menus_.push_back(std::move(menu));
    }
}

// Gives nullptr for an unknown name, which the callers here treat as nothing to do.
QMenu* TreeMenus::Menu(const QString& name) const { return menuByName_.value(name); }

// Searches the items of all menus; nullptr for an unknown name, which TreeDispatch::PopupStep
// tests before it changes visibility.
QAction* TreeMenus::Item(const QString& name) const { return itemByName_.value(name); }

// Walks menus_ and not the lookup table, so the names come in MenuTable order, from carriers_popup
// to help_popup.
QStringList TreeMenus::MenuNames() const
{
    QStringList names;
    for (const auto& menu : menus_)
        names << menu->objectName();
    return names;
}

// Walks the whole rights table and changes only items of the named menu. For "new_popup" all four
// rows apply; for "help_popup" none does and nothing changes.
void TreeMenus::SetItemVisibility(const QString& menuName)
{
    QMenu* menu = Menu(menuName);
    if (!menu)
        return;
    for (const ItemRight& row : RightsTable()) {
        QAction* item = Item(QLatin1String(row.item));
        // QMenu::addAction makes the menu the action's parent, so the parent tells which menu an
        // item belongs to.
        if (item && item->parent() == menu)
            item->setVisible(mdlZLAdmin::HasRight(row.mask));
    }
}

// Reports the flag on each action, whether or not the menu is open. An unknown menu and one with
// all items hidden both give an empty list.
QStringList TreeMenus::VisibleItems(const QString& menuName) const
{
    QStringList names;
    if (QMenu* menu = Menu(menuName))
        for (QAction* item : menu->actions())
            if (item->isVisible())
                names << item->objectName();
    return names;
}

// Returns the picked item's name once its command has returned; an empty string means an unknown
// menu or no choice. TreeDispatch runs this as one retry step, so a ZlError from the command can
// bring the menu up again.
QString TreeMenus::Popup(const QString& menuName, const QPoint& globalPos)
{
    QMenu* menu = Menu(menuName);
    if (!menu)
        return {};
    QAction* picked = Prompt().PopupMenu(*menu, globalPos);
    if (!picked)
        return {};
    // Copied before the command runs, so the return value does not depend on the action
    // afterwards.
    const QString name = picked->objectName();
    RunCommand(name);
    return name;
}

}  // namespace zladmin::tree
