// A file of the system outside the home (/proc, /sys, /etc, a unit folder of
// the service manager): the system's to keep and ours only to read or, for
// the service's own unit files, to write where the system looks for them. A
// read opens only a regular file, never waiting on a FIFO, and takes at most
// a bound; a listing is the folder's names. Failures come back as false or
// empty; nothing throws.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace SystemFiles {

// The whole file, at most limit bytes (the kernel's /proc files report no
// size, so the read goes on to their end).
bool ReadBytes(const QString& path, QByteArray& bytes, qint64 limit = qint64(1) << 20);
QByteArray ReadBytes(const QString& path);
// The names in folder, "." and ".." left out, in name order.
QStringList EntryNames(const QString& folder);
// Writes bytes as the whole of path, replacing it atomically (a unit file).
bool WriteBytes(const QString& path, const QByteArray& bytes);
bool Remove(const QString& path);

}  // namespace SystemFiles
