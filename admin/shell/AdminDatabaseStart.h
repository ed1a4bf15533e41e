// The database phases of the start-up road: presence (offers to create a missing
// database, SQLite file or PostgreSQL structure), opening (the few settings the road
// needs) and version (refuses an old one, upgrades 500-999 through the registered
// steps and ends, widens a current one). An old engine's file ends the road after
// "Database Format". Every end goes through EndProgram after its box; errors of the
// opening are sorted by RoadError (password, cancelled, in use) or go to the reporter.
#pragma once

#include "database/upgrade/UpgradeCheck.h"
#include "shared/log/ErrorGuard.h"
#include "shared/log/ZlError.h"

#include <QString>

#include <functional>

class DBObject;

namespace mdlZLAdmin {

struct StartSettings {
    int dbversion = 0;
    QString rizedavi_path;
    QString zoveracgi_path;
    bool admin_security = false;
};

// A database folder that stands there and holds nothing for this account
// (the rule refuses it, or the account may not open it) is neither a first
// run nor a connection file to write anew: only the folder can be mended.
// Its line with the fix goes to the log and standard error and into the box
// of a refused start; the program ends 1. Returns at once otherwise.
void RefuseUnusableDatabaseFolder();
// A connection file in the database folder that the rule passes over opens
// no database, never the SQLite file in its place: its line is shown in a
// box (and written to the log and standard error), then the connection page
// runs on its own so that the file can be written anew; the program ends
// when it closes (an Apply ends it for the restart). Returns at once when
// the file is not passed over.
void MendPassedOverConnection();
// A machine registry that stands there and cannot be read (registry/ that
// this account may not enter among them) places no folder: the start is
// no first run, and ends 1 with the registry's line and fix in the box of a
// refused start, the log and standard error. Returns at once otherwise.
void RefuseUnreadRegistry();
// A home whose database cannot be read is no first run either: a link at
// the SQLite file passed over, or a database folder that cannot be reached
// now, ends the start with its line in the "Database Not Opened" box before
// anything is written. Returns at once otherwise.
void RefuseUnreadDatabase();
void DatabasePresence();
StartSettings OpenStartDatabase();
void CheckDatabaseVersion(int dbversion);

// An upgrade or conversion step by its name ("convert800to1000",
// "widen_message_pin", ...); true when it went through. The conversions and
// upgrades register theirs; a chain that names a step nobody registered is
// not offered.
// The runner counts and checksums every table around a step, leaving out
// what the step declares it changes; the whole upgrade is one transaction
// after a copy of the database.
using UpgradeStep = std::function<bool(DBObject&)>;
void RegisterUpgradeStep(const QString& name, UpgradeStep step, StepChanges changes = {});
void ClearUpgradeSteps();
// The database library's steps, under every name not registered yet; run
// before the version check.
void RegisterLibrarySteps();

// The road's own error sorting: 3031 asks for the server password (ends on
// Cancel), 3059 ends silently, 3356 ends after "Database In Use", anything
// else goes to the reporter with "Procedure: main". Returns to run the step
// again.
void RoadError(const ZlError& error);

template <class Step>
auto RoadStep(Step&& step) -> decltype(step())
{
    return RetriedAfter(RoadError, std::forward<Step>(step));
}

}  // namespace mdlZLAdmin
