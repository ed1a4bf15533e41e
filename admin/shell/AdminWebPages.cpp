// The administration program's entries to the web-form files: the user list
// and the group pages through the shared writer on the program's database
// (a test's hook, when set, takes the group page calls instead).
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
    else if (AdminDb)
        WebPages::UpdateGroupList(*AdminDb, group, "UpdateGroupList");
}

void UpdateAllGroupLists()
{
    if (UpdateAllGroupListsHook)
        UpdateAllGroupListsHook();
    else if (AdminDb)
        WebPages::UpdateAllGroupLists(*AdminDb, "UpdateAllGroupLists");
}

}  // namespace mdlZLAdmin
