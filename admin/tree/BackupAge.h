// The backup-age check of the tree form's start: whether the newest backup
// archive ("*zlbackup.zip" in the backup folder, by creation date) is older
// than the period the database settings ask for (settings.admin_backup), so
// that the form's Activate offers a backup. An empty database, no period or
// archive mode arm nothing; database errors pass to the caller's guard.
#pragma once

#include <QDateTime>
#include <QString>

class DBObject;

namespace zladmin::tree {

struct BackupPeriod {
    int days = 0;
    QString name;  // "day", "week", "month", "quarter", "half-year", "year"
};
// The period of an admin_backup value: 1 to 6, and 11 to 16 (the same with
// messages); values the settings page never writes give 0 days and "".
BackupPeriod BackupPeriodOf(qint32 adminBackup);

struct BackupAge {
    bool due = false;
    QString periodName;
};
// Creates the backup folder (one level) when it is missing.
BackupAge CheckBackupAge(DBObject& db, const QString& backupDir, bool archiveMode, const QDateTime& now);

}  // namespace zladmin::tree
