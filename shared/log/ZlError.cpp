/*
 * Turns the errno of a failed file operation into a ZlError in two steps: errno to number, then
 * number to a fixed text. Several errno values share one number, so the errno cannot be read back
 * from the result; the path travels along as the error's source.
 */
#include "shared/log/ZlError.h"

#include <cerrno>
#include <cstring>

// The folder flag matters for ENOENT alone: 76 for a folder, 53 for a file. An errno not listed
// becomes 75.
int ZlErrorNumberForErrno(int err, bool pathIsFolder)
{
    switch (err) {
    case ENOENT: return pathIsFolder ? 76 : 53;
    case ENOTDIR: return 76;
    case EACCES:
    case EPERM: return 70;
    case EEXIST: return 58;
    case EISDIR:
    case EBUSY: return 75;
    case ENOSPC: return 61;
    case EIO: return 57;
    case ENAMETOOLONG:
    case EINVAL: return 52;
    case EXDEV: return 74;
    default: return 75;
    }
}

QString ZlErrorTextForNumber(int number)
{
    switch (number) {
    case 5: return QStringLiteral("Invalid procedure call or argument");
    case 48: return QStringLiteral("Error in loading DLL");
    case 52: return QStringLiteral("Bad file name or number");
    case 53: return QStringLiteral("File not found");
    case 57: return QStringLiteral("Device I/O error");
    case 58: return QStringLiteral("File already exists");
    case 61: return QStringLiteral("Disk full");
    case 70: return QStringLiteral("Permission denied");
    case 74: return QStringLiteral("Can't rename with different drive");
    case 75: return QStringLiteral("Path/File access error");
    case 76: return QStringLiteral("Path not found");
    case 453: return QStringLiteral("Can't find DLL entry point");
    default: return QString();
    }
}

ZlError ZlError::fromErrno(int err, const QString& path, bool pathIsFolder)
{
    const int n = ZlErrorNumberForErrno(err, pathIsFolder);
    QString text = ZlErrorTextForNumber(n);
    // A number without a text in the table still gets a description, the system's own words for
    // err.
    if (text.isEmpty())
        text = QString::fromLocal8Bit(std::strerror(err));
    return ZlError(n, text, path);
}
