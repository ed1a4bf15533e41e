// Where a file keeps its version block: the ELF note ".note.zephlink.version"
// (name "Zephlink", type 1 or 2) of our programs and libraries, or the
// RT_VERSION resource of a PE file (.exe, .dll, .ocx). The readers parse
// outside files: every offset and length is checked against the data, and
// anything malformed or absent gives an empty block, never a crash.
#pragma once

#include <QByteArray>
#include <QString>

namespace VersionSources {

QByteArray FromElf(const QByteArray& file);
QByteArray FromPe(const QByteArray& file);
// Either, by the file's first bytes; empty when the file has none.
QByteArray FromBytes(const QByteArray& file);
// The file read (at most 256 MiB) and its block; empty when unreadable.
QByteArray FromFile(const QString& path);

}  // namespace VersionSources
