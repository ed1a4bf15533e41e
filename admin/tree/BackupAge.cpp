/*
 * Works out whether a backup reminder is due, by a row of early exits in CheckBackupAge that
 * return the result as filled so far, with due still false. Only when users, a period and a folder
 * are all there does it compare the newest archive's date with the period from BackupPeriodOf.
 */
#include "admin/tree/BackupAge.h"

#include "shared/db/DBObject.h"
#include "shared/db/RecordSet.h"
#include "shared/files/FolderMaker.h"
#include "shared/files/OwnFolder.h"
#include "shared/files/mdlZLCommonFiles.h"

#include <QDir>

namespace zladmin::tree {

// 13 becomes 3 and gives 30 days. Periods are fixed day counts, not calendar months; 0, 7 to 10
// and anything above 16 fall to the default.
BackupPeriod BackupPeriodOf(qint32 adminBackup)
{
    // 11 to 16 are the same periods with the messages in the backup.
    switch (adminBackup >= 11 && adminBackup <= 16 ? adminBackup - 10 : adminBackup) {
    case 1:
        return {1, QStringLiteral("day")};
    case 2:
        return {7, QStringLiteral("week")};
    case 3:
        // The settings page calls it "Monthly".
        return {30, QStringLiteral("month")};
    case 4:
        return {91, QStringLiteral("quarter")};
    case 5:
        return {182, QStringLiteral("half-year")};
    case 6:
        return {365, QStringLiteral("year")};
    default:
        return {};
    }
}

namespace {

// The newest creation date of the backup archives; invalid when there is none.
QDateTime NewestBackup(const QString& backupDir)
{
    QDateTime newest;
    const OwnFolder dir(backupDir, OwnFolder::Rule::Family);
    for (const QString& name : dir.FileNames()) {
        // Only the end of the name counts, in any case of letters, so text may stand before
        // "zlbackup.zip".
        if (name.startsWith(QLatin1Char('.')) || !name.endsWith(QLatin1String("zlbackup.zip"), Qt::CaseInsensitive))
            continue;
        const QDateTime created = mdlZLCommon::FileDateCreated(dir.Path() + name, true);
        if (!newest.isValid() || created > newest)
            newest = created;
    }
    return newest;
}

}  // namespace

BackupAge CheckBackupAge(DBObject& db, const QString& backupDir, bool archiveMode, const QDateTime& now)
{
    BackupAge age;
    // No reminder for a database that holds no recipient yet.
    if (db.OpenRecordset(QStringLiteral("SELECT 1 FROM \"users\" LIMIT 1"))->Eof())
        return age;
    auto rs = db.OpenRecordset(QStringLiteral("SELECT \"admin_backup\" FROM \"settings\""));
    if (rs->Eof())
        return age;
    const qint32 adminBackup = RecordFields::number(*rs, "admin_backup");
    if (adminBackup <= 0)
        return age;
    const BackupPeriod period = BackupPeriodOf(adminBackup);
    // Filled in before the archive mode exit, so the caller gets the period's name there too.
    age.periodName = period.name;
    if (archiveMode)
        return age;
    if (!mdlZLCommon::isdir(backupDir))
        FolderMaker::Open(backupDir);
    // A folder that could not be made means no reminder. One just made is empty, so the backup is
    // due at once.
    if (!mdlZLCommon::isdir(backupDir))
        return age;
    const QDateTime newest = NewestBackup(backupDir);
    // With a weekly period and a newest archive of the 1st at 10:00, the backup is due after the
    // 8th at 10:00, not at that very moment.
    age.due = !newest.isValid() || newest.addDays(period.days) < now;
    return age;
}

}  // namespace zladmin::tree
