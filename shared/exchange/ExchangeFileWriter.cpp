#include "shared/exchange/ExchangeFileWriter.h"

#include "shared/files/PickedFile.h"
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace exchange {

namespace {
// Lines are gathered and written in blocks of about this size.
constexpr qsizetype kBlock = 1 << 16;
}

QString ExchangeFileWriter::TempPath(const QString& path)
{
    const QFileInfo info(path);
    return info.path() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".tmp");
}

ExchangeFileWriter::ExchangeFileWriter(const QString& path) : path_(path), tmp_(TempPath(path))
{
    PickedFile::Remove(tmp_);
    const int fd = PickedFile::OpenFd(tmp_, O_WRONLY | O_CREAT | O_EXCL, 0640);
    if (fd < 0)
        throw ZlError::fromErrno(errno, tmp_);
    // The mode holds whatever the process's umask says.
    ::fchmod(fd, 0640);
    if (!file_.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        throw ZlError(75, QStringLiteral("Path/File access error"), tmp_);
    }
}

ExchangeFileWriter::~ExchangeFileWriter()
{
    if (!closed_) {
        file_.close();
        PickedFile::Remove(tmp_);
    }
}

void ExchangeFileWriter::write(const QByteArray& bytes)
{
    buffer_.append(bytes);
    if (buffer_.size() < kBlock)
        return;
    if (file_.write(buffer_) != buffer_.size())
        throw ZlError(61, QStringLiteral("Disk full"), tmp_);
    buffer_.clear();
}

void ExchangeFileWriter::WriteVersion() { write(QByteArrayLiteral("1000\r\n")); }

void ExchangeFileWriter::WriteNames(const QStringList& names)
{
    QStringList texts;
    for (const QString& n : names)
        texts << FieldText(FieldKind::RawText, n);
    write(LineBytes(texts));
}

void ExchangeFileWriter::WriteFields(const QList<Field>& fields) { write(LineBytes(fields)); }

void ExchangeFileWriter::Close()
{
    if (closed_)
        return;
    if (!buffer_.isEmpty() && file_.write(buffer_) != buffer_.size())
        throw ZlError(61, QStringLiteral("Disk full"), tmp_);
    buffer_.clear();
    if (!file_.flush() || ::fsync(file_.handle()) != 0)
        throw ZlError(57, QStringLiteral("Device I/O error"), tmp_);
    file_.close();
    if (!PickedFile::Replace(tmp_, path_)) {
        const int err = errno;
        PickedFile::Remove(tmp_);
        closed_ = true;
        throw ZlError(75, QStringLiteral("Path/File access error: ") + QString::fromLocal8Bit(strerror(err)), path_);
    }
    closed_ = true;
    // The rename itself is on the disk once the folder is.
    PickedFile::SyncFolderOf(path_);
}

}  // namespace exchange
