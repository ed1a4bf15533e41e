#include "shared/files/SystemFiles.h"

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
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0 || bytes.size() + n > limit) {
            ::close(fd);
            return n == 0;
        }
        bytes.append(buf, int(n));
    }
}

QByteArray ReadBytes(const QString& path)
{
    QByteArray bytes;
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
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size() && f.commit();
}

bool Remove(const QString& path)
{
    return QFile::remove(path);
}

}  // namespace SystemFiles
