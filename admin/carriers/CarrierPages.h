// Joins the carrier pages to the settings tree: add_carrier (opened by the
// Add and New items), edit_carrier and frmCarrierAdvanced (the dispatch's
// Settings and Advanced rows). Called once by the tree form; a name already
// registered (a test's stand-in) is left alone.
#pragma once

namespace zladmin::carriers {

void RegisterCarrierPages();

}  // namespace zladmin::carriers
