// What the message windows read of the settings tree besides
// SelectedNodeText: the text of the parent of the selected node, which tells
// an object under "Carriers", "Recipients" or "Groups" from a branch. Null
// when there is no tree, no selection or no parent.
#pragma once

#include <QString>

namespace zladmin::messages {

QString SelectedNodeParentText();

}  // namespace zladmin::messages
