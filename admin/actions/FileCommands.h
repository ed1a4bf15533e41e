// The folder items of the Database, Logs, Program and Help popups and the backup offer
// of the tree form's first activation: Open Folder and remote support through the
// shell, the database zip (a VACUUM INTO copy on SQLite, the whole settings export on
// PostgreSQL), Purge All and the log zip, and the dated settings backup. Work happens
// in a fresh private folder per run; archives are 0640. A zip or copy that fails shows
// a box naming the step; the backup's failure shows "The backup failed: ...".
#pragma once

#include <QString>

namespace zladmin::actions {

void RegisterFileCommands();

void OpenFolder(const QString& folder);
void database_zip();
void logs_purge();
void logs_zip();
void help_start_remote();
// Steps 3 to 14 of the tree form's Activate: the prompt and the backup.
void OfferBackup(const QString& periodName);

// The log files the purge deletes and the log zip takes, in their order.
QStringList PurgedLogs();
QStringList ZippedLogs();

}  // namespace zladmin::actions
