#include "admin/messages/MessageScopes.h"

#include "admin/shell/tadmin.h"
#include "admin/shell/treeform.h"

namespace zladmin::messages {

namespace {

treeform* Tree() { return MainWindow() ? MainWindow()->tree() : nullptr; }

// The key levels above the selected node; "" when there is none.
QString AncestorKey(int levels)
{
    treeform* form = Tree();
    if (!form)
        return QString();
    QString key = form->tree.SelectedItem();
    for (int i = 0; i < levels && !key.isEmpty(); ++i)
        key = form->tree.Parent(key);
    return key;
}

QString AncestorText(int levels)
{
    const QString key = AncestorKey(levels);
    return key.isEmpty() ? QString() : Tree()->tree.Text(key);
}

}  // namespace

QString SelectedNodeParentText() { return AncestorText(1); }
QString SelectedNodeGrandparentText() { return AncestorText(2); }
QString SelectedNodeParentKey() { return AncestorKey(1); }

}  // namespace zladmin::messages
