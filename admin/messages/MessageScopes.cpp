#include "admin/messages/MessageScopes.h"

#include "admin/shell/tadmin.h"
#include "admin/shell/treeform.h"

namespace zladmin::messages {

QString SelectedNodeParentText()
{
    treeform* form = MainWindow() ? MainWindow()->tree() : nullptr;
    if (!form)
        return QString();
    const QString selected = form->tree.SelectedItem();
    if (selected.isEmpty())
        return QString();
    const QString parent = form->tree.Parent(selected);
    return parent.isEmpty() ? QString() : form->tree.Text(parent);
}

}  // namespace zladmin::messages
