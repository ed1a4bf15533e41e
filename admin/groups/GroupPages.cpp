#include "admin/groups/GroupPages.h"

#include "admin/groups/add_group.h"
#include "admin/groups/edit_group.h"
#include "admin/groups/frmExtra.h"
#include "admin/groups/frmFindObject.h"
#include "admin/groups/frmOnCallSched.h"
#include "admin/groups/group_maint.h"
#include "admin/groups/rgroup_maint.h"
#include "admin/tree/TreeRegistry.h"
#include "admin/shell/treeform.h"

namespace zladmin::groups {

void RegisterGroupPages()
{
    RegisterPanelOnce<group_maint>(QStringLiteral("group_maint"));
    RegisterPanelOnce<dgroup_maint>(QStringLiteral("dgroup_maint"));
    RegisterPanelOnce<rgroup_maint>(QStringLiteral("rgroup_maint"));
    RegisterPanelOnce<frmExtra>(QStringLiteral("frmExtra"));
    RegisterPanelOnce<add_group>(QStringLiteral("add_group"));
    RegisterPanelOnce<edit_group>(QStringLiteral("edit_group"));
    if (!tree::ModalKnown(QStringLiteral("frmOnCallSched")))
        tree::RegisterModal(QStringLiteral("frmOnCallSched"), &frmOnCallSched::MakeModal);
    if (!tree::ModelessKnown(QStringLiteral("frmOnCallSched")))
        tree::RegisterModeless(QStringLiteral("frmOnCallSched"), &frmOnCallSched::OpenModeless);
    if (!tree::ModelessKnown(QStringLiteral("frmFindObject")))
        tree::RegisterModeless(QStringLiteral("frmFindObject"), &frmFindObject::Open);
}

}  // namespace zladmin::groups
