#include "admin/reports/ReportPages.h"

#include "admin/reports/frmGroupList.h"
#include "admin/reports/frmRecipientList.h"
#include "admin/shell/treeform.h"

namespace zladmin::reports {

void RegisterReportPages()
{
    RegisterPanelOnce<frmRecipientList>(QStringLiteral("frmRecipientList"));
    RegisterPanelOnce<frmGroupList>(QStringLiteral("frmGroupList"));
}

}  // namespace zladmin::reports
