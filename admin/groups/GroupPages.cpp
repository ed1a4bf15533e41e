#include "admin/groups/GroupPages.h"

#include "admin/groups/add_group.h"
#include "admin/groups/group_maint.h"
#include "admin/shell/treeform.h"

namespace zladmin::groups {

void RegisterGroupPages()
{
    RegisterPanelOnce<group_maint>(QStringLiteral("group_maint"));
    RegisterPanelOnce<add_group>(QStringLiteral("add_group"));
}

}  // namespace zladmin::groups
