// What the message windows read of the settings tree besides
// SelectedNodeText: the text of the parent of the selected node, which tells
// an object under "Carriers", "Recipients" or "Groups" from a branch (and of
// the parent's parent, for a node below an object). Null when there is no
// tree, no selection or no such node.
#pragma once

#include <QString>

namespace zladmin::messages {

QString SelectedNodeParentText();
QString SelectedNodeGrandparentText();
// The key of the parent of the selected node; "" when none.
QString SelectedNodeParentKey();

}  // namespace zladmin::messages
