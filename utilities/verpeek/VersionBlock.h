// The version block in the Windows resource layout (VS_VERSIONINFO) read as the platform's query
// does: a sub-block path (the root "\", the translation "\VarFileInfo\Translation", a string such
// as "\StringFileInfo\040904E4\CompanyName") walked through the nested nodes, names matched
// case-blind. Every length and offset is checked against the block: a malformed block answers
// "not found", never more bytes than it holds.
#pragma once

#include <QByteArray>
#include <QString>

namespace VersionBlock {

struct Value {
    QByteArray bytes;   // the value's bytes as stored
    bool text = false;  // wType 1: UTF-16 text
};

// The value of the node at path; false when the path or a node is missing
// or malformed.
bool Query(const QByteArray& block, const QString& path, Value& value);

// A text value up to its first NUL.
QString Text(const Value& value);

}  // namespace VersionBlock
