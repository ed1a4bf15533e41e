#include "shared/files/OwnFolder.h"

#include "shared/files/WriteAll.h"
#include "shared/files/mdlZLCommonFiles.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

QByteArray native(const QString& path) { return QFile::encodeName(path); }

QString errorText(int err) { return QString::fromLocal8Bit(std::strerror(err)); }

int renameNoReplace(int fromDir, const char* from, int toDir, const char* to)
{
    // Where the file system lacks the flag, a look first: a window only a
    // writer of the target folder itself could use.
    if (::renameat2(fromDir, from, toDir, to, RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL)
        return -1;
    struct stat st {};
    if (::fstatat(toDir, to, &st, AT_SYMLINK_NOFOLLOW) == 0) {
        errno = EEXIST;
        return -1;
    }
    return ::renameat(fromDir, from, toDir, to);
}

// Opens the regular file name of dir (never a link's target, never a FIFO
// that would block the open); -1 with errno set otherwise.
int openRegular(int dir, const QByteArray& name, struct stat& st)
{
    const int fd = ::openat(dir, name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return -1;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode))
        return fd;
    ::close(fd);
    errno = EINVAL;
    return -1;
}

// Keeps errno across the clean-up of a failed step.
struct KeepErrno {
    int saved = errno;
    ~KeepErrno() { errno = saved; }
};

}  // namespace

OwnFolder::OwnFolder(const QString& path, Rule rule, bool create)
{
    path_ = path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/');
    // Without its final "/": a trailing slash makes the kernel follow a link
    // in the last place, which O_NOFOLLOW is here to refuse.
    QString bare = path_;
    while (bare.size() > 1 && bare.endsWith(QLatin1Char('/')))
        bare.chop(1);
    const QByteArray name = native(bare);
    if (create && ::mkdir(name.constData(), 0750) != 0 && errno != EEXIST) {
        why_ = errorText(errno);
        missing_ = errno == ENOENT;
        return;
    }
    const int fd = ::open(name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        const int err = errno;
        struct stat st {};
        if (::lstat(name.constData(), &st) != 0) {
            missing_ = errno == ENOENT;
            why_ = missing_ ? QStringLiteral("is missing") : errorText(err);
        } else if (S_ISLNK(st.st_mode)) {
            why_ = QStringLiteral("is a link");
        } else if (!S_ISDIR(st.st_mode)) {
            why_ = QStringLiteral("is no folder");
        } else {
            why_ = errorText(err);
        }
        return;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        why_ = errorText(errno);
    } else if (rule == Rule::Owned && st.st_uid != ::geteuid()) {
        // Another account's folder under our name: whatever we put there it
        // may change, and what is there it chose.
        why_ = QStringLiteral("is not owned by the service");
    } else if (rule == Rule::Owned && (st.st_mode & S_IWOTH)) {
        why_ = QStringLiteral("is writable by others");
    } else if (rule == Rule::Trusted && (st.st_mode & (S_IWGRP | S_IWOTH))) {
        why_ = QStringLiteral("is writable by its group or others");
    } else {
        fd_ = fd;
        return;
    }
    ::close(fd);
}

OwnFolder::~OwnFolder()
{
    if (fd_ >= 0)
        ::close(fd_);
}

OwnFolder::OwnFolder(OwnFolder&& other) noexcept { *this = std::move(other); }

OwnFolder& OwnFolder::operator=(OwnFolder&& other) noexcept
{
    if (this != &other) {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
        missing_ = other.missing_;
        path_ = std::move(other.path_);
        why_ = std::move(other.why_);
    }
    return *this;
}

QString OwnFolder::RefusalLine() const
{
    return QStringLiteral("Folder ") + why_ + QStringLiteral(" - not used: ") + path_;
}

