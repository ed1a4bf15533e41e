// The administration program's entries to the web-form files: the user list
// through the shared writer, and the group pages' rewrites, which the web
// page writer fills.
#include "admin/shell/mdlZLAdmin.h"
#include "shared/webpages/WebPages.h"

namespace mdlZLAdmin {

void update_cgi_userlist()
{
    if (AdminDb)
        WebPages::UpdateCgiUserList(*AdminDb, "update_cgi_userlist");
}

void UpdateGroupList(QString& group)
{
    if (UpdateGroupListHook)
        UpdateGroupListHook(group);
}

void UpdateAllGroupLists()
{
    if (UpdateAllGroupListsHook)
        UpdateAllGroupListsHook();
}

}  // namespace mdlZLAdmin
