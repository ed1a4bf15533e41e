// Shows an object node an add page has just made as the current one: its
// branch sorted, the node selected, expanded and bold, the node shown bold
// before unmarked (LastSelectedNode follows). A key not in the tree is left
// alone.
#pragma once

#include <QString>

namespace zladmin {
class treeform;
}

namespace zladmin::tree {

void SelectNewObject(treeform& form, const QString& rootKey, const QString& key);

}  // namespace zladmin::tree
