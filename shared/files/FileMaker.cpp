#include "shared/files/FileMaker.h"

#include <QFile>

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace FileMaker {

mode_t CopyMode(mode_t source) { return source & 0750; }

mode_t ServedCopyMode(mode_t source) { return source & 0755; }

int CreateAt(int dirFd, const char* name, int flags, mode_t mode)
{
    const int fd = ::openat(dirFd, name, flags | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0)
        return -1;
    // The umask has taken its bits off (or left more than ours): the mode is
    // set again on the file made.
    if (::fchmod(fd, mode) != 0) {
        const int err = errno;
        ::close(fd);
        ::unlinkat(dirFd, name, 0);
        errno = err;
        return -1;
    }
    return fd;
}

int Create(const QString& path, int flags, mode_t mode)
{
    return CreateAt(AT_FDCWD, QFile::encodeName(path).constData(), flags, mode);
}

int OpenOrCreateAt(int dirFd, const char* name, int flags, mode_t mode)
{
    // Two starts at once: the one that did not make the file opens it.
    for (int tries = 0; tries < 3; ++tries) {
        const int made = CreateAt(dirFd, name, flags, mode);
        if (made >= 0 || errno != EEXIST)
            return made;
        const int fd = ::openat(dirFd, name, flags | O_NOFOLLOW | O_CLOEXEC);
        if (fd >= 0 || errno != ENOENT)
            return fd;
    }
    return -1;
}

}  // namespace FileMaker
