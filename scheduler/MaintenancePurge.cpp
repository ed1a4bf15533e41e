// Statements are portable SQL with bound values; every cutoff is computed
// here from the corrected clock and bound as the schema's date text. Each
// reset is its own autocommit statement, so one failure leaves the others.
#include "scheduler/MaintenancePurge.h"

#include "scheduler/GroupCleanup.h"

#include "shared/db/DBObject.h"
#include "shared/db/MailboxNames.h"
#include "shared/log/ErrorGuard.h"
#include "shared/process/ProcessContext.h"
#include "shared/process/ProcessList.h"
#include "shared/registry/mdlZLRegistry.h"
#include "shared/db/RecordSet.h"
#include "shared/db/mdlDatabase.h"
#include "shared/db/OutcomeWrites.h"
#include "shared/files/BadMessageFile.h"
#include "shared/files/HomeFolders.h"
#include "shared/files/MailboxFolders.h"
#include "shared/files/OwnFolder.h"
#include "shared/files/mdlZLCommonFiles.h"
#include "shared/log/mdlZLErrorLogging.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zlsched {

namespace {

// The purges and the first eight resets wait at most this long.
constexpr int kPurgeTimeout = 10;

void processEvents()
{
    if (QCoreApplication::instance())
        QCoreApplication::processEvents();
}

void log(const QString& text)
{
    mdlZLErrorLogging::LogEvent(QStringLiteral("detail"), QStringLiteral("monitor/disk"), QStringLiteral("general"),
                                text);
}

QVariant dateParam(const QDateTime& dt) { return mdlDatabase::BindValue(VbValue(dt)); }

// The connectors of this machine whose program still runs: the wait for the
// connectors to pause may have timed out ("Timeout... continuing") on one
// that is still sending. Its claims stay: freed, another connector would
// send the row again, and the first one's outcome would find no row. A
// connector switched off here (its process is another machine's to watch)
// or gone leaves its claims to be freed.
QStringList workingConnectors()
{
    RunningFlags running;
    GetProcesses(running);
    QStringList working;
    for (int n = 1; n <= 16; ++n) {
        const bool here = mdlZLRegistry::GetSetting(QStringLiteral("connector_reg_run_%1").arg(n)).toCBool().value_or(false);
        if (here && running.Connector[n])
            working << QString::number(n);
    }
    return working;
}

// Runs one statement; a failure (after the layer's repeats) logs its line.
bool runOrLog(DBObject& db, const QString& sql, const QVariantList& params, int timeout, const QString& failure)
{
    try {
        db.Execute(sql, timeout, params);
        return true;
    } catch (const ZlError&) {
        log(failure);
        return false;
    }
}


// The names of the folder's entries that do not begin with ".".
QStringList entryNames(const OwnFolder& folder)
{
    QStringList names = OwnFolder::EntryNamesAt(folder.Fd());
    names.removeIf([](const QString& name) { return name.startsWith(QLatin1Char('.')); });
    return names;
}

// The mailbox an opened folder belongs to: its own name, or for an alias
// folder the first line of its "alias" file, read in the codec the alias
// page writes.
QString accountOf(const OwnFolder& box, const QString& name)
{
    if (!box.HasFile(QStringLiteral("alias")))
        return name;
    QString owner;
    MailboxFolders::Failure failure;
    if (!MailboxFolders::AliasOwnerIn(box, owner, &failure)) {
        // An alias file another account could have put there names nobody:
        // the folder is judged as its own name's, and nothing in it goes
        // for what such a file says.
        if (failure.refused) {
            log(failure.text);
            return name;
        }
        throw ZlError::fromErrno(failure.error, failure.text);
    }
    return owner;
}

void purgeMailboxFolders(DBObject& db)
{
    // MailBoxes and each folder in it are opened as the mail server opens
    // them: the operator's link is followed, any other refused with its
    // line. Whatever a link at MailBoxes points to, only what is a mailbox
    // or alias folder by its contents is removed: a link to the wrong level
    // (the home, a folder holding etc/) loses nothing else.
    const OwnFolder root(MailboxFolders::BoxesDir());
    if (!root.IsOpen()) {
        if (root.Refused())
            log(root.RefusalLine());
        return;
    }
    // The rows' names by the folders' rule, read once: the engine's own
    // comparison would miss "Übersee" for its folder "übersee" and purge it.
    const QSet<QString> owners = Guarded("repeat_timer", [&] { return MailboxNames::AllNameKeys(db); });
    for (const QString& name : entryNames(root)) {
        const OwnFolder box(root.Path() + name);
        if (!box.IsOpen()) {
            // A plain file owns no mail; a folder the rule refuses is
            // nobody's to empty.
            if (box.Refused() && box.Why() != QLatin1String("is no folder"))
                log(box.RefusalLine());
            continue;
        }
        const QString account = Guarded("repeat_timer", [&] { return accountOf(box, name); });
        if (owners.contains(MailboxFolders::NameKey(account)))
            continue;
        if (const QString why = MailboxFolders::NotMailboxContents(box); !why.isEmpty()) {
            log(QStringLiteral("No mailbox folder, left as it is: ") + box.Path() + QStringLiteral(" (") + why +
                QLatin1Char(')'));
            continue;
        }
        // A file that cannot be removed stays, and so does its folder.
        MailboxFolders::ClearOpened(box);
    }
}

}  // namespace

