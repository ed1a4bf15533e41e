/*
 * Registers the two recipient pages by name; each name is the same string its page's constructor
 * gives RecipientPage.
 */
#include "admin/recipients/RecipientPages.h"

#include "admin/recipients/add_user.h"
#include "admin/recipients/edit_user.h"
#include "admin/shell/treeform.h"

namespace zladmin::recipients {

void RegisterRecipientPages()
{
    RegisterPanelOnce<add_user>(QStringLiteral("add_user"));
    RegisterPanelOnce<edit_user>(QStringLiteral("edit_user"));
}

}  // namespace zladmin::recipients
