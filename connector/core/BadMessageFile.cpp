/*
 * Records failed messages through the shared bad-message writer, then serves pending events when a
 * file was written. RecordBadMessage hands over both the drop file's name and the row's text,
 * while WriteBadMessageFile always writes the text as an .eng file.
 */
#include "connector/core/BadMessageFile.h"

#include "shared/files/MessageFileMoves.h"
#include "shared/files/BadMessageFile.h"
#include "shared/text/Cp1252.h"
#include "shared/log/ErrorGuard.h"
#include "shared/log/ZlError.h"
#include "shared/files/mdlZLCommonFiles.h"
#include "shared/process/mdlZLCommonProcess.h"
#include "shared/log/mdlZLErrorLogging.h"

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
    // The choice between the drop file and the text is made inside RecordFailed; only a non-empty
    // path leads to the event pass below.
    const QString path = BadMessageFile::RecordFailed(asciiPath, row.AsciiFile, row.User, row.Frm, row.Message, procedure);
    if (!path.isEmpty())
        QCoreApplication::processEvents();
    return path;
}

}  // namespace DialBadMessage
