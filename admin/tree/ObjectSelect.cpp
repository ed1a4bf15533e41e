/*
 * Keeps the tree and the form's LastSelectedNode in step when an object appears or disappears,
 * since that key tells the next selection which node to take out of bold.
 */
#include "admin/tree/ObjectSelect.h"

#include "admin/shell/mdlZLAdmin.h"
#include "admin/shell/tadmin.h"
#include "admin/shell/treeform.h"
#include "admin/tree/TreeRegistry.h"
#include "shared/widgets/ZlPrompt.h"

#include <QCoreApplication>

namespace zladmin::tree {

void SelectNewObject(treeform& form, const QString& rootKey, const QString& key)
{
    ZlTree& tree = form.tree;
    if (!tree.Exists(key))
        return;
    // Sorting and the pending events come first, so the node is selected once its branch is in
    // order.
    tree.SetSorted(rootKey, true);
    QCoreApplication::processEvents();
    tree.SetSelected(key);
    tree.SetExpanded(key, true);
    if (!form.LastSelectedNode.isEmpty() && tree.Exists(form.LastSelectedNode))
        tree.SetBold(form.LastSelectedNode, false);
    // Read back from the tree after the old mark is cleared, so reselecting the same node still
    // leaves it bold.
    form.LastSelectedNode = tree.SelectedItem();
    tree.SetBold(form.LastSelectedNode, true);
}

void ReportObjectGone(ObjectKind kind, const QString& name, const QString& text, const QString& title,
                      bool showDefault)
{
    MsgBox(text, ZlButtons::OK, title);
    mdlZLAdmin::ChangesMade = false;
    // Looked up only after the box closes; without a tree, ChangesMade is still cleared.
    treeform* form = MainWindow() ? MainWindow()->tree() : nullptr;
    if (!form)
        return;
    const QString key = ObjectKey(kind, name);
    if (form->tree.Exists(key))
        form->tree.Remove(key);
    if (form->LastSelectedNode.startsWith(key))
        form->LastSelectedNode.clear();
    if (showDefault)
        OpenPanel(*form, mdlZLAdmin::about_form_name, mdlZLAdmin::PathHead);
}

}  // namespace zladmin::tree
