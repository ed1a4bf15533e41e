// The settings upgrade from release 9 to 10: the connectors' run switches
// under their new names, registry switches, delays and pauses moved into the
// global, interface and carrier templates, the protocol-prefixed keys of the
// global template renamed and moved into the carrier templates, %Pin%
// renamed %RecipientId% in templates and notification files, and the report
// of every change in SettingsUpgradeReport.txt. The template rows change in
// the upgrade's transaction; registry values and files change only once it
// is committed (AfterCommitActions), each new value written before an old one
// is deleted. Database failures are raised; a value that is no number stays
// where it was with a report line.
#pragma once

class DBObject;

namespace mdlZLAdmin {

bool UpdateSettings90to100(DBObject& db);

}  // namespace mdlZLAdmin
