// Bad-message files: the record of a message given up for good that came
// from no drop file, <log folder>badmsg/<unique name><extension> with three
// lines (recipient key, sender, text), each ended by CR LF, in
// Windows-1252: ".eng" from the connectors, ".shd" from the scheduler.
// Nothing is written while the badmsg folder does not exist. File errors go
// to the error reporter with the caller's procedure and the step runs again.
#pragma once

#include <QString>

namespace BadMessageFile {

// The folder: the log folder followed by "badmsg/".
QString Folder();

// Writes the file; returns its path, or "" when the folder is missing.
QString Write(const QString& extension, const QString& user, const QString& frm, const QString& message,
              const char* procedure);
// A connector's record of a message given up for good: its drop file
// (asciiFile, of the interface's folder asciiPath) moved to bad/ when it has
// one, else the ".eng" file. Returns the path written, or "".
QString RecordFailed(const QString& asciiPath, const QString& asciiFile, const QString& user, const QString& frm,
                     const QString& message, const char* procedure);

}  // namespace BadMessageFile
