// Compaction of the SQLite database file and the administration program's
// "Rebuild Database" command. Compaction only runs while no program holds
// the database (an exclusive flock on zephlink.ldb, which every open
// connection holds shared): it copies the old contents to a new file beside
// zledbbak.mdb, puts that in its place by rename once it is whole (a failed
// copy leaves the previous backup as it was), and rewrites zephlink.mdb in
// place. It reports nothing and gives false with the cause when it could not
// run, and always on PostgreSQL.
#pragma once

#include <QString>

class DBObject;

namespace mdlDatabase {

bool CompactDatabase(QString* cause = nullptr);

}  // namespace mdlDatabase

// Asks, makes sure the interfaces and the scheduler are stopped, closes db,
// compacts, tells the outcome, reopens db and writes the audit row, through
// the administration shell (AdminShell.h).
void rebuild_database(DBObject& db);
