// The build tree these programs were built in, for the lines whose fix is a
// rebuild there.
#pragma once
#include <QString>

namespace BuildTree {

// The tree's folder, without a final "/".
QString Folder();

}  // namespace BuildTree
