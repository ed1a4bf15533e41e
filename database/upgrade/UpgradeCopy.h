// The copy of the database the upgrade makes before it changes anything: SQLite
// through VACUUM INTO, checked table by table against the live row counts; PostgreSQL
// through pg_dump's custom format (an argument list, the password in the environment,
// ten minutes at most). Named <Backup_Dir>zephlink-v<NNN>-<yyyymmdd-hhmmss> (.mdb or
// .dump), or zephlinkarchive-... in archive mode, readable by its owner's group only.
// A copy that fails raises a ZlError whose text says why; no half copy stays.
#pragma once

#include <QString>

class DBObject;

namespace mdlZLAdmin {

QString CopyBeforeUpgrade(DBObject& db, int dbversion);

}  // namespace mdlZLAdmin
