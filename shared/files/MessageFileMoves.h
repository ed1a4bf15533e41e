// Moves of a completed message's files: the drop file named in
// messages.ascii_file goes from the ASCII interface's process/ folder to
// good/ or bad/ (or is copied across when another message of its group got
// there first), and a delivery's own message file likewise. No move or copy
// replaces a file: where the name is taken (an earlier drop of the same
// name), the file goes beside it as "<name>.<n>", with a line. Nothing is
// reported to the caller: failures are logged (detail), and a name that is
// no plain file name moves nothing.
#pragma once

#include <QString>

namespace DialFileMoves {

// True for a bare file name: not empty, not "." or "..", and without "/",
// "\" or NUL. Names from the queue reach paths only when this holds.
bool IsPlainFileName(const QString& name);

// asciiPath is the interface's folder (settings.rizedavi_path), ending
// with "/"; name the bare drop-file name.
void MoveToGood(const QString& asciiPath, const QString& name);
void MoveToBad(const QString& asciiPath, const QString& name);

// path is the full path of a message file; its name is the text after the
// last "/" (or "\"), the whole path when it has neither.
void MoveMessageFileToGood(const QString& asciiPath, const QString& path);
void MoveMessageFileToBad(const QString& asciiPath, const QString& path);

}  // namespace DialFileMoves
