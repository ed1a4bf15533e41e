// How a SQLite connection waits for another writer's lock. SQLite's own
// wait sleeps 1, 2, 5, 10, 15, 20 ms and longer between tries, so a writer
// slept on long after the lock it wanted was free, and connectors sharing a
// database delivered no faster together than one alone. This wait tries
// again after 50 µs, doubling up to 1 ms, until limitMs have passed since
// the lock was first met; then the statement fails busy as before.
#pragma once

struct sqlite3;

namespace SqliteBusyWait {

// Replaces the connection's busy time-out; a later "PRAGMA busy_timeout"
// or sqlite3_busy_timeout would put SQLite's own wait back.
void Install(sqlite3* handle, int limitMs);

}  // namespace SqliteBusyWait
