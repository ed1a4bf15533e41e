// The record a connector leaves of a message it gave up for good: its drop
// file moved to bad/, or, for a message without one, a bad-message file
// <log folder>badmsg/<unique name>.eng holding recipient, sender and text.
// A missing badmsg folder writes nothing. File errors go, with the caller's
// procedure name, to the error handler, and the failing step runs again.
#pragma once

#include <QString>

namespace DialBadMessage {

// The row's values as the failed message holds them (a NULL text as "").
struct FailedMessage {
    QString AsciiFile;  // messages.ascii_file
    QString User;       // messages.user
    QString Frm;        // messages.frm
    QString Message;    // messages.message
};

// The bad-message folder: the log folder followed by "badmsg/".
QString BadMessageFolder();

// Moves the drop file to bad/ when the row names one (asciiPath is the
// interface's folder), else writes the bad-message file. Returns the path
// written, or "" when none was. procedure names the caller ("Send",
// "SendTAP" ...) for the error handler.
QString RecordBadMessage(const QString& asciiPath, const FailedMessage& row, const char* procedure);

// The bad-message file alone: user, frm and message, each followed by CR LF,
// in Windows-1252. "" when the folder is missing.
QString WriteBadMessageFile(const FailedMessage& row, const char* procedure);

}  // namespace DialBadMessage
