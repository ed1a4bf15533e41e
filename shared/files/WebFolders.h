// The web server's own folders, where the CGI programs work and the
// administration keeps the pages it serves (decision 12's folders, not the
// home's): a file there is read only as a regular file, never through a
// link and never waiting on a FIFO or device, and a file the programs write
// there is made afresh (O_CREAT | O_EXCL | O_NOFOLLOW) and renamed into
// place. Names are relative to the working folder (the CGI's, which the web
// server sets) unless they are absolute. Failures come back as -1 or false
// with errno set; nothing throws.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QString>
#include <QStringList>

#include <sys/types.h>

namespace WebFolders {

// name, a file already there, opened with flags (never O_CREAT) and never
// through a link (ELOOP for one). The descriptor, or -1.
int Open(const QByteArray& name, int flags);
// name made afresh and opened with flags (O_WRONLY, O_RDWR): never over a
// file there (EEXIST) nor through a link. The descriptor, or -1.
int Create(const QByteArray& name, int flags, mode_t mode = 0666);
// The whole of a page, response or list file, at most limit bytes: a
// regular file reached without a link at its name. false with errno set
// (ELOOP for a link, EINVAL for no regular file, EFBIG for a longer one),
// and the reason in *error when given.
bool ReadPage(const QString& path, QByteArray& bytes, QString* error = nullptr, qint64 limit = qint64(1) << 24);
// Whether ReadPage could open path now.
bool Readable(const QString& path);
// Removes name (a link itself, never its target); a missing one counts.
bool Remove(const QByteArray& name);

// The administration's pages in a recipient's web folder: a page moved or
// copied by name within the web server's folders.
bool Move(const QString& from, const QString& to);
// A copy given the mode of a file the web server hands out (served).
bool Copy(const QString& from, const QString& to, bool served);
// A page folder of a recipient removed once its pages are gone.
bool RemoveFolder(const QString& folder);
// A page folder renamed, never over what stands at target
// (RENAME_NOREPLACE, or a look first where the file system lacks it).
bool RenameNoReplace(const QString& source, const QString& target);
// The pages and lists the administration writes for the web server: the
// whole of path replaced atomically (WriteWhole, through a part of a name
// of its own), or written under temp and renamed over path. These two raise
// ZlError as the writers they stand on do.
void WriteWhole(const QString& path, const QByteArray& bytes);
void WriteThenRename(const QString& temp, const QString& path, const QByteArray& bytes);

// The names of a web folder's entries as QDir lists them.
QStringList EntryNames(const QString& folder, const QStringList& nameFilters, QDir::Filters filters);

}  // namespace WebFolders