bool OwnFolder::LookAt(const QString& name, struct stat& st) const
{
    if (fd_ < 0) {
        errno = EBADF;
        return false;
    }
    return ::fstatat(fd_, native(name).constData(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

bool OwnFolder::HasFile(const QString& name) const
{
    struct stat st {};
    return LookAt(name, st) && S_ISREG(st.st_mode);
}

QStringList OwnFolder::FileNames() const { return names(false); }

QStringList OwnFolder::names(bool links) const
{
    QStringList names;
    if (fd_ < 0)
        return names;
    // The listing reads a descriptor of its own: closedir closes it.
    const int dup = ::openat(fd_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* dir = dup >= 0 ? ::fdopendir(dup) : nullptr;
    if (!dir) {
        if (dup >= 0)
            ::close(dup);
        return names;
    }
    while (const dirent* e = ::readdir(dir)) {
        const QString name = QFile::decodeName(e->d_name);
        struct stat st {};
        if (name != QStringLiteral(".") && name != QStringLiteral("..") && LookAt(name, st) &&
            (S_ISREG(st.st_mode) || (links && S_ISLNK(st.st_mode))))
            names << name;
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

bool OwnFolder::Remove(const QString& name) const
{
    if (fd_ < 0) {
        errno = EBADF;
        return false;
    }
    return ::unlinkat(fd_, native(name).constData(), 0) == 0 || errno == ENOENT;
}

QStringList OwnFolder::RemoveAbandonedParts(bool olderParts, QStringList* failed) const
{
    QStringList removed;
    for (const QString& name : names(true)) {
        const bool older = olderParts && name.startsWith(QLatin1Char('.')) && name.endsWith(QStringLiteral(".part")) && name.size() > 6;
        if (!older && !mdlZLCommon::IsAbandonedCopy(name))
            continue;
        if (Remove(name))
            removed << name;
        else if (failed)
            *failed << name;
    }
    return removed;
}

bool OwnFolder::placePart(const QString& part, const QString& name) const
{
    if (::renameat(fd_, native(part).constData(), fd_, native(name).constData()) == 0)
        return true;
    KeepErrno keep;
    ::unlinkat(fd_, native(part).constData(), 0);
    return false;
}

bool OwnFolder::copyFd(int in, const QString& name, bool sync) const
{
    const QString part = mdlZLCommon::PrivateName(name, "part");
    const int out = ::openat(fd_, native(part).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0640);
    if (out < 0)
        return false;
    // The mode is set on the descriptor: the umask may have taken bits off,
    // and the copy is what the programs keep, 0640 whatever the source had.
    bool ok = CopyAll(in, out) && ::fchmod(out, 0640) == 0 && (!sync || ::fsync(out) == 0);
    ok = ::close(out) == 0 && ok;
    if (!ok) {
        KeepErrno keep;
        ::unlinkat(fd_, native(part).constData(), 0);
        return false;
    }
    return placePart(part, name);
}

bool OwnFolder::copyAt(int fromDir, const QByteArray& from, const QString& name, bool sync) const
{
    if (fd_ < 0) {
        errno = EBADF;
        return false;
    }
    struct stat st {};
    const int in = openRegular(fromDir, from, st);
    if (in < 0)
        return false;
    const bool ok = copyFd(in, name, sync);
    KeepErrno keep;
    ::close(in);
    return ok;
}

bool OwnFolder::CopyFromPath(const QString& source, const QString& name, bool sync) const
{
    return copyAt(AT_FDCWD, native(source), name, sync);
}

bool OwnFolder::CopyFrom(const OwnFolder& from, const QString& fromName, const QString& name, bool sync) const
{
    if (from.fd_ < 0) {
        errno = EBADF;
        return false;
    }
    return copyAt(from.fd_, native(fromName), name, sync);
}

bool OwnFolder::LinkOrCopyFromPath(const QString& source, const QString& name) const
{
    if (fd_ < 0) {
        errno = EBADF;
        return false;
    }
    struct stat st {};
    const int in = openRegular(AT_FDCWD, native(source), st);
    if (in < 0)
        return false;
    const bool linkable = st.st_uid == ::geteuid() && (st.st_mode & (S_IWGRP | S_IWOTH | S_IROTH)) == 0;
    if (linkable) {
        // Linked under a part name and checked to be the file opened: a
        // file put under the source's name in between is not taken.
        const QString part = mdlZLCommon::PrivateName(name, "part");
        const QByteArray partName = native(part);
        struct stat linked {};
        if (::linkat(AT_FDCWD, native(source).constData(), fd_, partName.constData(), 0) == 0) {
            if (::fstatat(fd_, partName.constData(), &linked, AT_SYMLINK_NOFOLLOW) == 0 && linked.st_dev == st.st_dev &&
                linked.st_ino == st.st_ino) {
                ::close(in);
                // rename(2) leaves both names when they already were one
                // file (the same source shared twice): the part goes anyway.
                const bool ok = ::renameat(fd_, partName.constData(), fd_, native(name).constData()) == 0;
                KeepErrno keep;
                ::unlinkat(fd_, partName.constData(), 0);
                return ok;
            }
            ::unlinkat(fd_, partName.constData(), 0);
        }
    }
    // Another file system, a file others may read or its group write, or one
    // of another owner: a copy of what was opened.
    const bool ok = copyFd(in, name, false);
    KeepErrno keep;
    ::close(in);
    return ok;
}

bool OwnFolder::moveAt(int fromDir, const QByteArray& from, const QString& name, bool noReplace) const
{
    if (fd_ < 0) {
        errno = EBADF;
        return false;
    }
    const QByteArray to = native(name);
    const int rc = noReplace ? renameNoReplace(fromDir, from.constData(), fd_, to.constData())
                             : ::renameat(fromDir, from.constData(), fd_, to.constData());
    if (rc == 0)
        return true;
    if (errno != EXDEV)
        return false;
    // Across file systems: a whole copy here first, then the source goes.
    struct stat st {};
    if (noReplace && LookAt(name, st)) {
        errno = EEXIST;
        return false;
    }
    if (!copyAt(fromDir, from, name, true))
        return false;
    return ::unlinkat(fromDir, from.constData(), 0) == 0 || errno == ENOENT;
}

bool OwnFolder::MoveFrom(const OwnFolder& from, const QString& fromName, const QString& name, bool noReplace) const
{
    if (from.fd_ < 0) {
        errno = EBADF;
        return false;
    }
    return moveAt(from.fd_, native(fromName), name, noReplace);
}

bool OwnFolder::MoveFromPath(const QString& source, const QString& name, bool noReplace) const
{
    return moveAt(AT_FDCWD, native(source), name, noReplace);
}

int OwnFolder::RenameNoReplace(int fromDir, const QString& from, int toDir, const QString& to)
{
    return renameNoReplace(fromDir, native(from).constData(), toDir, native(to).constData());
}

bool OwnFolder::MoveOutTo(const QString& name, const QString& target) const
{
    if (fd_ < 0) {
        errno = EBADF;
        return false;
    }
    return renameNoReplace(fd_, native(name).constData(), AT_FDCWD, native(target).constData()) == 0;
}
