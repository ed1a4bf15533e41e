// Joins the group pages to the settings tree: group_maint, dgroup_maint, rgroup_maint, frmExtra
// (the Advanced rows), the on-call schedule frmOnCallSched (modal and modeless), add_group,
// edit_group and the find window frmFindObject (Ctrl+F and the Find items). Called once by the
// tree form; a name already registered (a test's stand-in) is left alone.
#pragma once

namespace zladmin::groups {

void RegisterGroupPages();

}  // namespace zladmin::groups
