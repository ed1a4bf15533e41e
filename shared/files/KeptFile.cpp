#include "shared/files/KeptFile.h"

#include "shared/files/OutsideFiles.h"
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

QString SetAside(const QString& path)
{
    QString why;
    const QString placed = OutsideFiles::RenameAside(path, path + QStringLiteral(".bad"), &why);
    // The file stays where it is, and the program stops before its next
    // save could replace it.
    if (placed.isEmpty())
        throw ZlError(75, QStringLiteral("Path/File access error (") + why + QStringLiteral("): ") + path,
                      QStringLiteral("KeptFile"));
    return placed;
}

}  // namespace KeptFile
