// The conversion steps that bring a database of version 5.00 up to 8.00,
// one version at a time, each under the name the start-up chain calls it
// by. A step changes table definitions and rows on the open connection (in
// the upgrade's one transaction) and writes its version as its last
// statement; any failure is raised as a ZlError, for the runner to roll
// back and report. Only create_audit_table passes its failures over.
#pragma once

class DBObject;

namespace mdlZLAdmin {

bool convert500brovato500(DBObject& db);
bool convert500to501(DBObject& db);
bool convert501to502(DBObject& db);
bool convert502to503(DBObject& db);
bool convert503to504(DBObject& db);
bool create_audit_table(DBObject& db);
bool convert504to505(DBObject& db);

bool convert505to506(DBObject& db);
bool convert506to507(DBObject& db);
bool convert507to508(DBObject& db);
bool convert508to509(DBObject& db);
bool convert509to600(DBObject& db);

bool convert600to650(DBObject& db);
bool convert650to700(DBObject& db);
bool convert701to800(DBObject& db);

}  // namespace mdlZLAdmin