void PurgeBadMessageFiles(const QDateTime& cutoff, const std::function<void()>& yield)
{
    const OwnFolder folder(BadMessageFile::Folder());
    if (!folder.IsOpen()) {
        // A folder the rule refuses holds nothing of ours to remove: the
        // purge passes it over, and says so once a run (the start check
        // named its fix, and every night would only repeat it).
        if (folder.Refused())
            mdlZLErrorLogging::LogEventOnce(QStringLiteral("general"), QStringLiteral("monitor/disk"),
                                            QStringLiteral("general"),
                                            QStringLiteral("Old bad-message files not removed: ") +
                                                HomeFolders::Refusal(folder.Path()));
        return;
    }
    for (const QString& name : folder.FileNames()) {
        struct stat st {};
        if (folder.LookAt(name, st) &&
            QDateTime::fromMSecsSinceEpoch(qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000) < cutoff)
            folder.Remove(name);
        if (yield)
            yield();
    }
}

void ResetDatabaseFlags(DBObject& SchedDb)
{
    const QDateTime now = mdlDatabase::NowCorrected();
    // An outcome a connector kept (the database held it back at its stop)
    // and has not written, because it is not set to run or has not yet
    // started, is written here under its file's lock, through the
    // connector's own statements, and does what it does once written. A row
    // whose outcome is still kept (its connector holds the file now, or the
    // database held it back again) stays claimed: the peer may have it, and
    // freed here another connector would send it again.
    QStringList kept;
    for (qint32 id : KeptOutcomeFiles::WriteAll(SchedDb, ctx().DB_Dir, kPurgeTimeout * 1000))
        kept << QString::number(id);
    const QString notKept = kept.isEmpty() ? QString()
                                           : QStringLiteral(" AND (\"message_id\" NOT IN (") +
                                                 kept.join(QLatin1Char(',')) + QStringLiteral("))");
    const QStringList working = workingConnectors();
    const QString notWorking = working.isEmpty() ? QString()
                                                 : QStringLiteral(" AND (\"dialer\" NOT IN (") +
                                                       working.join(QLatin1Char(',')) + QStringLiteral("))");
    struct Reset {
        QString sql;
        QVariantList params;
        int timeout;
        QString failure;
    };
    const Reset resets[] = {
        // The counters are integers: 0, never a yes/no literal.
        {QStringLiteral("UPDATE \"carriers\" SET \"last_dialer\" = 0, \"retries\" = 0"), {}, kPurgeTimeout,
         QStringLiteral("Error accessing carrier table(1)")},
        {QStringLiteral("UPDATE \"carriers\" SET \"last_try\" = ? WHERE (\"last_try\" > ?)"),
         {dateParam(now), dateParam(now)}, kPurgeTimeout, QStringLiteral("Error accessing carrier table(2)")},
        {QStringLiteral("UPDATE \"messages\" SET \"lock\" = FALSE, \"dialer\" = 0 WHERE (\"sent\" = FALSE)") + notKept + notWorking,
         {}, kPurgeTimeout, QStringLiteral("Error accessing message table(1)")},
        {QStringLiteral("UPDATE \"messages\" SET \"last_try\" = ? WHERE (\"last_try\" > ?) AND (\"sent\" = FALSE)"),
         {dateParam(now), dateParam(now)}, kPurgeTimeout, QStringLiteral("Error accessing message table(2)")},
        {QStringLiteral("UPDATE \"control\" SET \"dialer1_in_use\" = FALSE"), {}, kPurgeTimeout,
         QStringLiteral("Error accessing control table(1)")},
        {QStringLiteral("UPDATE \"dialers\" SET \"carrier\" = '' WHERE (\"dedicated\" = FALSE)"), {}, kPurgeTimeout,
         QStringLiteral("Error accessing dialer table(1)")},
        // Once more: a connector that had not yet paused may have taken a
        // carrier between the two.
        {QStringLiteral("UPDATE \"dialers\" SET \"carrier\" = '' WHERE (\"dedicated\" = FALSE)"), {}, kPurgeTimeout,
         QStringLiteral("Error accessing dialer table(2)")},
        {QStringLiteral("UPDATE \"dialers\" SET \"pause\" = FALSE, \"state\" = FALSE"), {}, kPurgeTimeout,
         QStringLiteral("Error accessing dialer table(3)")},
        {QStringLiteral("UPDATE \"control\" SET \"rizedavi_state\" = FALSE, \"roverid_state\" = FALSE, "
                        "\"zovera_state\" = FALSE, \"vedezo_state\" = FALSE, \"dazazuzaz_state\" = FALSE, "
                        "\"zephlink_pause\" = FALSE, \"rizedavi_pause\" = FALSE, \"roverid_pause\" = FALSE, "
                        "\"zovera_pause\" = FALSE, \"vedezo_pause\" = FALSE, \"dazazuzaz_pause\" = FALSE, "
                        "\"sched_pause\" = FALSE"),
         {}, -1, QStringLiteral("Error accessing control table(2)")},
    };
    for (const Reset& r : resets) {
        runOrLog(SchedDb, r.sql, r.params, r.timeout, r.failure);
        processEvents();
    }
}

