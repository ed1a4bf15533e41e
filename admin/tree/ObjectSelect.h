// The tree's side of the object pages: an object node an add page has just
// made shown as the current one (its branch sorted, the node selected,
// expanded and bold, the node bold before unmarked), and the report of an
// object that has gone (its box, its own node removed, the default page).
// A key not in the tree is left alone.
#pragma once

#include "admin/tree/ObjectBranches.h"

#include <QString>

namespace zladmin {
class treeform;
}

namespace zladmin::tree {

void SelectNewObject(treeform& form, const QString& rootKey, const QString& key);
// The box (OK), the node keyed by the object's own key removed (never "the
// parent of the selection"), ChangesMade cleared and, unless the tree is
// already switching pages, the default page shown.
void ReportObjectGone(ObjectKind kind, const QString& name, const QString& text, const QString& title,
                      bool showDefault);

}  // namespace zladmin::tree
