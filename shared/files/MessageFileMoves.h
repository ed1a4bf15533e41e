// Moves of a completed message's files: the drop file named in
// messages.ascii_file goes from the ASCII interface's process/ folder to
// good/ or bad/ (or is copied across when another message of its group got
// there first), and a delivery's own message file likewise. No move or copy
// replaces a file: where the name is taken (an earlier drop of the same
// name), the file goes beside it as "<name>.<n>", with a line. Failures are
// logged (detail), and a name that is no plain file name moves nothing; the
// caller learns where the file went.
#pragma once

#include <QString>

namespace DialFileMoves {

// True for a bare file name: not empty, not "." or "..", and without "/"
// or NUL ("\" is a character of a name here). Names from the queue reach
// paths only when this holds.
bool IsPlainFileName(const QString& name);

// What a move did.
struct Placed {
    // The full path the file was moved or copied to, or where a copy of it
    // already stood; empty when it went nowhere.
    QString path;
    // The file stood in its own place (process/, or the message file's
    // path) when the move began.
    bool fromSource = false;
    // process/ was reached: open, or missing (and so holding nothing).
    bool sourceReached = true;
};

// A file that could not be moved from its own place is removed there, so
// that the interface does not find it again; or kept, for a file that is
// never deleted.
enum class IfUnmoved { Remove, Keep };

// asciiPath is the interface's folder (settings.rizedavi_path), ending
// with "/"; name the bare drop-file name.
Placed MoveToGood(const QString& asciiPath, const QString& name, IfUnmoved ifUnmoved = IfUnmoved::Remove);
Placed MoveToBad(const QString& asciiPath, const QString& name, IfUnmoved ifUnmoved = IfUnmoved::Remove);

// path is the full path of a message file: its folder is the text up to
// the last "/", its name what follows (the whole path when it has none). A
// file gone from there is copied from the other folder as a drop file is; a
// folder or file that cannot be reached moves nothing, with the line
// "Message file not moved (<cause>): <path>".
Placed MoveMessageFileToGood(const QString& asciiPath, const QString& path);
Placed MoveMessageFileToBad(const QString& asciiPath, const QString& path);

}  // namespace DialFileMoves
