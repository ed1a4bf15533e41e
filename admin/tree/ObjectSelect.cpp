#include "admin/tree/ObjectSelect.h"

#include "admin/shell/treeform.h"

#include <QCoreApplication>

namespace zladmin::tree {

void SelectNewObject(treeform& form, const QString& rootKey, const QString& key)
{
    ZlTree& tree = form.tree;
    if (!tree.Exists(key))
        return;
    tree.SetSorted(rootKey, true);
    QCoreApplication::processEvents();
    tree.SetSelected(key);
    tree.SetExpanded(key, true);
    if (!form.LastSelectedNode.isEmpty() && tree.Exists(form.LastSelectedNode))
        tree.SetBold(form.LastSelectedNode, false);
    form.LastSelectedNode = tree.SelectedItem();
    tree.SetBold(form.LastSelectedNode, true);
}

}  // namespace zladmin::tree
