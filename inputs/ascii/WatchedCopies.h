// The copies the watched-folder scan makes of a watched file (into
// process/ and bad/, the hand-over into the polled folder, the move to
// bad/), held to the room their target has. A copy whose source takes more
// blocks than the target's disk has free is not begun, and one that fails
// for want of room (ENOSPC, EDQUOT, EFBIG) leaves nothing behind (the copy
// roads take their part back); either is said once with its cause for the
// file as it stands (path, size, stamp) and that folder, and is not tried
// again until the file changes or that disk has more room than it had
// then. Nothing here throws.
#pragma once

#include "inputs/ascii/RizEdaviState.h"

#include <QString>

#include <functional>

class OwnFolder;

namespace RizEdavi::WatchedCopies {

// Whether err is a copy's want of room.
bool NoRoom(int err);

// Whether that copy waits for the file to change or the room to grow.
bool Waits(RizEdaviState& state, const OwnFolder& from, const QString& name, int toDir, const QString& toPath);

// How a copy of a watched file ended.
enum class CopyEnd { Done, Waits, NoRoom, Failed };

// Runs step (one copy or move of name of the watched folder from into the
// folder open at toDir, shown as toPath; true when done, errno set when
// not) up to tries times, 0.5 s apart, unless that copy waits for the file
// to change or the room to grow. A want of room ends the tries at once:
// said once and remembered. Failed leaves errno as the last try set it.
CopyEnd Copy(RizEdaviState& state, const OwnFolder& from, const QString& name, int toDir, const QString& toPath,
             int tries, const std::function<bool()>& step);

// The same judgement for a copy written another way (the hand-over's drop
// file, need bytes at least): Waits when it waits, NoRoom when need is more
// than the target's disk has free (said once and remembered), else Done.
CopyEnd Fits(RizEdaviState& state, const OwnFolder& from, const QString& name, int toDir, const QString& toPath,
             qint64 need);
// After such a copy failed with err: true when that was a want of room,
// said once and remembered.
bool DidNotFit(RizEdaviState& state, const OwnFolder& from, const QString& name, int toDir, const QString& toPath,
               int err);

// Moves name of the watched folder from into the polled folder's bad/ (3
// tries, 0.5 s apart), held to bad/'s room as Copy holds it; false when it
// stays.
bool MoveToBad(RizEdaviState& state, const OwnFolder& from, const QString& name);

}  // namespace RizEdavi::WatchedCopies