void PurgeAndResetFlags(DBObject& SchedDb, const PurgeSettings& settings)
{
    // 1. Audit rows older than a year, whatever purge_after says.
    log(QStringLiteral("Removing old entries from audit log"));
    const QDateTime auditCutoff = mdlDatabase::NowCorrected().addDays(-365);
    runOrLog(SchedDb, QStringLiteral("DELETE FROM \"audit\" WHERE (\"time_stamp\" < ?)"), {dateParam(auditCutoff)},
             kPurgeTimeout, QStringLiteral("Error accessing audit table"));
    processEvents();

    // 2. Group repair.
    log(QStringLiteral("Checking database for invalid group entries and dups"));
    cleanup_groups(SchedDb);
    check_full_names(SchedDb);
    processEvents();

    // 3. Sent messages older than purge_after days (-1 counts as 0).
    log(QStringLiteral("Removing old messages from database"));
    std::optional<QDateTime> cutoff;
    if (const auto days = settings.purge_after.toCLng()) {
        cutoff = mdlDatabase::NowCorrected().addDays(-qint64(*days < 0 ? 0 : *days));
        runOrLog(SchedDb,
                 QStringLiteral("DELETE FROM \"messages\" WHERE (\"sent\" = TRUE) AND (\"date_time_requested\" < ?)"),
                 {dateParam(*cutoff)}, kPurgeTimeout, QStringLiteral("Error accessing message table"));
    } else {
        log(QStringLiteral("Error accessing message table"));
    }
    processEvents();

    // 4. Bad-message files older than the same cutoff; without a readable
    // purge_after there is no cutoff and nothing is deleted.
    log(QStringLiteral("Removing old files from badmsg folder"));
    if (cutoff)
        Guarded("repeat_timer", [&] { PurgeBadMessageFiles(*cutoff); });
    processEvents();

    // 5. Mailbox folders that no mailbox owns.
    if (settings.roverid_enabled) {
        log(QStringLiteral("Checking for invalid mailboxes"));
        purgeMailboxFolders(SchedDb);
        processEvents();
    }

    // 6. The resets, the last two ending the pause handshake.
    log(QStringLiteral("Resetting database flags"));
    ResetDatabaseFlags(SchedDb);
}

}  // namespace zlsched
