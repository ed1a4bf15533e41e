// The drop file's hand-over from the polled folder to the queue as one step
// as far as files and a database allow: the reader holds the message's rows,
// renames the file to "<source name>.<transaction>.taken" (in process/, or
// in the polled folder when there is none), commits the rows together, and
// only then removes the taken file. A program killed on the way leaves a
// taken file that the next start looks up instead of queueing it again:
// rows found, it is removed; none, it goes back to the polled folder. The
// same start moves copies in process/ whose rows have all ended (a
// connector killed after marking them) to good/, or to bad/ when one of
// them failed. Failures are logged; nothing raises.
#pragma once

#include "inputs/ascii/RizEdaviState.h"

#include <QString>

namespace RizEdavi::TakenFiles {

// Renames the drop file at path to its taken name, which carries the
// message's transaction number; the new path, or empty when it could not be
// renamed (the file is then removed as before, after the rows).
QString Take(const RizEdaviState& state, const QString& path, const QString& sourceName, qint32 transaction);
// The start's look at what a killed run left (see above).
void Recover(RizEdaviState& state, const char* procedure);

}  // namespace RizEdavi::TakenFiles
