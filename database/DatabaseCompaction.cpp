#include "database/DatabaseCompaction.h"

#include "database/AdminShell.h"
#include "shared/db/DBObject.h"
#include "shared/files/FileMaker.h"
#include "shared/files/OwnFolder.h"
#include "shared/log/ErrorGuard.h"
#include "shared/process/ProcessContext.h"
#include "shared/db/RecordSet.h"
#include "shared/db/mdlDatabase.h"
#include "shared/process/mdlZLCommonProcess.h"

#include <QCoreApplication>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

#include <fcntl.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The exclusive hold on the lock file for the length of one compaction,
// opened (or made) inside the database folder, never through a link.
class ExclusiveLock {
public:
    ExclusiveLock(const OwnFolder& folder, const char* name)
    {
        fd_ = folder.IsOpen() ? FileMaker::OpenOrCreateAt(folder.Fd(), name, O_RDONLY | O_CLOEXEC, 0640) : -1;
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

// Makes the file's contents durable before it is put in place by name.
bool syncFile(const OwnFolder& folder, const QString& name)
{
    const int fd = ::openat(folder.Fd(), QFile::encodeName(name).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

// What the schema of a connection's file holds: its tables, indexes,
// views and triggers by kind and name, in order. Empty for a file that
// holds nothing, and for one that could not be read (error says why).
QStringList schemaOf(QSqlDatabase& db, QString* error = nullptr)
{
    QStringList entries;
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("SELECT type, name FROM sqlite_master ORDER BY type, name"))) {
        if (error)
            *error = q.lastError().text();
        return entries;
    }
    while (q.next())
        entries << q.value(0).toString() + QLatin1Char(' ') + q.value(1).toString();
    return entries;
}

// The copy read back by its own connection: it must hold the schema of the
// database it was made from. A plain name, as VACUUM INTO wrote it.
bool copyHoldsSchema(const QString& file, const QStringList& schema)
{
    const QString name = QStringLiteral("zlcompact-check-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    bool same = false;
    {
        QSqlDatabase copy = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        copy.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        copy.setDatabaseName(file);  // by-path: sqlite: the copy just made, read back to compare
        same = copy.open() && schemaOf(copy) == schema;
        copy.close();
    }
    QSqlDatabase::removeDatabase(name);
    return same;
}

// A plain engine connection of its own: the compaction reports nothing and
// must not take the shared lock it has just excluded, nor touch the error
// handler's counters. The copy is made under a new name and replaces the
// old backup only when it is whole: a full disk costs the new copy, never
// the old one. A database that holds no tables is no database to keep: an
// empty copy would put the backup's tables out of reach while the
// compaction reported success. The cause of a failure is the engine's own
// text.
bool vacuum(const OwnFolder& folder, const QString& dbFile, const QString& backupName, QString& cause)
{
    const QString name = QStringLiteral("zlcompact-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QString backupFile = folder.Path() + backupName;
    const QString freshName = backupName + QStringLiteral(".new");
    const QString fresh = folder.Path() + freshName;
    folder.Remove(freshName);
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=5000"));
        const QString uri = mdlDatabase::SqliteUri(dbFile, mdlDatabase::SqliteMode::ReadWrite);
        db.setDatabaseName(uri);  // by-path: sqlite: the engine opens the database file by its name
        if (!db.open()) {
            cause = db.lastError().text();
        } else {
            QSqlQuery q(db);
            QString unread;
            const QStringList schema = schemaOf(db, &unread);
            if (schema.isEmpty()) {
                cause = unread.isEmpty() ? QStringLiteral("the database holds no tables: ") + dbFile : unread;
            } else if (!q.exec(QStringLiteral("VACUUM INTO ") + sqlQuoted(fresh)) || !folder.HasFile(freshName)) {  // by-path: sqlite: the engine writes its copy by the name it is given
                cause = q.lastError().text().isEmpty() ? QStringLiteral("no copy made: ") + fresh : q.lastError().text();
            } else if (!copyHoldsSchema(fresh, schema)) {
                cause = QStringLiteral("the copy does not hold the database's tables: ") + fresh;
            } else if (!syncFile(folder, freshName) || !folder.MoveFrom(folder, freshName, backupName)) {
                cause = QString::fromLocal8Bit(std::strerror(errno)) + QStringLiteral(": ") + backupFile;
            } else if (!q.exec(QStringLiteral("VACUUM"))) {
                cause = q.lastError().text();
            } else {
                ok = true;
            }
            if (ok)
                q.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
            q.finish();
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(name);
    folder.Remove(freshName);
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
    RetriedAfter(
        [](const ZlError& e) {
            if (e.number == 3356)
                throw DatabaseInUse{};
            CurrentErrorReporter().HandleError(e, QStringLiteral("Procedure: ") + QLatin1String(kRebuild));
        },
        std::forward<Step>(step));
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

bool compact(QString& cause)
{
    // The server keeps its own files; a connection file passed over opens
    // no database, the SQLite file beside it no more than the server.
    const ConnectionFile::Reading file = ConnectionFile::Read(ctx().DB_Dir);
    // A folder that cannot be reached now holds no file to compact either.
    if (file.FolderHoldsNothing() || file.FolderUnreachable()) {
        cause = file.folderLine;
        return false;
    }
    if (file.Refused()) {
        cause = file.line;
        return false;
    }
    if (file.Server()) {
        cause = QStringLiteral("the server database compacts itself");
        return false;
    }
    // The file every open takes: the compaction rewrites no other.
    const ConnectionFile::SqliteLook sqlite = ConnectionFile::SqliteFile(ctx().DB_Dir);
    const QString dbFile = sqlite.path;
    if (!sqlite.found) {
        cause = sqlite.line.isEmpty() ? QStringLiteral("no database file ") + dbFile : sqlite.line;
        return false;
    }
    // Every open connection holds the lock file shared: only with none left
    // may the file be rewritten.
    const OwnFolder folder(ctx().DB_Dir, OwnFolder::Rule::Family);
    if (!folder.IsOpen()) {
        cause = folder.Refused() ? folder.RefusalLine() : folder.Why();
        return false;
    }
    ExclusiveLock lock(folder, "zephlink.ldb");
    if (!lock.held()) {
        struct stat st {};
        // A link planted at the lock's name is no lock of ours: nothing is
        // made or locked through it, and the compaction says why.
        if (folder.LookAt(QStringLiteral("zephlink.ldb"), st) && S_ISLNK(st.st_mode))
            cause = OwnFolder::FileRefusalLine(folder.Path() + QStringLiteral("zephlink.ldb"), st,
                                               QStringLiteral("is a link"));
        else
            cause = QStringLiteral("database in use");
        return false;
    }
    QCoreApplication::processEvents();
    return vacuum(folder, dbFile, QStringLiteral("zledbbak.mdb"), cause);
}

}  // namespace

namespace mdlDatabase {

bool CompactDatabase(QString* cause)
{
    QString why;
    const bool ok = compact(why);
    if (cause)
        *cause = why;
    return ok;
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
