// The data half of the start-up maintenance: old audit rows, the group repair, old sent messages
// and bad-message files, mailbox folders no mailbox owns, and the resets of what a stopped module
// may have left claimed or counted (carriers, claims, assignments, pause requests, states). The
// purges and resets log their own failure line and the next step runs; the group repair traps its
// own errors; a failing file step goes to the reporter with "Procedure: repeat_timer".
#pragma once

#include <QDateTime>

#include <functional>

#include "shared/text/VbValue.h"

class DBObject;

namespace zlsched {

struct PurgeSettings {
    VbValue purge_after;  // days; -1 counts as 0; an unreadable value fails the message purge
    bool roverid_enabled = false;
};

// Runs after the compaction with every module paused; SchedDb connected.
void PurgeAndResetFlags(DBObject& SchedDb, const PurgeSettings& settings);

// The nine resets alone, in order, each with its own failure line.
void ResetDatabaseFlags(DBObject& SchedDb);

// Removes the files of the log folder's badmsg/ last changed before cutoff,
// inside the folder as opened (a folder swapped for a link has nothing
// removed where the link points); yield runs after each file when given.
void PurgeBadMessageFiles(const QDateTime& cutoff, const std::function<void()>& yield = {});

}  // namespace zlsched
