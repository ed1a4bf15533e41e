// Joins the carrier pages to the settings tree: add_carrier (opened by the
// Add and New items), edit_carrier and frmCarrierAdvanced (the dispatch's
// Settings and Advanced rows). Called once by the tree form; a name already
// registered (a test's stand-in) is left alone.
#pragma once

#include <QString>

namespace zladmin::carriers {

void RegisterCarrierPages();

// A page's carrier is gone: the box "This carrier has been deleted", the
// carrier's own node (not the selection's parent) out of the tree and, unless
// the tree is already switching pages, the default page shown.
void ReportCarrierDeleted(const QString& carrier, bool showDefault);

}  // namespace zladmin::carriers
