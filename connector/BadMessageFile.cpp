/*
 * Leaves the lasting trace of a message that failed for good: a row naming a drop file has that
 * file moved, and a row without one gets an .eng file through the shared writer.
 */
#include "connector/BadMessageFile.h"

#include "connector/MessageFileMoves.h"
#include "shared/BadMessageFile.h"
#include "shared/Cp1252.h"
#include "shared/ErrorGuard.h"
#include "shared/ZlError.h"
#include "shared/mdlZLCommonFiles.h"
#include "shared/mdlZLCommonProcess.h"
#include "shared/mdlZLErrorLogging.h"

#include <QCoreApplication>
#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace DialBadMessage {

QString BadMessageFolder() { return BadMessageFile::Folder(); }

QString WriteBadMessageFile(const FailedMessage& row, const char* procedure)
{
    // One writer for the connectors' ".eng" and the scheduler's ".shd" files.
    const QString path = BadMessageFile::Write(QStringLiteral(".eng"), row.User, row.Frm, row.Message, procedure);
    if (!path.isEmpty())
        QCoreApplication::processEvents();
    return path;
}

QString RecordBadMessage(const QString& asciiPath, const FailedMessage& row, const char* procedure)
{
    // The moved drop file gives back an empty path, the same value as a record that was not
    // written, so the result only names a new .eng file.
    if (!row.AsciiFile.isEmpty()) {
        DialFileMoves::MoveToBad(asciiPath, row.AsciiFile);
        return QString();
    }
    return WriteBadMessageFile(row, procedure);
}

}  // namespace DialBadMessage
