#include "shared/files/FolderMaker.h"

#include <QFile>

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace FolderMaker {

int MakeAt(int dirFd, const char* name, mode_t mode)
{
    if (::mkdirat(dirFd, name, mode) != 0)
        return errno;
    // The umask has taken its bits off: the mode is set again on what was
    // made, opened without following a link. The group's set-ID bit a
    // shared parent passed on stays, so the group stays the parent's.
    const int fd = ::openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return errno;
    struct stat st {};
    const int rc = ::fstat(fd, &st) == 0 && ::fchmod(fd, mode | (st.st_mode & S_ISGID)) == 0 ? 0 : errno;
    ::close(fd);
    return rc;
}

int MakeOne(const QString& path, mode_t mode)
{
    return MakeAt(AT_FDCWD, QFile::encodeName(path).constData(), mode);
}

int MakePath(const QString& path, mode_t mode, QString* failedLevel, mode_t wayMode)
{
    QString full = path.trimmed();
    while (full.size() > 1 && full.endsWith(QLatin1Char('/')))
        full.chop(1);
    if (full.isEmpty())
        return ENOENT;
    full += QLatin1Char('/');
    // Each "/" ends one level; the root ("/") itself is not a level, and an
    // empty level ("a//b") is passed over.
    const qsizetype last = full.size() - 1;
    for (qsizetype i = full.indexOf(QLatin1Char('/'), 1); i >= 0; i = full.indexOf(QLatin1Char('/'), i + 1)) {
        if (full.at(i - 1) == QLatin1Char('/'))
            continue;
        const QString level = full.left(i);
        const int err = MakeOne(level, i == last ? mode : wayMode);
        // Whatever stands there already is passed over: a file in the way
        // fails the next level.
        if (err == 0 || err == EEXIST)
            continue;
        if (failedLevel)
            *failedLevel = level;
        return err;
    }
    return 0;
}

bool Make(const QString& path, mode_t mode, mode_t wayMode)
{
    struct stat st {};
    return MakePath(path, mode, nullptr, wayMode) == 0 && ::stat(QFile::encodeName(path.trimmed()).constData(), &st) == 0 &&
           S_ISDIR(st.st_mode);
}

}  // namespace FolderMaker
