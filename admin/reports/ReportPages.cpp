#include "admin/reports/ReportPages.h"

#include "admin/reports/frmGroupList.h"
#include "admin/reports/frmRecipientList.h"
#include "admin/reports/frmSentMsgReport.h"
#include "admin/reports/frmStatisticsReport.h"
#include "admin/shell/treeform.h"

namespace zladmin::reports {

void RegisterReportPages()
{
    RegisterPanelOnce<frmRecipientList>(QStringLiteral("frmRecipientList"));
    RegisterPanelOnce<frmGroupList>(QStringLiteral("frmGroupList"));
    RegisterPanelOnce<frmSentMsgReport>(QStringLiteral("frmSentMsgReport"));
    RegisterPanelOnce<frmStatisticsReport>(QStringLiteral("frmStatisticsReport"));
}

}  // namespace zladmin::reports
