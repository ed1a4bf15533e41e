// The files in which a program keeps what it owes the database and could not
// write before it ended (a connector's outcomes, the serial input's records),
// for its next start to write first. Each stands in for a durable commit, so
// it is replaced whole and atomically, on the disk before Save returns, and
// readable and writable by its owner alone; a link at its name is replaced
// by the file, never written through. Failures raise ZlError.
#pragma once

#include <QByteArray>
#include <QString>

namespace KeptFile {

void Save(const QString& path, const QByteArray& bytes);

}  // namespace KeptFile
