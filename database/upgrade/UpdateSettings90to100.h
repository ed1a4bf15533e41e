// The settings upgrade from release 9 to 10: connector run switches renamed,
// registry switches, delays and pauses moved into the global, interface and
// carrier templates, prefixed global keys moved to the carrier templates, %Pin%
// renamed %RecipientId%, each change reported in SettingsUpgradeReport.txt.
// Rows change in the transaction, registry and files after its commit
// (AfterCommitActions); database failures raise, and so does a notification
// file or the report that could not be written; a non-number value stays, reported.
#pragma once

class DBObject;

namespace mdlZLAdmin {

bool UpdateSettings90to100(DBObject& db);

}  // namespace mdlZLAdmin
