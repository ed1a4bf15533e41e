#include "shared/files/BadMessageFile.h"

#include "shared/files/HomeFolders.h"
#include "shared/files/OwnFolder.h"
#include "shared/files/MessageFileMoves.h"

#include "shared/text/Cp1252.h"
#include "shared/log/ErrorGuard.h"
#include "shared/log/ZlError.h"
#include "shared/files/mdlZLCommonFiles.h"
#include "shared/process/mdlZLCommonProcess.h"
#include "shared/log/mdlZLErrorLogging.h"

#include <cerrno>

namespace BadMessageFile {

QString Folder() { return HomeFolders::PathOf(HomeFolders::BadMsg); }

QString Write(const QString& extension, const QString& user, const QString& frm, const QString& message,
              const char* procedure)
{
    // The administration program creates the folder; without it the
    // operator has asked for no such records.
    const QString folder = Folder();
    if (!mdlZLCommon::isdir(folder))
        return QString();
    // The name ends with a running number, so two files of one second differ.
    const QString name = mdlZLCommon::UniqueName() + extension;
    const QString path = folder + name;
    // Written inside the folder as the rule opens it, each time it is tried:
    // a folder refused fails as one that cannot be written does.
    const auto opened = [&] {
        OwnFolder dir(folder);
        if (!dir.IsOpen())
            throw dir.Refused() ? ZlError(75, QStringLiteral("Path/File access error: ") + dir.RefusalLine(), path)
                                : ZlError::fromErrno(ENOENT, folder, true);
        return dir;
    };
    Guarded(procedure, [&] {
        // A folder at the name is no file to remove: the write fails on it.
        if (!opened().Remove(name) && errno != EISDIR)
            throw ZlError::fromErrno(EACCES, path);
    });
    const QString crlf = QStringLiteral("\r\n");
    const QByteArray bytes = Cp1252::fromUnicode(user + crlf + frm + crlf + message + crlf);
    Guarded(procedure, [&] {
        if (!opened().WriteBytes(name, bytes))
            throw ZlError::fromErrno(errno, path);
    });
    return path;
}

QString RecordFailed(const QString& asciiPath, const QString& asciiFile, const QString& user, const QString& frm,
                     const QString& message, const char* procedure)
{
    if (!asciiFile.isEmpty()) {
        DialFileMoves::MoveToBad(asciiPath, asciiFile);
        return QString();
    }
    return Write(QStringLiteral(".eng"), user, frm, message, procedure);
}

}  // namespace BadMessageFile
