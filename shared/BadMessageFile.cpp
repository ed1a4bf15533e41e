#include "shared/BadMessageFile.h"

#include "shared/Cp1252.h"
#include "shared/ErrorGuard.h"
#include "shared/ZlError.h"
#include "shared/mdlZLCommonFiles.h"
#include "shared/mdlZLCommonProcess.h"
#include "shared/mdlZLErrorLogging.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace BadMessageFile {

namespace {

void writeFile(const QString& path, const QByteArray& bytes)
{
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        const int err = errno;
        throw ZlError::fromErrno(err, path, err == ENOENT || err == ENOTDIR);
    }
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            const int err = errno;
            ::close(fd);
            throw ZlError::fromErrno(err, path);
        }
        done += n;
    }
    if (::close(fd) != 0)
        throw ZlError::fromErrno(errno, path);
}

}  // namespace

QString Folder() { return mdlZLErrorLogging::LogFolder() + QStringLiteral("badmsg/"); }

QString Write(const QString& extension, const QString& user, const QString& frm, const QString& message,
              const char* procedure)
{
    // The administration program creates the folder; without it the
    // operator has asked for no such records.
    const QString folder = Folder();
    if (!mdlZLCommon::isdir(folder))
        return QString();
    // The name ends with a running number, so two files of one second differ.
    const QString path = folder + mdlZLCommon::UniqueName() + extension;
    Guarded(procedure, [&] {
        if (!mdlZLCommon::DeleteFileRetry(path, 3, 0.5))
            throw ZlError::fromErrno(EACCES, path);
    });
    const QString crlf = QStringLiteral("\r\n");
    const QByteArray bytes = Cp1252::fromUnicode(user + crlf + frm + crlf + message + crlf);
    Guarded(procedure, [&] { writeFile(path, bytes); });
    return path;
}

}  // namespace BadMessageFile
