// The tree's path is compiled into this unit alone, so that every other
// object of the library is the same in every clone and the compiler cache
// serves a second clone, a worktree or CI's checkout from the first one's.
#include "shared/files/BuildTree.h"

#include <QFile>

namespace BuildTree {

QString Folder() { return QFile::decodeName(ZL_BUILD_TREE); }

}  // namespace BuildTree
