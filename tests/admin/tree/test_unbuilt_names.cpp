// What of the settings tree still falls to the placeholder page or the "Not
// Available" box once the real main window has registered every page, dialog
// and command: each page, dialog and procedure the dispatch table names, each
// popup menu item and the windows the pages open by name, against the
// registry. The expected lists are the names not built yet; a unit that
// registers one takes it out here (and out of the README's list of what is
// missing).
#include "admin/tree/TreeFormFixture.h"

#include "admin/shell/treeform.h"
#include "admin/tree/DispatchTable.h"
#include "admin/tree/TreeMenus.h"
#include "admin/tree/TreeRegistry.h"

#include <QSet>

#include <string>

namespace {

using namespace mdlZLAdmin;
using namespace zladmin;

class UnbuiltNames : public TreeFormFixture {
protected:
    static std::string Sorted(const QSet<QString>& names)
    {
        QStringList list(names.begin(), names.end());
        list.sort();
        return list.join(QLatin1Char(' ')).toStdString();
    }
};

TEST_P(UnbuiltNames, OnlyTheNamedPagesDialogsAndCommandsAreStillMissing)
{
    QSet<QString> panels, modals, commands;
    for (const tree::DispatchRow& row : tree::DispatchRows()) {
        if (!row.panel.isEmpty() && !PanelKnown(row.panel))
            panels << row.panel;
        if (!row.modal.isEmpty() && !tree::ModalKnown(row.modal))
            modals << row.modal;
        // A program row names a file of the program folder, not a command.
        if (row.rule != tree::Rule::Program && !row.command.isEmpty() && !tree::CommandKnown(row.command))
            commands << row.command;
    }
    EXPECT_EQ(Sorted(panels), "") << "pages that open as the placeholder";
    // The password of a Jet file: its node "Password Protect" is never made,
    // as the databases here (SQLite, PostgreSQL) carry no file password.
    EXPECT_EQ(Sorted(modals), "frmDBPassword") << "dialogs that say \"Not Available\"";
    EXPECT_EQ(Sorted(commands), "") << "procedures that say \"Not Available\"";

    QSet<QString> items;
    for (const QString& menu : form->menus.MenuNames())
        for (QAction* item : form->menus.Menu(menu)->actions())
            if (!tree::CommandKnown(item->objectName()))
                items << item->objectName();
    EXPECT_EQ(Sorted(items), "") << "menu items that say \"Not Available\"";

    // The windows that pages and commands open by name rather than through
    // the table.
    for (const char* name : {"frmPend", "frmFindObject", "frmCopyTemplate", "frmFind", "frmAliases", "frmPOPMail",
                             "frmOnCallSched"})
        EXPECT_TRUE(tree::ModelessKnown(QLatin1String(name))) << name;
    for (const char* name : {"frmLookup", "frmOnCallSched", "frmExportMessages"})
        EXPECT_TRUE(tree::ModalKnown(QLatin1String(name))) << name;

    // The start-up offers of the tree form and the archive start.
    EXPECT_TRUE(tree::BackupOfferKnown());
    for (const char* name :
         {"ImportArchivedCarriers", "ImportArchivedRecipients", "ImportArchivedGroups", "ImportArchivedMessages"})
        EXPECT_TRUE(tree::FolderProcedureKnown(QLatin1String(name))) << name;
}

ZL_DB_ENGINES(UnbuiltNames);

}  // namespace
