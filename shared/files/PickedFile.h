// A file a person picks in a dialog or names for their own program (an
// export, a report, an import, a picture, the desktop client's lists and
// presets): it is taken as the person named it, with that person's rights,
// since the choice is theirs. It is read only as a regular file, so a FIFO
// or a device at the name never holds the program up, and written whole
// through a save file, so a failed write leaves the file that was there.
// What the family itself keeps and believes never comes through here: that
// is OwnFolder's. Failures come back as false (errorString says why where
// asked); nothing throws.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFileInfoList>
#include <QIODevice>
#include <QString>
#include <QStringList>

#include <sys/types.h>

class QFile;
class QSaveFile;

namespace PickedFile {

// Gives f the name path and opens it with mode; a read (without a write)
// opens only a regular file, never waiting on a FIFO or device.
bool Open(QFile& f, const QString& path, QIODevice::OpenMode mode, QString* error = nullptr);
// The whole file, at most limit bytes (a longer one is not read).
bool ReadBytes(const QString& path, QByteArray& bytes, qint64 limit = qint64(1) << 28, QString* error = nullptr);
// Gives f the name path and opens it for writing; commit() puts it in place.
bool OpenSave(QSaveFile& f, const QString& path, QString* error = nullptr);
// Writes bytes as the whole of path (a save file committed).
bool WriteBytes(const QString& path, const QByteArray& bytes, QString* error = nullptr);
// The file opened with the flags of open(2) (O_CLOEXEC always), made with
// mode where they create it; the descriptor or -1 with errno set. For a
// reader or writer that judges what it opened itself (an exchange file).
int OpenFd(const QString& path, int flags, mode_t mode = 0);
// Puts the file at from in place as to, replacing a file there (rename(2)).
bool Replace(const QString& from, const QString& to);
// Syncs the folder that holds path, so a rename into it is on the disk.
void SyncFolderOf(const QString& path);
bool Remove(const QString& path);
// A new folder the person names in a folder they browse, with the mode a
// folder of the family gets (FolderMaker::MakeAt). 0, or the errno.
int MakeFolder(const QString& path);
bool Rename(const QString& from, const QString& to);
bool Copy(const QString& from, const QString& to);
// path with its last name spelled as the picked folder spells it (an exact
// match first, else one that differs only in case); path unchanged when
// none does.
QString FindNoCase(const QString& path);
// The entries of a folder the person picked, as QDir lists them.
QStringList EntryNames(const QString& folder, const QStringList& nameFilters = {},
                       QDir::Filters filters = QDir::Files, QDir::SortFlags sort = QDir::Name);
QFileInfoList EntryInfos(const QString& folder, const QStringList& nameFilters = {},
                         QDir::Filters filters = QDir::Files, QDir::SortFlags sort = QDir::Name);

}  // namespace PickedFile
