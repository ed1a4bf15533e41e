/*
 * Opens, reads, writes, lists and moves files by path, turning a failure into a false return and,
 * where the caller passes a string, a reason. ReadBytes goes through Open, which hands pure reads
 * to openRegularForRead and adopts the descriptor checked there. WriteBytes goes through OpenSave
 * and stays in a temporary file until commit. No state is kept between calls, so a rename that
 * must last takes Replace first and SyncFolderOf after it.
 */
#include "shared/files/PickedFile.h"

#include "shared/files/FolderMaker.h"
#include "shared/files/mdlZLCommonFiles.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace PickedFile {

namespace {

void say(QString* error, const QString& text)
{
    if (error)
        *error = text;
}

// Opens a file for reading without blocking on a FIFO or device and checks
// what was opened: a regular file, or -1 with errno set (EINVAL for another
// kind).
int openRegularForRead(const QString& path)
{
    // The kind is then judged on this descriptor, not on the name, so a file swapped in at path
    // later cannot change what was checked.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat st{};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        // Set after close, which may change errno itself; Open picks its message by this value.
        errno = EINVAL;
        return -1;
    }
    // The descriptor reads as any file would from here.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

}  // namespace

bool Open(QFile& f, const QString& path, QIODevice::OpenMode mode, QString* error)
{
    // ReadWrite contains both flags, so it fails the second test and goes to the plain open below.
    if (mode.testFlag(QIODevice::ReadOnly) && !mode.testFlag(QIODevice::WriteOnly)) {
        const int fd = openRegularForRead(path);
        if (fd < 0) {
            say(error, errno == EINVAL ? QStringLiteral("is no regular file") : QString::fromLocal8Bit(strerror(errno)));
            return false;
        }
        f.setFileName(path);
        // Once this succeeds f owns fd and closes it; on failure it is still ours to close.
        if (!f.open(fd, mode, QFileDevice::AutoCloseHandle)) {
            ::close(fd);
            say(error, f.errorString());
            return false;
        }
        return true;
    }
    f.setFileName(path);
    if (!f.open(mode)) {
        say(error, f.errorString());
        return false;
    }
    return true;
}

bool ReadBytes(const QString& path, QByteArray& bytes, qint64 limit, QString* error)
{
    QFile f;
    if (!Open(f, path, QIODevice::ReadOnly, error))
        return false;
    if (f.size() > limit) {
        say(error, QStringLiteral("is larger than %1 bytes").arg(limit));
        return false;
    }
    // One byte over the limit is asked for to notice growth after the size check: with limit 10, a
    // file now 15 long yields 11 bytes and is refused, while one of exactly 10 passes.
    bytes = f.read(limit + 1);
    if (bytes.size() > limit || f.error() != QFileDevice::NoError) {
        say(error, f.error() != QFileDevice::NoError ? f.errorString() : QStringLiteral("grew while it was read"));
        return false;
    }
    return true;
}

bool OpenSave(QSaveFile& f, const QString& path, QString* error)
{
    f.setFileName(path);
    if (!f.open(QIODevice::WriteOnly)) {
        say(error, f.errorString());
        return false;
    }
    return true;
}

bool WriteBytes(const QString& path, const QByteArray& bytes, QString* error)
{
    QSaveFile f;
    if (!OpenSave(f, path, error))
        return false;
    // A short write skips commit, and f then drops its temporary file when destroyed, leaving path
    // as it was.
    if (f.write(bytes) != bytes.size() || !f.commit()) {
        say(error, f.errorString());
        return false;
    }
    return true;
}

int OpenFd(const QString& path, int flags, mode_t mode)
{
    return ::open(QFile::encodeName(path).constData(), flags | O_CLOEXEC, mode);
}

bool Replace(const QString& from, const QString& to)
{
    return ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

void SyncFolderOf(const QString& path)
{
    // A path "a/b" gives the folder "a", and a bare "b" gives ".", the working folder.
    const int dir = ::open(QFile::encodeName(QFileInfo(path).path()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

bool Remove(const QString& path)
{
    return QFile::remove(path);
}

int MakeFolder(const QString& path)
{
    return FolderMaker::MakeAt(AT_FDCWD, QFile::encodeName(path).constData());
}

bool Rename(const QString& from, const QString& to)
{
    // Unlike Replace, this fails when a file already stands at to.
    return QFile::rename(from, to);
}

bool Copy(const QString& from, const QString& to)
{
    return QFile::copy(from, to);
}

QString FindNoCase(const QString& path) { return mdlZLCommon::FindFileNoCase(path); }

QStringList EntryNames(const QString& folder, const QStringList& nameFilters, QDir::Filters filters,
                       QDir::SortFlags sort)
{
    return QDir(folder).entryList(nameFilters, filters, sort);
}

QFileInfoList EntryInfos(const QString& folder, const QStringList& nameFilters, QDir::Filters filters,
                         QDir::SortFlags sort)
{
    return QDir(folder).entryInfoList(nameFilters, filters, sort);
}

}  // namespace PickedFile
