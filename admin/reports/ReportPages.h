// Joins the report dialogs to the settings tree: frmRecipientList,
// frmGroupList, frmSentMsgReport and frmStatisticsReport under their form
// names (the Reports branch opens them with ReportCode set). Called once by
// the tree form; a name already registered (a test's stand-in) stays.
#pragma once

namespace zladmin::reports {

void RegisterReportPages();

}  // namespace zladmin::reports
