#include "admin/groups/GroupPages.h"

#include "admin/groups/group_maint.h"
#include "admin/shell/treeform.h"

namespace zladmin::groups {

void RegisterGroupPages() { RegisterPanelOnce<group_maint>(QStringLiteral("group_maint")); }

}  // namespace zladmin::groups
