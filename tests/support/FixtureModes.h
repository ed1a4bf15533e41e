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

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace FixtureModes {

inline constexpr mode_t kFolder = 0755;
inline constexpr mode_t kFile = 0644;

// Every missing level of path made kFolder (or mode for the last), each by
// the family's mode rule (FolderMaker::MakeAt); true when path is a folder
// afterwards. What stands at a level already (a loose folder, a link a test
// planted) is passed over: a fixture lays out what the programs then judge.
inline bool Folder(const QString& path, mode_t mode = kFolder)
{
    const QByteArray full = QFile::encodeName(path);
    for (qsizetype i = full.indexOf('/', 1); i >= 0 || !full.endsWith('/'); i = full.indexOf('/', i + 1)) {
        const bool last = i < 0 || i == full.size() - 1;
        const QByteArray level = i < 0 ? full : full.left(i);
        if (!level.isEmpty() && !level.endsWith('/')) {
            const int err = FolderMaker::MakeAt(AT_FDCWD, level.constData(), last ? mode : kFolder);
            if (err != 0 && err != EEXIST)
                return false;
        }
        if (i < 0)
            break;
    }
    struct stat st {};
    return ::stat(full.constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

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
