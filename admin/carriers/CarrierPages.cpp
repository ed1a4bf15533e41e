#include "admin/carriers/CarrierPages.h"

#include "admin/carriers/add_carrier.h"
#include "admin/carriers/edit_carrier.h"
#include "admin/carriers/frmCarrierAdvanced.h"
#include "admin/shell/mdlZLAdmin.h"
#include "admin/shell/tadmin.h"
#include "admin/shell/treeform.h"
#include "admin/tree/ObjectBranches.h"
#include "admin/tree/TreeRegistry.h"
#include "shared/widgets/ZlPrompt.h"

namespace zladmin::carriers {

void RegisterCarrierPages()
{
    RegisterPanelOnce<add_carrier>(QStringLiteral("add_carrier"));
    RegisterPanelOnce<edit_carrier>(QStringLiteral("edit_carrier"));
    RegisterPanelOnce<frmCarrierAdvanced>(QStringLiteral("frmCarrierAdvanced"));
}

void ReportCarrierDeleted(const QString& carrier, bool showDefault)
{
    MsgBox(QStringLiteral("This carrier has been deleted"), ZlButtons::OK, QStringLiteral("Carrier Deleted"));
    mdlZLAdmin::ChangesMade = false;
    treeform* form = MainWindow() ? MainWindow()->tree() : nullptr;
    if (!form)
        return;
    const QString key = tree::ObjectKey(tree::ObjectKind::Carrier, carrier);
    if (form->tree.Exists(key))
        form->tree.Remove(key);
    if (form->LastSelectedNode.startsWith(key))
        form->LastSelectedNode.clear();
    if (showDefault)
        tree::OpenPanel(*form, mdlZLAdmin::about_form_name, mdlZLAdmin::PathHead);
}

}  // namespace zladmin::carriers
