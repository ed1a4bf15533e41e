// Joins the recipient pages to the settings tree: add_user (the Add and New
// items) and edit_user (the dispatch's Settings row). Called once by the tree
// form; a name already registered (a test's stand-in) is left alone.
#pragma once

namespace zladmin::recipients {

void RegisterRecipientPages();

}  // namespace zladmin::recipients
