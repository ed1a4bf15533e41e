#include "shared/files/KeptFile.h"

#include "shared/log/ZlError.h"

#include <QSaveFile>

#include <cerrno>
#include <unistd.h>

namespace KeptFile {

void Save(const QString& path, const QByteArray& bytes)
{
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        throw ZlError::fromErrno(errno, path);
    out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (out.write(bytes) != bytes.size())
        throw ZlError::fromErrno(errno ? errno : EIO, path);
    if (!out.flush() || ::fsync(out.handle()) != 0 || !out.commit())
        throw ZlError::fromErrno(errno ? errno : EIO, path);
}

}  // namespace KeptFile
