/*
 * Opens, creates and reads files with O_NOFOLLOW, so a link as the last part of a name is refused,
 * and hands moves, copies and whole writes on to mdlZLCommon. Open and Create split the work: one
 * takes names that exist, the other only new ones. Both, like ReadPage, leave the reason for a
 * failure in errno, so a caller must look at it before another call changes it.
 */
#include "shared/files/WebFolders.h"
#include "shared/files/WriteAll.h"

#include "shared/files/OwnFolder.h"
#include "shared/files/mdlZLCommonFiles.h"

#include <QFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace WebFolders {

namespace {

void say(QString* error, int err)
{
    if (!error)
        return;
    if (err == ELOOP)
        *error = QStringLiteral("is a link");
    else if (err == EINVAL)
        *error = QStringLiteral("is no regular file");
    else
        *error = QString::fromLocal8Bit(std::strerror(err));
}

}  // namespace

int Open(const QByteArray& name, int flags)
{
    // O_CREAT and O_EXCL are masked out, so a missing name fails with ENOENT even if the caller
    // passes them.
    return ::open(name.constData(), (flags & ~(O_CREAT | O_EXCL)) | O_NOFOLLOW | O_CLOEXEC);
}

int Create(const QByteArray& name, int flags, mode_t mode)
{
    // O_EXCL makes a taken name, a dangling link included, fail with EEXIST, so a descriptor from
    // here belongs to a file this call made.
    return ::open(name.constData(), flags | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
}

bool ReadPage(const QString& path, QByteArray& bytes, QString* error, qint64 limit)
{
    bytes.clear();
    // O_NONBLOCK: a FIFO at the name holds no request up.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        // The reason's text is made after errno is kept: a caller tells a
        // missing file from a refused one by it.
        const int err = errno;
        say(error, err);
        errno = err;
        return false;
    }
    struct stat st{};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int err = S_ISREG(st.st_mode) ? errno : EINVAL;
        ::close(fd);
        say(error, err);
        errno = err;
        return false;
    }
    const bool read = ReadUpTo(fd, bytes, limit + 1);
    // errno is taken before close can change it. A file over the limit brings no system error of
    // its own, so EFBIG stands for it: with limit 10, 11 bytes read give EFBIG and 10 give 0.
    const int err = !read ? errno : bytes.size() > limit ? EFBIG : 0;
    ::close(fd);
    if (err == 0)
        return true;
    bytes.clear();
    say(error, err);
    errno = err;
    return false;
}

bool Readable(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st{};
    // The answer holds for this moment only; ReadPage checks again on its own descriptor.
    const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    ::close(fd);
    return regular;
}

bool Remove(const QByteArray& name)
{
    // A name already gone counts as removed, so a repeated call succeeds too.
    return ::unlink(name.constData()) == 0 || errno == ENOENT;
}

bool Move(const QString& from, const QString& to) { return mdlZLCommon::MoveFile(from, to); }

bool Copy(const QString& from, const QString& to, bool served) { return mdlZLCommon::CopyFile(from, to, served); }

bool RemoveFolder(const QString& folder) { return mdlZLCommon::RemoveDir(folder); }

bool RenameNoReplace(const QString& source, const QString& target)
{
    return OwnFolder::RenameNoReplace(AT_FDCWD, mdlZLCommon::RemoveBackslash(source), AT_FDCWD,
                                      mdlZLCommon::RemoveBackslash(target)) == 0;
}

void WriteWhole(const QString& path, const QByteArray& bytes) { mdlZLCommon::ReplaceFileBytes(path, bytes); }

void WriteThenRename(const QString& temp, const QString& path, const QByteArray& bytes)
{
    mdlZLCommon::WriteFileThenRename(temp, path, bytes);
}

QStringList EntryNames(const QString& folder, const QStringList& nameFilters, QDir::Filters filters)
{
    return QDir(folder).entryList(nameFilters, filters);
}

}  // namespace WebFolders
