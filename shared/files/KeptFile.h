// The files in which a program keeps what it owes the database and could not
// write before it ended (a connector's outcomes, the serial input's records),
// for its next start to write first. Each stands in for a durable commit, so
// it is replaced whole and atomically, on the disk before Save returns, and
// readable and writable by its owner alone; a link at its name is replaced
// by the file, never written through. One its program cannot read is set
// aside for a person to look at, never replaced or deleted by the next.
// Failures raise ZlError.
#pragma once

#include <QByteArray>
#include <QString>

namespace KeptFile {

void Save(const QString& path, const QByteArray& bytes);
// Renames the unreadable file at path to "<path>.bad", or to the first free
// "<path>.bad.1", ".bad.2" ... when one is there already, so that every such
// file is kept under a name of its own; the new name. Raises ZlError 75 when
// no rename can be made (the folder refuses it, the last such name is
// taken): the file is still at path, and the caller then leaves it there
// and writes nothing over it, neither a save nor a removal.
QString SetAside(const QString& path);
// Removes the file once nothing is owed any more, inside its folder as the
// rule opens it (a link at its name goes, never its target); false when
// the folder is refused or the removal fails.
bool Remove(const QString& path);

}  // namespace KeptFile
