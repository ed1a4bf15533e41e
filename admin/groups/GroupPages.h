// Joins the group pages to the settings tree: group_maint and dgroup_maint
// (the dispatch's Members rows), rgroup_maint (a recipient's Groups),
// frmExtra (the Advanced rows of recipients, groups and display groups),
// the on-call schedule frmOnCallSched (modal and modeless), add_group (the Add and New items), edit_group
// (the Settings rows of groups and display groups) and the find
// window frmFindObject (Ctrl+F and the branches' Find items). Called once by the tree form; a name already
// registered (a test's stand-in) is left alone.
#pragma once

namespace zladmin::groups {

void RegisterGroupPages();

}  // namespace zladmin::groups
