/*
 * Registers the three carrier pages under the names that open them, and hands the news of a
 * deleted carrier to the tree's common routine with the carrier's own wording.
 */
#include "admin/carriers/CarrierPages.h"

#include "admin/carriers/add_carrier.h"
#include "admin/carriers/edit_carrier.h"
#include "admin/carriers/frmCarrierAdvanced.h"
#include "admin/shell/treeform.h"
#include "admin/tree/ObjectSelect.h"

namespace zladmin::carriers {

void RegisterCarrierPages()
{
    RegisterPanelOnce<add_carrier>(QStringLiteral("add_carrier"));
    RegisterPanelOnce<edit_carrier>(QStringLiteral("edit_carrier"));
    RegisterPanelOnce<frmCarrierAdvanced>(QStringLiteral("frmCarrierAdvanced"));
}

void ReportCarrierDeleted(const QString& carrier, bool showDefault)
{
    // The kind goes along with the name; showDefault is passed on untested.
    tree::ReportObjectGone(tree::ObjectKind::Carrier, carrier, QStringLiteral("This carrier has been deleted"),
                           QStringLiteral("Carrier Deleted"), showDefault);
}

}  // namespace zladmin::carriers
