// Joins the group pages to the settings tree: group_maint (the dispatch's
// Members row of a group) and add_group (the Add and New items). Called once by the tree form; a name already
// registered (a test's stand-in) is left alone.
#pragma once

namespace zladmin::groups {

void RegisterGroupPages();

}  // namespace zladmin::groups
