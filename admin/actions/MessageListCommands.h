// The object branches' popup commands that open a view or a page: Send, Resend and Cancel
// Messages, Add and the New Menu open their panel by name and set what the table of each
// item says on its controls (found by objectName); Pending, Scheduled and Local Messages
// put the default panel back and open frmPend beside the main window; Find opens
// frmFindObject and the template items frmCopyTemplate (which waits). A form that is not
// there yet shows its placeholder or "Not Available"; failures go to the reporter.
#pragma once

namespace zladmin::actions {

void RegisterMessageListCommands();

}  // namespace zladmin::actions
