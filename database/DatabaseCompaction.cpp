#include "database/DatabaseCompaction.h"

#include "database/AdminShell.h"
#include "shared/db/DBObject.h"
#include "shared/log/ErrorGuard.h"
#include "shared/process/ProcessContext.h"
#include "shared/db/RecordSet.h"
#include "shared/db/mdlDatabase.h"
#include "shared/process/mdlZLCommonProcess.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QUuid>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

// The exclusive hold on the lock file for the length of one compaction.
class ExclusiveLock {
public:
    explicit ExclusiveLock(const QString& file)
    {
        fd_ = ::open(QFile::encodeName(file).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0664);
        held_ = fd_ >= 0 && ::flock(fd_, LOCK_EX | LOCK_NB) == 0;
    }
    ~ExclusiveLock()
    {
        if (fd_ >= 0)
            ::close(fd_);  // releases the lock
    }
    bool held() const { return held_; }

private:
    int fd_ = -1;
    bool held_ = false;
};

QString sqlQuoted(const QString& text)
{
    QString s = text;
    return QLatin1Char('\'') + s.replace(QLatin1Char('\''), QLatin1String("''")) + QLatin1Char('\'');
}

// A plain engine connection of its own: the compaction reports nothing and
// must not take the shared lock it has just excluded, nor touch the error
// handler's counters.
bool vacuum(const QString& dbFile, const QString& backupFile)
{
    const QString name = QStringLiteral("zlcompact-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=5000"));
        db.setDatabaseName(QStringLiteral("file:") + dbFile + QStringLiteral("?mode=rw"));
        if (db.open()) {
            QSqlQuery q(db);
            ok = q.exec(QStringLiteral("VACUUM INTO ") + sqlQuoted(backupFile)) && QFileInfo::exists(backupFile) &&
                 q.exec(QStringLiteral("VACUUM"));
            if (ok)
                q.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
            q.finish();
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(name);
    return ok;
}

const char* const kRebuild = "rebuild_database";

struct DatabaseInUse {};

// One guarded step of the rebuild: 3356 (held open by another program)
// ends the rebuild; any other failure goes to the reporter and the step
// runs again.
template <class Step>
void rebuildStep(Step&& step)
{
    for (;;) {
        try {
            step();
            return;
        } catch (const ZlError& e) {
            if (e.number == 3356)
                throw DatabaseInUse{};
            CurrentErrorReporter().HandleError(e, QStringLiteral("Procedure: ") + QLatin1String(kRebuild));
        }
    }
}

bool modulesRunning(DBObject& db)
{
    std::unique_ptr<RecordSet> rs = db.OpenRecordset(QStringLiteral("select * from control"), 8, true, true, -1);
    bool running = false;
    if (!rs->Eof()) {
        for (const char* f : {"rizedavi_state", "roverid_state", "zovera_state", "sched_state"})
            running = running || rs->Fields(QLatin1String(f)).toCBool().value_or(false);
    }
    mdlDatabase::CloseRecordset(&db, rs);
    return running;
}

}  // namespace

namespace mdlDatabase {

bool CompactDatabase()
{
    // The server keeps its own files.
    if (QFile::exists(ctx().DB_Dir + QStringLiteral("SqlServerConnectionString.txt")))
        return false;
    const QString dbFile = ctx().DB_Dir + QStringLiteral("zephlink.mdb");
    const QString backup = ctx().DB_Dir + QStringLiteral("zledbbak.mdb");
    if (!QFileInfo::exists(dbFile))
        return false;
    // Every open connection holds the lock file shared: only with none left
    // may the file be rewritten.
    ExclusiveLock lock(ctx().DB_Dir + QStringLiteral("zephlink.ldb"));
    if (!lock.held())
        return false;
    QFile::remove(backup);
    QCoreApplication::processEvents();
    if (QFileInfo::exists(backup))
        return false;
    return vacuum(dbFile, backup);
}

}  // namespace mdlDatabase

void rebuild_database(DBObject& db)
{
    ctx().ErrorCount = 0;
    ctx().ErrorStage = 0;
    AdminShell& shell = CurrentAdminShell();
    const QString question = QStringLiteral(
        "All Zephlink programs must be shut down before the database can be rebuilt.  You should also make a backup "
        "of the database before proceeding.  Are you sure you want to run this now?");
    try {
        // The control row is read afresh after each Yes, so a module that
        // has stopped in the meantime lets the rebuild go on.
        for (;;) {
            if (!shell.AskYesNo(question, QStringLiteral("WARNING")))
                return;
            bool running = false;
            rebuildStep([&] { running = modulesRunning(db); });
            if (!running)
                break;
        }
        rebuildStep([&] { db.CloseDb(); });
        shell.ShowWait(QStringLiteral("Rebuilding Database"));
        mdlZLCommon::Pause(0.5);
        const bool ok = mdlDatabase::CompactDatabase();
        shell.ShowMessage(ok ? QStringLiteral("Rebuild Successful") : QStringLiteral("Rebuild Not Successful"),
                          QStringLiteral("Rebuild"));
        rebuildStep([&] { db.OpenDb(1, true); });
        rebuildStep([&] { shell.logchange(QStringLiteral("Database"), QStringLiteral("Rebuilt")); });
        shell.HideWait();
    } catch (const DatabaseInUse&) {
        shell.HideWait();
        shell.ShowMessage(QStringLiteral("The database is still in use by another program. Please quit out of all "
                                         "programs that access the database and try rebuilding again"),
                          QStringLiteral("Database In Use"));
        rebuildStep([&] { db.OpenDb(1, true); });
    }
}
