// Folders and files a test lays out for the programs, with the modes the
// programs ask of what they read and write into, whatever umask the suite
// runs under (a desktop user's 002 among them): nobody but the owner may
// write them, since the programs refuse a folder or file its group or
// others may write. A test that needs a loose one sets its mode itself.
// Folders come from the family's own folder-maker, readable by all as a
// peer of another account may need them.
#pragma once

#include "shared/files/FolderMaker.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace FixtureModes {

inline constexpr mode_t kFolder = 0755;
inline constexpr mode_t kFile = 0644;

// Every missing level of path made kFolder (or mode for the last); true
// when path is a folder afterwards.
inline bool Folder(const QString& path, mode_t mode = kFolder) { return FolderMaker::Make(path, mode, kFolder); }

// Writes data as the whole of file, its folders made by Folder(); a file
// made here is at most kFile (a file already there keeps its mode).
inline bool File(const QString& file, const QByteArray& data)
{
    if (!Folder(QFileInfo(file).absolutePath()))
        return false;
    const int fd = ::open(QFile::encodeName(file).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, kFile);
    if (fd < 0)
        return false;
    QFile f;
    if (!f.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    return f.write(data) == data.size() && f.flush();
}

}  // namespace FixtureModes
