/*
 * Reads, lists, writes and removes files by path, with a failure shown only as false or an empty
 * result.
 */
#include "shared/files/SystemFiles.h"
#include "shared/files/WriteAll.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace SystemFiles {

bool ReadBytes(const QString& path, QByteArray& bytes, qint64 limit)
{
    bytes.clear();
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st{};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
    }
    // Asking for one byte past the limit tells a full file from a longer one: with limit 4, a
    // 4-byte file passes, while a 9-byte one gives 5 and is refused.
    const bool ok = ReadUpTo(fd, bytes, limit + 1) && bytes.size() <= limit;
    ::close(fd);
    if (!ok)
        bytes.clear();
    return ok;
}

QByteArray ReadBytes(const QString& path)
{
    QByteArray bytes;
    // The default limit applies, and an unreadable file looks the same as an empty one to the
    // caller.
    ReadBytes(path, bytes);
    return bytes;
}

QStringList EntryNames(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

bool WriteBytes(const QString& path, const QByteArray& bytes)
{
    QSaveFile f(path);
    // The order matters: commit runs only after a full write, so a short one leaves path
    // untouched.
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size() && f.commit();
}

bool Remove(const QString& path)
{
    return QFile::remove(path);
}

}  // namespace SystemFiles
