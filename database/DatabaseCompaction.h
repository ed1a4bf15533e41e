// Compaction of the SQLite database file and the administration program's "Rebuild Database":
// it runs only while no program holds the database (an exclusive flock on zephlink.ldb, which
// every connection holds shared), copies the contents to a new file put in place of zledbbak.mdb
// once whole (a failed copy leaves the old backup), and rewrites zephlink.mdb in place. It reports
// nothing and gives false with the cause when it could not run, and always on PostgreSQL.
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
