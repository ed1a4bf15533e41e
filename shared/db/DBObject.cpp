#include "shared/db/DBObject.h"
#include "shared/files/FlockWithin.h"
#include "shared/files/OwnFolder.h"

#include "shared/process/ProcessContext.h"
#include "shared/db/RecordSet.h"
#include "shared/db/SqlNormalizer.h"
#include "shared/db/mdlDatabase.h"
#include "shared/db/PostgresWaitBounds.h"
#include "shared/files/mdlZLCommonFiles.h"
#include "shared/process/mdlZLCommonProcess.h"
#include "shared/log/mdlZLErrorLogging.h"

#if __has_include("shared/NVPList.h")
#include "shared/db/NVPList.h"
#define ZL_HAVE_NVPLIST 1
#endif

#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QSqlResult>
#include <QThread>

#include <libpq-fe.h>
#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

const char* const kOpenPrefix = "Warning - DbObject.OpenDb:";
const char* const kRecordsetPrefix = "Warning - DbObject.OpenRecordset:";
const char* const kExecutePrefix = "Warning - DbObject.Execute:";
const char* const kExecuteRAPrefix = "Warning - DbObject.ExecuteRA:";
const char* const kBulkPrefix = "Warning - DbObject.BulkExecute:";

void logDetail(const QString& text)
{
    mdlZLErrorLogging::LogEvent(QStringLiteral("detail"), QStringLiteral("monitor/disk"), QStringLiteral("general"),
                                text);
}

// The error number as the warning writes it: a blank before it unless negative.
QString numberText(int n) { return n < 0 ? QString::number(n) : QLatin1Char(' ') + QString::number(n); }

void pauseBeforeRepeat() { mdlZLCommon::Pause(float(QRandomGenerator::global()->generateDouble() + 0.5)); }

// The lines of a failed attempt that is made again: the warning, then what
// the engine said and the statement, as every repeat of the data layer
// writes them.
void logRepeat(const char* prefix, const ZlError& e, const QString& engineText, const QString& qryForLog)
{
    logDetail(QLatin1String(prefix) + numberText(e.number) + QLatin1Char(' ') + e.description +
              QStringLiteral(" - Retrying..."));
    if (!engineText.isEmpty()) {
        logDetail(QStringLiteral("DAO: ") + engineText);
        logDetail(QStringLiteral("SQL: ") + SqlNormalizer::MaskSecrets(qryForLog));
    }
}

void spendCounters()
{
    ctx().ErrorCount = 100;
    ctx().ErrorStage = 100;
}

int effectiveTimeout(int timeout) { return timeout == -1 ? ctx().DB_Timeout : timeout; }

bool blankStatement(const QString& q)
{
    // Only blanks, control characters and codes from 128 up: nothing to run.
    for (QChar c : q)
        if (c.unicode() > 32 && c.unicode() < 128)
            return false;
    return true;
}

// A libpq connect option's value in the keyword form's quoting.
QString pqQuote(const QString& v)
{
    QString s = v;
    s.replace(QLatin1Char('\\'), QLatin1String("\\\\")).replace(QLatin1Char('\''), QLatin1String("\\'"));
    return QLatin1Char('\'') + s + QLatin1Char('\'');
}

QVariant bindable(const QVariant& v, SqlEngine engine)
{
    // Dates travel as the schema's text form; QSQLITE would bind ISO with a T.
    switch (v.metaType().id()) {
    case QMetaType::QDateTime:
        return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    case QMetaType::QDate:
        return v.toDate().toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 00:00:00");
    case QMetaType::Bool:
        if (engine == SqlEngine::Sqlite)
            return v.toBool() ? 1 : 0;
        return v;
    case QMetaType::QString: {
        // Neither engine keeps a NUL in text, and libpq would cut the
        // statement short at it.
        QString s = v.toString();
        s.remove(QChar(0));
        return s;
    }
    default:
        return v;
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// Engine errors -> DAO numbers

ZlError DBObject::EngineError(const QSqlError& error, SqlEngine engine, const QString& source)
{
    // The engine's first line only: PostgreSQL adds the statement's text
    // (LINE n: ...) and the row's values (DETAIL), which may hold secrets.
    QString text = error.databaseText().trimmed().section(QLatin1Char('\n'), 0, 0).trimmed();
    if (text.startsWith(QLatin1String("ERROR:")) || text.startsWith(QLatin1String("FATAL:")))
        text = text.mid(6).trimmed();
    if (text.isEmpty())
        text = error.driverText().trimmed();
    const QString all = (error.databaseText() + QLatin1Char(' ') + error.driverText()).toLower();
    const QString code = error.nativeErrorCode();
    int n = 3000;
    auto has = [&](const char* s) { return all.contains(QLatin1String(s)); };
    // A host, user or database that pg_hba.conf turns away, and a login that
    // pg_hba.conf gives to peer or ident (the operating system's user name
    // must be the role's), is refused whatever password is sent: no password
    // can cure that, so it is a failed connection, not a wrong password.
    auto refusedBeforeAnyPassword = [&] {
        return has("pg_hba.conf") || has("peer authentication failed") || has("ident authentication failed");
    };
    if (engine == SqlEngine::Sqlite) {
        const int rc = code.toInt() & 0xff;
        if (has("multiple statements"))
            n = 3142;
        else if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED || has("database is locked"))
            n = 3260;
        else if (rc == SQLITE_CANTOPEN)
            n = 3024;
        else if (rc == SQLITE_READONLY || rc == SQLITE_PERM)
            n = 3051;
        else if (rc == SQLITE_IOERR)
            n = 3040;
        else if (rc == SQLITE_FULL)
            n = 3026;
        else if (rc == SQLITE_CORRUPT || rc == SQLITE_NOTADB)
            n = 3049;
        else if (rc == SQLITE_MISMATCH || has("datatype mismatch"))
            n = 3464;
        else if (rc == SQLITE_CONSTRAINT || has("constraint failed")) {
            if (has("unique constraint") || has("primary key"))
                n = 3022;
            else if (has("not null constraint"))
                n = 3314;
            else if (has("check constraint"))
                n = has("length(") ? 3163 : 3317;
        } else if (has("no such table"))
            n = 3078;
        else if (has("no such column"))
            n = 3061;
        else if (has("syntax error") || has("incomplete input") || has("unrecognized token"))
            n = 3075;
    } else {
        const QString s = code.toUpper();
        if (s == QLatin1String("55P03") || s == QLatin1String("40P01") || s == QLatin1String("40001"))
            n = 3260;
        else if (s == QLatin1String("57014"))
            n = 3146;
        else if (s.startsWith(QLatin1String("08")) || s == QLatin1String("57P01") || s == QLatin1String("57P02") ||
                 s == QLatin1String("57P03"))
            n = 3151;
        else if (s == QLatin1String("28P01") || s == QLatin1String("28000"))
            n = refusedBeforeAnyPassword() ? 3151 : 3031;
        else if (s == QLatin1String("23505"))
            n = 3022;
        else if (s == QLatin1String("23502"))
            n = 3314;
        else if (s == QLatin1String("23514"))
            n = has("_length") || has("length(") ? 3163 : 3317;
        else if (s == QLatin1String("22001"))
            n = 3163;
        else if (s == QLatin1String("42601"))
            n = 3075;
        else if (s == QLatin1String("42P01"))
            n = 3078;
        else if (s == QLatin1String("42703"))
            n = 3061;
        else if (s == QLatin1String("42804") || s == QLatin1String("22P02") || s == QLatin1String("42883") ||
                 s == QLatin1String("22007") || s == QLatin1String("22008"))
            n = 3464;
        else if (s == QLatin1String("42501") || s == QLatin1String("25006"))
            n = 3051;
        else if (s == QLatin1String("53100"))
            n = 3026;
        else if (s == QLatin1String("58030"))
            n = 3040;
        else if (s == QLatin1String("XX001") || s == QLatin1String("XX002"))
            n = 3049;
        else if (s.isEmpty()) {
            // libpq gives no state for failures before or outside a result.
            if (refusedBeforeAnyPassword())
                n = 3151;
            else if (has("password authentication failed") || has("authentication failed") ||
                     has("no password supplied"))
                n = 3031;
            else if (has("server closed the connection") || has("no connection to the server") ||
                     has("connection to server") || has("could not connect") || has("connection refused") ||
                     has("terminating connection") || has("could not send data") || has("could not receive data"))
                n = 3151;
        }
    }
    return ZlError(n, text, source.isEmpty() ? QStringLiteral("DBEngine") : source);
}

namespace {

// The server has ended the connection (a restart, a terminated backend):
// libpq knows, whatever the driver's error says.
bool serverConnectionLost(const QSqlDatabase& db)
{
    if (!db.isOpen())
        return true;
    const QVariant h = db.driver()->handle();
    if (!h.isValid() || (qstrcmp(h.typeName(), "PGconn*") != 0 && qstrcmp(h.typeName(), "pg_conn*") != 0))
        return false;
    PGconn* conn = *static_cast<PGconn* const*>(h.constData());
    return !conn || PQstatus(conn) == CONNECTION_BAD;
}

}  // namespace

ZlError DBObject::mapError(const QSqlError& error)
{
    ZlError e = EngineError(error, engine_);
    if (e.number == 3000 && engine_ == SqlEngine::Postgres && opened_ && serverConnectionLost(db_)) {
        // A statement on a connection the server has ended and the driver
        // has closed fails with no text at all ("database not open"): the
        // connection is what failed, and read as anything else it would
        // stay in use, every later statement failing on it too (a number
        // drawn 101 times in vain, a step repeated to a halt).
        e.number = 3151;
        if (e.description.isEmpty())
            e.description = QStringLiteral("ODBC--connection failed.");
    }
    if (engine_ == SqlEngine::Postgres && error.nativeErrorCode() == QLatin1String("23514") && !inTransaction_ &&
        db_.isOpen()) {
        // The server names the constraint, not its clause: read the clause
        // to tell a length limit from another rule.
        static const QRegularExpression name(QStringLiteral("check constraint \"([^\"]+)\""));
        const auto m = name.match(error.databaseText());
        QSqlQuery q(db_);
        if (m.hasMatch() && q.prepare(QStringLiteral("SELECT pg_get_constraintdef(oid) FROM pg_constraint WHERE conname = ?"))) {
            q.addBindValue(m.captured(1));
            if (q.exec() && q.next())
                e.number = q.value(0).toString().contains(QLatin1String("length("), Qt::CaseInsensitive) ? 3163 : 3317;
        }
    }
    lastEngineText_ = e.description;
    return e;
}

// ---------------------------------------------------------------------------
// The repeat frame

template <class Step>
auto DBObject::repeat(const char* prefix, const QString& qryForLog, int& counter, Step&& step, bool failFast)
    -> decltype(step())
{
    for (;;) {
        lastEngineText_.clear();
        try {
            return step();
        } catch (const ZlError& e) {
            // Inside a transaction the statement cannot be repeated alone:
            // the transaction's own frame rolls back and runs it whole.
            if (inTransaction_)
                throw;
            ++counter;
            if (counter > ctx().DB_Retries + 1 || failFast) {
                spendCounters();
                throw;
            }
            logRepeat(prefix, e, lastEngineText_, qryForLog);
            // A lost server connection leaves the driver "open": start afresh.
            if (e.number == 3151)
                dropConnection();
            pauseBeforeRepeat();
        }
    }
}

// ---------------------------------------------------------------------------
// Opening and closing

DBObject::DBObject(QObject* parent) : QObject(parent)
{
    static int sequence = 0;
    connectionName_ = QStringLiteral("zl-db-%1-%2").arg(quintptr(QThread::currentThreadId())).arg(++sequence);
}

DBObject::~DBObject()
{
    CloseDb();
    for (RecordSet* rs : sets_)
        rs->db_ = nullptr;
}

bool DBObject::OpenDb(int Retries, bool ForcePassThrough)
{
    if (opened_)
        return true;
    int counter = 0;
    ctx().PassThroughMode = false;
    for (;;) {
        lastEngineText_.clear();
        const ConnectionFile::Reading file = ConnectionFile::Read(ctx().DB_Dir);
        if (file.FolderHoldsNothing()) {
            // A folder refused or not to be opened holds no database for
            // this account, neither engine's; it does not mend itself.
            spendCounters();
            ConnectionFile::ThrowRefused(file);
        }
        if (file.Refused()) {
            // The operator asked for a server and the file that names it is
            // not ours: no database at all, never the SQLite file in its
            // place; a file does not mend itself, so no repeat either.
            ctx().SqlServerMode = true;
            spendCounters();
            ConnectionFile::ThrowRefused(file);
        }
        ConnectionFile::SqliteLook sqlite;
        if (!file.Server()) {
            sqlite = ConnectionFile::SqliteFile(ctx().DB_Dir);
            if (!sqlite.line.isEmpty()) {
                // A link passed over at its name: no database, and none that
                // a repeat would find.
                ctx().SqlServerMode = false;
                spendCounters();
                throw ZlError(70, sqlite.line, sqlite.path);
            }
        }
        try {
            // A folder that cannot be reached now is a folder without a
            // database for this try: the repeats below wait for it to come
            // back, and the error the open gives names it with its cause.
            if (file.FolderUnreachable())
                throw ZlError(ZlErrorNumberForErrno(file.folderError, true), file.folderLine,
                              OwnFolder::SplitPath(file.path).first);
            if (file.Server()) {
                ctx().SqlServerMode = true;
                // A file of ours that cannot be read names no server: with
                // no text the driver would log into whatever its defaults
                // name (its environment, the local socket, the account).
                if (file.look == ConnectionFile::Look::Unreadable) {
                    const ZlError failed = ZlError::fromErrno(file.error, file.path);
                    throw file.line.isEmpty() ? failed : ZlError(failed.number, file.line, file.path);
                }
                if (ConnectString.isEmpty())
                    ConnectString = file.text;
                if (ForcePassThrough)
                    ctx().PassThroughMode = true;
                openPostgres();
            } else {
                ctx().SqlServerMode = false;
                openSqlite(sqlite);
            }
            opened_ = true;
            return true;
        } catch (const ZlError& e) {
            dropConnection();
            if (e.number == 3170) {
                spendCounters();
                throw;
            }
            if (e.number == 3001 || e.number == 3031 || e.number == 3059) {
                spendCounters();
                if (e.number == 3001)
                    throw ZlError(3001, QStringLiteral("Invalid argument in connection string"), e.source);
                if (e.number == 3059)
                    throw ZlError(3031, QStringLiteral("DB authentication error"), e.source);
                throw;
            }
            ++counter;
            if (counter > Retries) {
                spendCounters();
                throw;
            }
            const QString engineText = lastEngineText_;
            logDetail(QLatin1String(kOpenPrefix) + numberText(e.number) + QLatin1Char(' ') + e.description +
                      QStringLiteral(" - Retrying..."));
            if (!engineText.isEmpty())
                logDetail(QStringLiteral("DAO: ") + engineText);
            pauseBeforeRepeat();
        }
    }
}

namespace {

// The old engine's files carry their signature at byte 4; this system reads
// none of them, and writing one would only spoil it for the machine that can.
void refuseJetFile(const QString& file)
{
    // Its first bytes, read inside the database folder as opened: a link
    // or a FIFO at the name tells nothing and holds nothing up.
    const auto [folderPath, name] = OwnFolder::SplitPath(file);
    const OwnFolder folder(folderPath, OwnFolder::Rule::Trusted);
    QByteArray head;
    if (!folder.IsOpen() || !OwnFolder::ReadHeadAt(folder.Fd(), name, 19, head))
        return;
    if (head.mid(4) == "Standard Jet DB" || head.mid(4) == "Standard ACE DB")
        throw ZlError(3170,
                      file + QStringLiteral(" is a Microsoft Access (Jet) database file, which cannot be opened on "
                                            "this system. See \"Bringing an older database over\" in the README."),
                      QStringLiteral("DBEngine"));
}

}  // namespace

void DBObject::openSqlite(const ConnectionFile::SqliteLook& file)
{
    engine_ = SqlEngine::Sqlite;
    // The file the look found is the file opened: a link there is followed
    // only as the look follows it, and then by the path it reached.
    dbFile_ = file.found ? file.path : ctx().DB_Dir + QStringLiteral("zephlink.mdb");
    if (!file.found)
        throw ZlError(3024, QStringLiteral("Could not find file '%1'.").arg(dbFile_), QStringLiteral("DBEngine"));

    const int busyMs = mdlDatabase::EngineBusyTimeoutMs();
    if (useLockFile_ && lockFd_ < 0) {
        // Every open connection holds the lock file shared; the compaction
        // needs it exclusive, so "in use" and "free" are a flock away. A
        // flock needs no write access: the file is owner and group only,
        // and a group member's program can still hold it.
        const int fd = mdlDatabase::OpenEngineLock(true);
        if (!mdlZLCommon::FlockWithin(fd, LOCK_SH, std::chrono::milliseconds(busyMs))) {
            ::close(fd);
            throw ZlError(3045, QStringLiteral("Could not use '%1'; file already in use.").arg(dbFile_),
                          QStringLiteral("DBEngine"));
        }
        lockFd_ = fd;
    }

    db_ = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName_);
    // mode=rw: opening never creates a database; a missing file stays 3024.
    const QString uri = mdlDatabase::SqliteUri(dbFile_, mdlDatabase::SqliteMode::ReadWrite);
    db_.setDatabaseName(uri);  // by-path: sqlite: the database file
    db_.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=%1").arg(busyMs));
    if (!db_.open())
        throw mapError(db_.lastError());
    // Double quotes name columns only: SQLite would otherwise take a
    // misspelt "name" for a text and give a wrong result instead of 3061.
    const QVariant h = db_.driver()->handle();
    if (h.isValid() && qstrcmp(h.typeName(), "sqlite3*") == 0) {
        sqlite3* handle = *static_cast<sqlite3* const*>(h.constData());
        if (handle) {
            sqlite3_db_config(handle, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
            sqlite3_db_config(handle, SQLITE_DBCONFIG_DQS_DDL, 0, nullptr);
        }
    }
    QSqlQuery q(db_);
    wal_ = false;
    // Reading the schema proves the file is a database (else 3049 now).
    for (const QString& pragma : {QStringLiteral("PRAGMA synchronous=FULL"),
                                  QStringLiteral("PRAGMA busy_timeout=%1").arg(busyMs), QStringLiteral("PRAGMA journal_mode"),
                                  QStringLiteral("SELECT count(*) FROM sqlite_master")}) {
        if (!q.exec(pragma)) {
            const ZlError failure = mapError(q.lastError());
            q.finish();
            // Only a file that is no database is looked at as a Jet file.
            // Opening and closing the file beside a live connection of this
            // process would drop all of the process's locks on it (POSIX
            // record locks belong to the process, not the descriptor), and
            // the other programs' writes would then corrupt the database; a
            // busy database is no reason to look.
            if (failure.number == 3049)
                refuseJetFile(dbFile_);
            throw failure;
        }
        if (pragma == QLatin1String("PRAGMA journal_mode"))
            wal_ = q.next() && q.value(0).toString().compare(QLatin1String("wal"), Qt::CaseInsensitive) == 0;
        q.finish();
    }
}

void DBObject::openPostgres()
{
    engine_ = SqlEngine::Postgres;
    dbFile_.clear();
    // The file is one libpq keyword string or URI; its line breaks are blanks.
    QString text = ConnectString;
    text.replace(QLatin1String("\r\n"), QLatin1String(" ")).replace(QLatin1Char('\n'), QLatin1Char(' '))
        .replace(QLatin1Char('\r'), QLatin1Char(' '));
    text = text.trimmed();
    char* err = nullptr;
    PQconninfoOption* opts = PQconninfoParse(text.toUtf8().constData(), &err);
    if (!opts) {
        if (err)
            PQfreemem(err);
        throw ZlError(3001, QStringLiteral("Invalid argument in connection string"), QStringLiteral("DBEngine"));
    }
    db_ = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connectionName_);
    QStringList extra;
    for (PQconninfoOption* o = opts; o->keyword; ++o) {
        if (!o->val)
            continue;
        const QString key = QString::fromUtf8(o->keyword);
        const QString val = QString::fromUtf8(o->val);
        if (key == QLatin1String("host"))
            db_.setHostName(val);
        else if (key == QLatin1String("port") && val.toInt() > 0)
            db_.setPort(val.toInt());
        else if (key == QLatin1String("dbname"))
            db_.setDatabaseName(val);  // by-path: dbname: the PostgreSQL server's database, named in the connection text
        else if (key == QLatin1String("user"))
            db_.setUserName(val);
        else if (key == QLatin1String("password"))
            db_.setPassword(val);
        else
            extra << key + QLatin1Char('=') + pqQuote(val);
    }
    PQconninfoFree(opts);
    // A server whose host is gone without a word (no FIN, no reset) would
    // hold a wait in libpq for as long as the system's TCP retries last,
    // minutes with no line: keepalive probes find it while the connection
    // waits idle for an answer, the user time-out while sent data stays
    // unacknowledged, and the connect time-out bounds the reconnect. The
    // failure is then a lost connection, with its line and the reconnect.
    // The connection text's own values, where it sets any, stand.
    for (const auto& bound : PostgresWaitBounds::Defaults()) {
        const QString prefix = QLatin1String(bound.first) + QLatin1Char('=');
        if (!std::any_of(extra.cbegin(), extra.cend(), [&prefix](const QString& e) { return e.startsWith(prefix); }))
            extra << prefix + QLatin1String(bound.second);
    }
    // A password typed into the prompt replaces the text's own; one asked
    // for at run time otherwise (the desktop client's password window)
    // serves where the connection text names none.
    if (runPassword_)
        db_.setPassword(*runPassword_);
    else if (db_.password().isEmpty() && !ctx().DB_Password.isEmpty())
        db_.setPassword(ctx().DB_Password);
    db_.setConnectOptions(extra.join(QLatin1Char(' ')));
    if (!db_.open())
        throw mapError(db_.lastError());
    QSqlQuery q(db_);
    const int busyMs = mdlDatabase::EngineBusyTimeoutMs();
    for (const QString& set : {QStringLiteral("SET standard_conforming_strings = on"),
                               QStringLiteral("SET lock_timeout = %1").arg(busyMs)}) {
        if (!q.exec(set))
            throw mapError(q.lastError());
        q.finish();
    }
    statementTimeoutMs_ = -1;
}

void DBObject::dropConnection()
{
    dropStream();
    forgetStatements();
    normalized_.clear();
    if (db_.isValid()) {
        db_.close();
        db_ = QSqlDatabase();
        QSqlDatabase::removeDatabase(connectionName_);
    }
    if (lockFd_ >= 0) {
        ::close(lockFd_);
        lockFd_ = -1;
    }
    opened_ = false;
    inTransaction_ = false;
    if (held_) {
        held_ = false;
        ctx().DB_Timeout = heldSavedTimeout_;
    }
    statementTimeoutMs_ = -1;
}

void DBObject::CloseDb()
{
    if (opened_)
        dropConnection();
    QCoreApplication::processEvents();
}

bool DBObject::RsIsOpen(const RecordSet* rs) const
{
    return rs && rs->IsOpen() && sets_.contains(const_cast<RecordSet*>(rs));
}

void DBObject::UpdateDbPassword(const QString&)
{
    throw ZlError(3251, QStringLiteral("Operation is not supported for this type of object."),
                  QStringLiteral("DBEngine"));
}

void DBObject::checkOpen() const
{
    if (!opened_ || !db_.isOpen())
        throw ZlError(3151, QStringLiteral("ODBC--connection failed."), QStringLiteral("DBEngine"));
}

// ---------------------------------------------------------------------------
// Running one statement

void DBObject::setBusyTimeout(int ms)
{
    const QVariant h = db_.driver()->handle();
    if (h.isValid() && qstrcmp(h.typeName(), "sqlite3*") == 0)
        if (sqlite3* handle = *static_cast<sqlite3* const*>(h.constData()))
            sqlite3_busy_timeout(handle, ms);
}

void DBObject::setStatementTimeout(int seconds)
{
    if (engine_ != SqlEngine::Postgres)
        return;  // SQLite has no statement time-out
    const int ms = seconds > 0 ? seconds * 1000 : 0;
    if (ms == statementTimeoutMs_)
        return;
    QSqlQuery q(db_);
    if (!q.exec(QStringLiteral("SET statement_timeout = %1").arg(ms)))
        throw mapError(q.lastError());
    statementTimeoutMs_ = ms;
}

const QString& DBObject::normalized(const QString& Qry, int* statements)
{
    auto it = normalized_.constFind(Qry);
    if (it == normalized_.constEnd()) {
        // Statements with literals that change (dates, keys) would grow the
        // table without end; the hot ones bind their values and stay.
        if (normalized_.size() > 512)
            normalized_.clear();
        Normalized n;
        n.sql = SqlNormalizer::Normalize(Qry, engine_);
        if (engine_ == SqlEngine::Postgres)
            n.statements = SqlNormalizer::StatementCount(n.sql);
        it = normalized_.insert(Qry, n);
    }
    if (statements)
        *statements = it->statements;
    return it->sql;
}

namespace {

// Statements a run repeats with other values or without any: worth keeping
// prepared. One-off texts with literals are run as they come. PostgreSQL
// prepares no transaction control; SQLite prepares anything.
bool keepPrepared(const QString& sql, const QVariantList& params, SqlEngine engine)
{
    if (!params.isEmpty())
        return true;
    return engine == SqlEngine::Sqlite &&
           (sql == QLatin1String("BEGIN IMMEDIATE") || sql == QLatin1String("COMMIT") ||
            sql.startsWith(QLatin1String("PRAGMA synchronous")));
}

bool changesSchema(const QString& sql)
{
    const QString head = sql.trimmed().left(6).toUpper();
    return head == QLatin1String("CREATE") || head.startsWith(QLatin1String("ALTER")) ||
           head.startsWith(QLatin1String("DROP"));
}

}  // namespace

QSqlQuery* DBObject::preparedQuery(const QString& sql, bool& fresh)
{
    fresh = false;
    auto it = prepared_.find(sql);
    if (it != prepared_.end())
        return it->get();
    if (prepared_.size() > 128)
        prepared_.clear();
    auto q = std::make_shared<QSqlQuery>(db_);
    q->setForwardOnly(true);
    if (!q->prepare(sql))
        throw mapError(q->lastError());
    fresh = true;
    return prepared_.insert(sql, q)->get();
}

void DBObject::forgetStatements()
{
    // Prepared statements belong to the connection: they go before it does.
    prepared_.clear();
}

DBObject::Result DBObject::run(const QString& Qry, const QVariantList& params, int timeoutSeconds, bool wantRows,
                               bool allowSeveral)
{
    checkOpen();
    setStatementTimeout(timeoutSeconds);
    int statements = 1;
    const QString sql = normalized(Qry, &statements);
    if (engine_ == SqlEngine::Postgres && !allowSeveral && statements > 1) {
        // The server would run a list; SQLite refuses one. Same answer here.
        lastEngineText_ = QStringLiteral("Unable to execute multiple statements at a time");
        throw ZlError(3142, QStringLiteral("Characters found after end of SQL statement."), QStringLiteral("DBEngine"));
    }
    std::optional<QSqlQuery> own;
    QSqlQuery* q = nullptr;
    bool ok;
    if (keepPrepared(sql, params, engine_)) {
        bool fresh = false;
        q = preparedQuery(sql, fresh);
        for (int i = 0; i < params.size(); ++i)
            q->bindValue(i, bindable(params[i], engine_));
        ok = q->exec();
    } else {
        own.emplace(db_);
        q = &*own;
        q->setForwardOnly(true);
        ok = q->exec(sql);
    }
    // A kept statement is reset whatever happens, so SQLite commits and lets
    // go of its locks now, not at the statement's next use.
    struct Finish {
        QSqlQuery* q;
        ~Finish() { q->finish(); }
    } finish{q};
    if (!ok)
        throw mapError(q->lastError());
    Result r;
    if (q->isSelect()) {
        const QSqlRecord rec = q->record();
        for (int i = 0; i < rec.count(); ++i)
            r.names << rec.fieldName(i);
        if (engine_ == SqlEngine::Sqlite) {
            // QSQLITE reports every text-like column as text: the declared
            // type tells dates and yes/no columns apart.
            const QVariant h = q->result()->handle();
            sqlite3_stmt* stmt = h.isValid() ? *static_cast<sqlite3_stmt* const*>(h.constData()) : nullptr;
            for (int i = 0; i < rec.count(); ++i) {
                const char* d = stmt ? sqlite3_column_decltype(stmt, i) : nullptr;
                r.declTypes << (d ? QString::fromUtf8(d).toLower() : QString());
            }
        } else {
            for (int i = 0; i < rec.count(); ++i)
                r.declTypes << QString();
        }
        while (q->next()) {
            QList<QVariant> row;
            row.reserve(rec.count());
            for (int i = 0; i < rec.count(); ++i)
                row << q->value(i);
            r.rows << row;
        }
        if (q->lastError().isValid() && q->lastError().type() != QSqlError::NoError)
            throw mapError(q->lastError());
        (void)wantRows;
    }
    r.rowsAffected = q->numRowsAffected();
    recordsAffected_ = r.rowsAffected;
    if (changesSchema(sql))
        forgetStatements();  // PostgreSQL refuses a plan whose row type changed
    return r;
}

namespace {

// The schema's date text "yyyy-MM-dd HH:mm:ss" read digit by digit (a
// stream of many rows reads two or three a row); invalid for any other text.
QDateTime schemaDate(const QString& s)
{
    if (s.size() != 19 || s.at(4) != u'-' || s.at(7) != u'-' || s.at(10) != u' ' || s.at(13) != u':' ||
        s.at(16) != u':')
        return QDateTime();
    const auto number = [&s](int from, int length, bool& ok) {
        int n = 0;
        for (int i = from; i < from + length; ++i) {
            const QChar c = s.at(i);
            if (c < u'0' || c > u'9')
                ok = false;
            n = n * 10 + (c.unicode() - u'0');
        }
        return n;
    };
    bool ok = true;
    const QDate date(number(0, 4, ok), number(5, 2, ok), number(8, 2, ok));
    const QTime time(number(11, 2, ok), number(14, 2, ok), number(17, 2, ok));
    if (!ok || !date.isValid() || !time.isValid())
        return QDateTime();
    return QDateTime(date, time);
}

// declType comes lower-cased, once a column, not once a value.
VbValue toVb(const QVariant& v, const QString& declType)
{
    if (v.isNull())
        return VbValue::Null();
    const QString& d = declType;
    switch (v.metaType().id()) {
    case QMetaType::Bool:
        return VbValue(v.toBool());
    case QMetaType::QDateTime:
        return VbValue(v.toDateTime());
    case QMetaType::QDate:
        return VbValue(QDateTime(v.toDate(), QTime(0, 0)));
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong: {
        if (d.contains(QLatin1String("bool")))
            return VbValue(v.toLongLong() != 0);
        const qlonglong n = v.toLongLong();
        if (n >= std::numeric_limits<qint32>::min() && n <= std::numeric_limits<qint32>::max())
            return VbValue(qint32(n));
        return VbValue(double(n));
    }
    case QMetaType::Double:
    case QMetaType::Float:
        return VbValue(v.toDouble());
    default:
        break;
    }
    const QString s = v.toString();
    const bool dateColumn = d.contains(QLatin1String("date")) || d.contains(QLatin1String("time"));
    // A column without a declared type (an expression such as MAX(...)) is
    // a date when its text has the schema's date form.
    if (dateColumn || d.isEmpty()) {
        const QDateTime dt = schemaDate(s);
        if (dt.isValid())
            return VbValue(dt);
    }
    return VbValue(s);
}

// The one table of "SELECT ... FROM table [WHERE/ORDER/LIMIT ...]", as its
// quoted name; empty when the query joins, groups or combines.
QString singleTable(const QString& normalized, int& selectEnd)
{
    using SqlNormalizer::Token;
    const QList<Token> t = SqlNormalizer::Tokenize(normalized);
    int depth = 0;
    int select = -1, from = -1;
    int pos = 0;
    for (int i = 0; i < t.size(); ++i) {
        const Token& k = t[i];
        if (k.kind == Token::LParen)
            ++depth;
        else if (k.kind == Token::RParen)
            --depth;
        else if (depth == 0 && k.kind == Token::Word) {
            const QString w = k.text.toLower();
            if (w == QLatin1String("select") && select < 0) {
                select = i;
                selectEnd = pos + k.text.size();
            } else if (w == QLatin1String("from") && from < 0)
                from = i;
            else if (w == QLatin1String("join") || w == QLatin1String("group") || w == QLatin1String("union") ||
                     w == QLatin1String("distinct") || w == QLatin1String("having"))
                return QString();
        } else if (depth == 0 && from >= 0 && k.kind == Token::Comma)
            return QString();
        pos += k.text.size();
    }
    if (select != 0 && !(select > 0 && t[0].kind == Token::Space && select == 1))
        return QString();
    if (from < 0)
        return QString();
    int i = from + 1;
    while (i < t.size() && t[i].kind == Token::Space)
        ++i;
    if (i >= t.size() || (t[i].kind != Token::Quoted && t[i].kind != Token::Word))
        return QString();
    const QString name = SqlNormalizer::IdentifierName(t[i]);
    int j = i + 1;
    while (j < t.size() && t[j].kind == Token::Space)
        ++j;
    if (j < t.size() && t[j].kind == Token::Word) {
        const QString w = t[j].text.toLower();
        if (w != QLatin1String("where") && w != QLatin1String("order") && w != QLatin1String("limit"))
            return QString();  // an alias or something else: not plainly one table
    } else if (j < t.size() && t[j].kind != Token::Semicolon) {
        return QString();
    }
    return QLatin1Char('"') + name + QLatin1Char('"');
}

const char* const kIdentity = "zl_row_identity";

}  // namespace

// ---------------------------------------------------------------------------
// The statement operations

std::unique_ptr<RecordSet> DBObject::OpenRecordset(const QString& Qry, int rsType, bool ReadOnly, bool ForwardOnly,
                                                   int Timeout, const QVariantList& params)
{
    Timeout = effectiveTimeout(Timeout);
    if (rsType == 8)
        ReadOnly = ForwardOnly = true;
    else if (rsType == 4)
        ReadOnly = true;
    int counter = 0;
    auto rs = repeat(kRecordsetPrefix, Qry, counter, [&] {
        OpenDb(1, false);
        QString sql = normalized(Qry);
        QString table;
        if (rsType == 2 && !ReadOnly) {
            int selectEnd = -1;
            table = singleTable(sql, selectEnd);
            if (!table.isEmpty())
                sql.insert(selectEnd, engine_ == SqlEngine::Sqlite
                                          ? QStringLiteral(" rowid AS \"%1\",").arg(QLatin1String(kIdentity))
                                          : QStringLiteral(" ctid::text AS \"%1\",").arg(QLatin1String(kIdentity)));
        }
        return makeSet(run(sql, params, Timeout, true), table);
    });
    if (counter > 0)
        logDetail(QStringLiteral("DB open recordset retry succeeded"));
    return rs;
}

// ---------------------------------------------------------------------------
// The streaming forward reader

VbValue StreamRow::Fields(int index) const
{
    if (index < 0 || index >= names_->size())
        throw ZlError(3265, QStringLiteral("Item not found in this collection."), QStringLiteral("DAO.Fields"));
    return toVb(q_->value(index), declTypes_->value(index));
}

VbValue StreamRow::Fields(const QString& name) const
{
    const auto it = index_->constFind(name.toLower());
    if (it == index_->constEnd())
        throw ZlError(3265, QStringLiteral("Item not found in this collection."), QStringLiteral("DAO.Fields"));
    return Fields(*it);
}

QVariant StreamRow::Value(int index) const
{
    if (index < 0 || index >= names_->size())
        throw ZlError(3265, QStringLiteral("Item not found in this collection."), QStringLiteral("DAO.Fields"));
    return q_->value(index);
}

QVariant StreamRow::Value(const QString& name) const
{
    const auto it = index_->constFind(name.toLower());
    if (it == index_->constEnd())
        throw ZlError(3265, QStringLiteral("Item not found in this collection."), QStringLiteral("DAO.Fields"));
    return q_->value(*it);
}

void DBObject::openStream()
{
    if (streamDb_.isValid() && streamDb_.isOpen())
        return;
    dropStream();
    const QString name = connectionName_ + QStringLiteral("-stream");
    streamDb_ = QSqlDatabase::cloneDatabase(db_, name);
    if (engine_ == SqlEngine::Sqlite) {
        // Read-only on purpose: a report must not be able to change what it reads.
        const QString uri = mdlDatabase::SqliteUri(dbFile_, mdlDatabase::SqliteMode::ReadOnly);
        streamDb_.setDatabaseName(uri);  // by-path: sqlite: the database file, read-only for a report
        streamDb_.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=%1")
                                        .arg(mdlDatabase::EngineBusyTimeoutMs()));
    }
    if (!streamDb_.open())
        throw mapError(streamDb_.lastError());
    QSqlQuery q(streamDb_);
    if (engine_ == SqlEngine::Sqlite) {
        const QVariant h = streamDb_.driver()->handle();
        if (h.isValid() && qstrcmp(h.typeName(), "sqlite3*") == 0) {
            sqlite3* handle = *static_cast<sqlite3* const*>(h.constData());
            if (handle)
                sqlite3_db_config(handle, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
        }
    } else {
        for (const QString& set : {QStringLiteral("SET standard_conforming_strings = on"),
                                   QStringLiteral("SET default_transaction_read_only = on")}) {
            if (!q.exec(set))
                throw mapError(q.lastError());
            q.finish();
        }
    }
    streamTimeoutMs_ = -1;
}

void DBObject::dropStream()
{
    if (!streamDb_.isValid())
        return;
    const QString name = streamDb_.connectionName();
    streamDb_.close();
    streamDb_ = QSqlDatabase();
    QSqlDatabase::removeDatabase(name);
    streamTimeoutMs_ = -1;
}

qint64 DBObject::ReadForward(const QString& Qry, const std::function<void(const StreamRow&)>& onRow,
                             const QVariantList& params, int Timeout)
{
    Timeout = effectiveTimeout(Timeout);
    int counter = 0;
    // The statement runs inside the repeat frame; the rows are read outside
    // it, as a half-read stream cannot be run again without repeating rows.
    auto q = repeat(kRecordsetPrefix, Qry, counter, [&] {
        OpenDb(1, false);
        checkOpen();
        openStream();
        int statements = 1;
        const QString sql = normalized(Qry, &statements);
        if (engine_ == SqlEngine::Postgres && statements > 1) {
            lastEngineText_ = QStringLiteral("Unable to execute multiple statements at a time");
            throw ZlError(3142, QStringLiteral("Characters found after end of SQL statement."),
                          QStringLiteral("DBEngine"));
        }
        if (engine_ == SqlEngine::Postgres) {
            const int ms = Timeout > 0 ? Timeout * 1000 : 0;
            if (ms != streamTimeoutMs_) {
                QSqlQuery set(streamDb_);
                if (!set.exec(QStringLiteral("SET statement_timeout = %1").arg(ms)))
                    throw mapError(set.lastError());
                streamTimeoutMs_ = ms;
            }
        }
        auto query = std::make_unique<QSqlQuery>(streamDb_);
        // Forward-only is what makes QPSQL fetch row by row.
        query->setForwardOnly(true);
        bool ok;
        if (params.isEmpty()) {
            ok = query->exec(sql);
        } else {
            ok = query->prepare(sql);
            for (int i = 0; ok && i < params.size(); ++i)
                query->bindValue(i, bindable(params[i], engine_));
            ok = ok && query->exec();
        }
        if (!ok) {
            const QSqlError e = query->lastError();
            if (e.type() == QSqlError::ConnectionError)
                dropStream();
            throw mapError(e);
        }
        return query;
    });
    if (!q->isSelect())
        return 0;
    const QSqlRecord rec = q->record();
    QStringList names, declTypes;
    QHash<QString, int> index;
    for (int i = 0; i < rec.count(); ++i) {
        names << rec.fieldName(i);
        if (!index.contains(rec.fieldName(i).toLower()))
            index.insert(rec.fieldName(i).toLower(), i);
    }
    if (engine_ == SqlEngine::Sqlite) {
        const QVariant h = q->result()->handle();
        sqlite3_stmt* stmt = h.isValid() ? *static_cast<sqlite3_stmt* const*>(h.constData()) : nullptr;
        for (int i = 0; i < rec.count(); ++i) {
            const char* d = stmt ? sqlite3_column_decltype(stmt, i) : nullptr;
            // Lower case once: every field of every row compares it.
            declTypes << (d ? QString::fromUtf8(d).toLower() : QString());
        }
    } else {
        for (int i = 0; i < rec.count(); ++i)
            declTypes << QString();
    }
    StreamRow row;
    row.q_ = q.get();
    row.names_ = &names;
    row.declTypes_ = &declTypes;
    row.index_ = &index;
    qint64 count = 0;
    while (q->next()) {
        ++count;
        onRow(row);
    }
    const QSqlError e = q->lastError();
    q->finish();
    if (e.isValid() && e.type() != QSqlError::NoError) {
        spendCounters();
        throw mapError(e);
    }
    return count;
}

void DBObject::Execute(const QString& Qry, int Timeout, const QVariantList& params)
{
    Timeout = effectiveTimeout(Timeout);
    if (blankStatement(Qry))
        return;
    int counter = 0;
    repeat(kExecutePrefix, Qry, counter, [&] {
        OpenDb(1, false);
        run(Qry, params, Timeout, false);
    });
    if (counter > 0)
        logDetail(QStringLiteral("DB execute retry succeeded"));
}

qint32 DBObject::ExecuteRA(const QString& Qry, int Timeout, const QVariantList& params)
{
    Timeout = effectiveTimeout(Timeout);
    if (blankStatement(Qry))
        return 0;
    int counter = 0;
    const qint32 n = repeat(kExecuteRAPrefix, Qry, counter, [&] {
        OpenDb(1, false);
        return qint32(run(Qry, params, Timeout, false).rowsAffected);
    });
    if (counter > 0)
        logDetail(QStringLiteral("DB execute succeeded"));
    return n;
}

std::unique_ptr<RecordSet> DBObject::makeSet(const Result& r, const QString& table)
{
    auto set = std::make_unique<RecordSet>();
    int identityColumn = -1;
    for (int i = 0; i < r.names.size(); ++i) {
        if (!table.isEmpty() && identityColumn < 0 && r.names[i] == QLatin1String(kIdentity))
            identityColumn = i;
        else
            set->names_ << r.names[i];
    }
    set->rows_.reserve(r.rows.size());
    for (const auto& row : r.rows) {
        QList<VbValue> values;
        values.reserve(row.size());
        for (int i = 0; i < row.size(); ++i) {
            if (i == identityColumn)
                set->identity_ << row[i];
            else
                values << toVb(row[i], r.declTypes.value(i));
        }
        set->rows_ << values;
    }
    if (identityColumn >= 0)
        set->table_ = table;
    set->db_ = this;
    registerSet(set.get());
    return set;
}

DBObject::Result DBObject::updateRow(const QString& sql, const QVariantList& params)
{
    int counter = 0;
    Result r = repeat(kExecutePrefix, sql, counter, [&] {
        OpenDb(1, false);
        return run(sql, params, ctx().DB_Timeout, true);
    });
    if (counter > 0)
        logDetail(QStringLiteral("DB execute retry succeeded"));
    return r;
}

qint32 DBObject::ExecuteOnce(const QString& Qry, const QVariantList& params, int Timeout)
{
    OpenDb(1, false);
    return run(Qry, params, effectiveTimeout(Timeout), false).rowsAffected;
}

void DBObject::BulkExecute(const QStringList& QryList, bool FailOnFirstError, int Timeout)
{
    if (QryList.isEmpty())
        return;
    int counter = 0;
    if (ctx().PassThroughMode && engine_ == SqlEngine::Postgres && opened_) {
        // The server takes a batch of statements in one exchange.
        QString batch;
        int n = 1;
        for (int k = 0; k < QryList.size(); ++k) {
            QString s = QryList[k];
            while (!s.isEmpty() && (s.back().unicode() <= 32 || s.back().unicode() >= 128))
                s.chop(1);
            batch += SqlNormalizer::Normalize(s, engine_);
            if (!batch.endsWith(QLatin1Char(';')))
                batch += QLatin1Char(';');
            batch += QStringLiteral("\r\n");
            if (batch.size() > 10000 || k == QryList.size() - 1) {
                counter = 0;
                const int t = Timeout == 1 ? int(std::lround(n * 0.1 + 1)) : Timeout;
                repeat(kBulkPrefix, batch, counter, [&] {
                    OpenDb(1, false);
                    run(batch, {}, t, false, true);
                }, FailOnFirstError);
                n = 0;
                batch.clear();
                QCoreApplication::processEvents();
            }
            ++n;
        }
    } else {
        for (int k = 0; k < QryList.size(); ++k) {
            counter = 0;
            const QString& q = QryList[k];
            if (!blankStatement(q))
                repeat(kBulkPrefix, q, counter, [&] {
                    OpenDb(1, false);
                    run(q, {}, Timeout, false);
                }, FailOnFirstError);
            if ((k + 2) % 50 == 0)
                QCoreApplication::processEvents();
        }
        QCoreApplication::processEvents();
    }
    if (counter > 0)
        logDetail(QStringLiteral("DB execute retry succeeded"));
}

void DBObject::BulkExecute(const NVPList& QryList, bool FailOnFirstError, int Timeout)
{
#ifdef ZL_HAVE_NVPLIST
    QStringList list;
    for (int i = 1; i <= QryList.Count(); ++i)
        list << QryList.GetNameByIndex(i);
    BulkExecute(list, FailOnFirstError, Timeout);
#else
    (void)QryList;
    (void)FailOnFirstError;
    (void)Timeout;
    throw ZlError(3000, QStringLiteral("Statement lists are not available in this build."));
#endif
}

void DBObject::setSynchronous(const char* level)
{
    // The level cannot change inside a transaction, so it is set around one.
    run(QStringLiteral("PRAGMA synchronous=") + QLatin1String(level), {}, -1, false);
}

void DBObject::syncWal()
{
    const QVariant h = db_.driver()->handle();
    sqlite3* handle = h.isValid() && qstrcmp(h.typeName(), "sqlite3*") == 0 ? *static_cast<sqlite3* const*>(h.constData())
                                                                             : nullptr;
    sqlite3_file* log = nullptr;
    if (handle)
        sqlite3_file_control(handle, "main", SQLITE_FCNTL_JOURNAL_POINTER, &log);
    // A closed log holds nothing of this connection's that is not in the file.
    if (!log || !log->pMethods)
        return;
    if (log->pMethods->xSync(log, SQLITE_SYNC_NORMAL) != SQLITE_OK)
        throw ZlError(3040, QStringLiteral("Disk I/O error during write."), QStringLiteral("DBEngine"));
}

void DBObject::BeginHeld(int timeoutSeconds)
{
    OpenDb(1, false);
    run(engine_ == SqlEngine::Sqlite ? QStringLiteral("BEGIN IMMEDIATE") : QStringLiteral("BEGIN"), {}, timeoutSeconds,
        false);
    heldSavedTimeout_ = ctx().DB_Timeout;
    ctx().DB_Timeout = timeoutSeconds;
    inTransaction_ = held_ = true;
}

void DBObject::CommitHeld()
{
    run(QStringLiteral("COMMIT"), {}, ctx().DB_Timeout, false);
    inTransaction_ = held_ = false;
    ctx().DB_Timeout = heldSavedTimeout_;
}

void DBObject::RollbackHeld()
{
    if (!held_)
        return;
    if (db_.isOpen()) {
        // Statements kept prepared would hold the transaction open.
        forgetStatements();
        QSqlQuery q(db_);
        if (!q.exec(QStringLiteral("ROLLBACK")))
            qWarning("ROLLBACK: %s", qPrintable(q.lastError().text()));
    }
    inTransaction_ = held_ = false;
    ctx().DB_Timeout = heldSavedTimeout_;
}

void DBObject::Savepoint(const std::function<void()>& body)
{
    const QString name = QStringLiteral("zl_savepoint_%1").arg(++savepoints_);
    run(QStringLiteral("SAVEPOINT ") + name, {}, -1, false);
    try {
        body();
        run(QStringLiteral("RELEASE SAVEPOINT ") + name, {}, -1, false);
    } catch (...) {
        if (db_.isOpen()) {
            QSqlQuery q(db_);
            q.exec(QStringLiteral("ROLLBACK TO SAVEPOINT ") + name);
            q.exec(QStringLiteral("RELEASE SAVEPOINT ") + name);
        }
        throw;
    }
}

void DBObject::Transaction(const std::function<void()>& body, int Timeout, Commit commit,
                           const std::function<void()>& committed)
{
    transaction(body, Timeout, commit, committed, false);
}

void DBObject::transaction(const std::function<void()>& body, int Timeout, Commit commit,
                           const std::function<void()>& committed, bool failFast)
{
    if (held_) {
        // A writer's own transaction inside the held one: its changes stand
        // or fall with the rest.
        Savepoint(body);
        return;
    }
    Timeout = effectiveTimeout(Timeout);
    int counter = 0;
    bool syncAfter = false;
    repeat(kExecutePrefix, QStringLiteral("BEGIN"), counter, [&] {
        OpenDb(1, false);
        // The commit's sync is taken after the lock is let go (below).
        syncAfter = commit == Commit::Durable && engine_ == SqlEngine::Sqlite && wal_;
        const bool lazySqlite = engine_ == SqlEngine::Sqlite && (commit == Commit::Lazy || syncAfter);
        if (lazySqlite)
            setSynchronous("NORMAL");
        try {
            run(engine_ == SqlEngine::Sqlite ? QStringLiteral("BEGIN IMMEDIATE") : QStringLiteral("BEGIN"), {},
                Timeout, false);
            inTransaction_ = true;
            if (commit == Commit::Lazy && engine_ == SqlEngine::Postgres)
                run(QStringLiteral("SET LOCAL synchronous_commit TO off"), {}, Timeout, false);
            body();
            run(QStringLiteral("COMMIT"), {}, Timeout, false);
            inTransaction_ = false;
            if (committed)
                committed();
        } catch (...) {
            const bool begun = inTransaction_;
            inTransaction_ = false;
            if (begun && db_.isOpen()) {
                QSqlQuery q(db_);
                q.exec(QStringLiteral("ROLLBACK"));
            }
            if (lazySqlite && db_.isOpen()) {
                QSqlQuery q(db_);
                q.exec(QStringLiteral("PRAGMA synchronous=FULL"));
            }
            throw;
        }
        if (lazySqlite)
            setSynchronous("FULL");
    }, failFast);
    if (counter > 0)
        logDetail(QStringLiteral("DB execute retry succeeded"));
    // Outside the repeat frame: the rows are committed, and a failed sync
    // must not write them twice.
    if (syncAfter)
        syncWal();
}

void DBObject::FileTransaction(const std::function<void()>& body, int Timeout)
{
    Timeout = effectiveTimeout(Timeout);
    int counter = 0;
    repeat(kExecutePrefix, QStringLiteral("BEGIN"), counter, [&] {
        OpenDb(1, false);
        run(engine_ == SqlEngine::Sqlite ? QStringLiteral("BEGIN IMMEDIATE") : QStringLiteral("BEGIN"), {}, Timeout,
            false);
    });
    inTransaction_ = true;
    try {
        body();
        run(QStringLiteral("COMMIT"), {}, Timeout, false);
        inTransaction_ = false;
    } catch (...) {
        inTransaction_ = false;
        if (db_.isOpen()) {
            QSqlQuery q(db_);
            q.exec(QStringLiteral("ROLLBACK"));
        }
        throw;
    }
}

bool DBObject::TransactionUntil(const std::function<void()>& body, QDeadlineTimer deadline,
                                const std::function<bool()>& giveUp, const std::function<void()>& committed)
{
    const int errorCount = ctx().ErrorCount, errorStage = ctx().ErrorStage;
    bool reopened = false;
    for (;;) {
        lastEngineText_.clear();
        try {
            // One attempt at a time, so that giveUp is asked after each
            // held one, not after a whole frame of repeats.
            transaction(body, -1, Commit::Durable, committed, true);
            if (reopened)
                logDetail(QStringLiteral("DB execute retry succeeded"));
            return true;
        } catch (const ZlError& e) {
            if (e.number == 3151 && !reopened) {
                // A server restart or a terminated backend leaves the driver
                // "open" on a dead connection: the frame's own answer, a
                // fresh connection, once, and the attempts go on there with
                // the whole body, as the frame runs a transaction again.
                reopened = true;
                ctx().ErrorCount = errorCount;
                ctx().ErrorStage = errorStage;
                logRepeat(kExecutePrefix, e, lastEngineText_, QStringLiteral("BEGIN"));
                dropConnection();
                continue;
            }
            if (e.number != 3260)
                throw;
            // The attempt spent the counters for a halt that does not come:
            // the caller decides what a held database means here.
            ctx().ErrorCount = errorCount;
            ctx().ErrorStage = errorStage;
            if (deadline.hasExpired() || (giveUp && giveUp()))
                return false;
            pauseBeforeRepeat();
            if (deadline.hasExpired() || (giveUp && giveUp()))
                return false;
        }
    }
}

std::unique_ptr<RecordSet> DBObject::OpenOnce(const QString& Qry, const QVariantList& params, Commit commit)
{
    OpenDb(1, false);
    const int timeout = effectiveTimeout(-1);
    if (commit == Commit::Durable)
        return makeSet(run(Qry, params, timeout, true), QString());
    if (engine_ == SqlEngine::Sqlite) {
        // One statement commits on its own; only its sync is left out.
        setSynchronous("NORMAL");
        struct Restore {
            DBObject* self;
            ~Restore()
            {
                if (self->db_.isOpen()) {
                    try {
                        self->setSynchronous("FULL");
                    } catch (const ZlError&) {
                        // Left at NORMAL only if the connection is gone, and
                        // a new one opens at FULL.
                    }
                }
            }
        } restore{this};
        return makeSet(run(Qry, params, timeout, true), QString());
    }
    // Inside a transaction of the caller's the statement takes that
    // transaction's commit, which must keep its own durability.
    if (inTransaction_ || held_)
        return makeSet(run(Qry, params, timeout, true), QString());
    // One statement, one round trip: the statement runs as the CTE of a
    // select that turns the sync off for its own (implicit) transaction,
    // as SET LOCAL would inside BEGIN ... COMMIT at three more round trips
    // a claim. set_config(..., true) lasts until that transaction's commit,
    // which is where the setting is read.
    return makeSet(run(QStringLiteral("WITH \"lazy_statement\" AS (") + Qry +
                           QStringLiteral(") SELECT \"lazy_statement\".* FROM \"lazy_statement\", (SELECT "
                                          "set_config('synchronous_commit', 'off', true)) AS \"lazy_commit\""),
                       params, timeout, true),
                   QString());
}

std::unique_ptr<RecordSet> DBObject::OpenWaitingAtMost(const QString& Qry, const QVariantList& params, Commit commit,
                                                       int waitMs)
{
    OpenDb(1, false);
    lastEngineText_.clear();
    try {
        return openWaitingAtMost(Qry, params, commit, waitMs);
    } catch (const ZlError& e) {
        // Inside a caller's transaction the loss is the transaction's: its
        // own frame opens afresh and runs it whole.
        if (e.number != 3151 || inTransaction_ || held_)
            throw;
        // A server restart or a terminated backend leaves the driver "open"
        // on a dead connection, and every later attempt would fail on it
        // for as long as the program runs: the frame's own answer, a fresh
        // connection, once.
        logRepeat(kRecordsetPrefix, e, lastEngineText_, Qry);
        dropConnection();
        OpenDb(1, false);
        auto rs = openWaitingAtMost(Qry, params, commit, waitMs);
        logDetail(QStringLiteral("DB open recordset retry succeeded"));
        return rs;
    }
}

std::unique_ptr<RecordSet> DBObject::openWaitingAtMost(const QString& Qry, const QVariantList& params, Commit commit,
                                                       int waitMs)
{
    // The session's own wait comes back whatever the statement did; on
    // PostgreSQL a failed statement inside a caller's transaction rolls the
    // setting back with it, and a dropped connection opens with it anyway.
    struct Restore {
        DBObject* self;
        ~Restore()
        {
            if (!self->db_.isOpen())
                return;
            // The statement's own failure is what its warning names.
            const QString engineText = self->lastEngineText_;
            try {
                self->setLockWait(mdlDatabase::EngineBusyTimeoutMs());
            } catch (const ZlError&) {
                // Only a connection that is gone fails here; the next one
                // opens with the session's wait.
            }
            self->lastEngineText_ = engineText;
        }
    } restore{this};
    setLockWait(waitMs);
    return OpenOnce(Qry, params, commit);
}

void DBObject::setLockWait(int ms)
{
    if (engine_ == SqlEngine::Sqlite) {
        setBusyTimeout(ms);
        return;
    }
    // NOWAIT covers only a row's lock: a table lock another session holds
    // (LOCK TABLE, VACUUM FULL, ALTER TABLE) is waited for as lock_timeout
    // says, for the statement as a whole.
    QSqlQuery q(db_);
    if (!q.exec(QStringLiteral("SET lock_timeout = %1").arg(ms > 0 ? ms : 1)))
        throw mapError(q.lastError());
}

// ---------------------------------------------------------------------------
// The schema reader

QStringList DBObject::Tables()
{
    OpenDb(1, false);
    QStringList out;
    auto rs = OpenRecordset(engine_ == SqlEngine::Sqlite
                                ? QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT "
                                                 "LIKE 'sqlite*' ORDER BY name")
                                : QStringLiteral("SELECT table_name AS name FROM information_schema.tables WHERE "
                                                 "table_schema = current_schema() AND table_type = 'BASE TABLE' "
                                                 "ORDER BY table_name"));
    for (; !rs->Eof(); rs->MoveNext())
        out << rs->Fields(QStringLiteral("name")).toText();
    return out;
}

QList<DBObject::ColumnInfo> DBObject::Columns(const QString& table)
{
    OpenDb(1, false);
    QList<ColumnInfo> out;
    const QString t = table.toLower();
    if (engine_ == SqlEngine::Sqlite) {
        auto rs = OpenRecordset(QStringLiteral("SELECT name, type, \"notnull\", dflt_value, pk FROM "
                                               "pragma_table_info(?) ORDER BY cid"),
                                8, true, true, -1, {t});
        // The length limits live in the CHECK clauses of the table's text.
        auto sqlRs = OpenRecordset(QStringLiteral("SELECT sql FROM sqlite_master WHERE type = 'table' AND name = ?"),
                                   8, true, true, -1, {t});
        const QString ddl = sqlRs->Eof() ? QString() : sqlRs->Fields(QStringLiteral("sql")).toText();
        for (; !rs->Eof(); rs->MoveNext()) {
            ColumnInfo c;
            c.name = rs->Fields(QStringLiteral("name")).toText().toLower();
            c.type = rs->Fields(QStringLiteral("type")).toText();
            c.notNull = rs->Fields(QStringLiteral("notnull")).toText() == QLatin1String("1");
            c.primaryKey = rs->Fields(QStringLiteral("pk")).toText() != QLatin1String("0");
            c.defaultValue = rs->Fields(QStringLiteral("dflt_value")).toText();
            const QRegularExpression len(QStringLiteral("length\\(\\s*\"?%1\"?\\s*\\)\\s*<=\\s*(\\d+)")
                                             .arg(QRegularExpression::escape(c.name)),
                                         QRegularExpression::CaseInsensitiveOption);
            const auto m = len.match(ddl);
            if (m.hasMatch())
                c.size = m.captured(1).toInt();
            out << c;
        }
    } else {
        auto rs = OpenRecordset(
            QStringLiteral("SELECT c.column_name AS name, CASE WHEN c.data_type = 'USER-DEFINED' THEN c.udt_name "
                           "ELSE c.data_type END AS type, c.is_nullable AS nullable, c.column_default AS dflt, "
                           "(SELECT pg_get_constraintdef(k.oid) FROM pg_constraint k JOIN pg_class r ON r.oid = "
                           "k.conrelid WHERE r.relname = c.table_name AND k.contype = 'c' AND "
                           "pg_get_constraintdef(k.oid) ILIKE '%length(%' AND pg_get_constraintdef(k.oid) ~ ('\\m' || c.column_name || '\\M') LIMIT 1) AS lencheck, "
                           "EXISTS (SELECT 1 FROM information_schema.table_constraints tc JOIN "
                           "information_schema.key_column_usage ku ON ku.constraint_name = tc.constraint_name AND "
                           "ku.table_schema = tc.table_schema WHERE tc.table_name = c.table_name AND "
                           "tc.constraint_type = 'PRIMARY KEY' AND ku.column_name = c.column_name AND "
                           "tc.table_schema = c.table_schema) AS pk "
                           "FROM information_schema.columns c WHERE c.table_schema = current_schema() AND "
                           "c.table_name = ? ORDER BY c.ordinal_position"),
            8, true, true, -1, {t});
        for (; !rs->Eof(); rs->MoveNext()) {
            ColumnInfo c;
            c.name = rs->Fields(QStringLiteral("name")).toText();
            c.type = rs->Fields(QStringLiteral("type")).toText();
            c.notNull = rs->Fields(QStringLiteral("nullable")).toText() == QLatin1String("NO");
            c.primaryKey = rs->Fields(QStringLiteral("pk")).toCBool().value_or(false);
            c.defaultValue = rs->Fields(QStringLiteral("dflt")).toText();
            static const QRegularExpression len(QStringLiteral("<=\\s*(\\d+)"));
            const auto m = len.match(rs->Fields(QStringLiteral("lencheck")).toText());
            if (m.hasMatch())
                c.size = m.captured(1).toInt();
            out << c;
        }
    }
    return out;
}

QList<DBObject::IndexInfo> DBObject::Indexes(const QString& table)
{
    OpenDb(1, false);
    QList<IndexInfo> out;
    const QStringList tables = table.isEmpty() ? Tables() : QStringList{table.toLower()};
    for (const QString& t : tables) {
        if (engine_ == SqlEngine::Sqlite) {
            auto rs = OpenRecordset(QStringLiteral("SELECT name, \"unique\", origin FROM pragma_index_list(?)"), 8,
                                    true, true, -1, {t});
            for (; !rs->Eof(); rs->MoveNext()) {
                IndexInfo ix;
                ix.name = rs->Fields(QStringLiteral("name")).toText();
                ix.table = t;
                ix.unique = rs->Fields(QStringLiteral("unique")).toText() == QLatin1String("1");
                ix.primary = rs->Fields(QStringLiteral("origin")).toText() == QLatin1String("pk");
                auto cols = OpenRecordset(QStringLiteral("SELECT name FROM pragma_index_info(?) ORDER BY seqno"), 8,
                                          true, true, -1, {ix.name});
                for (; !cols->Eof(); cols->MoveNext())
                    ix.columns << cols->Fields(QStringLiteral("name")).toText();
                out << ix;
            }
        } else {
            auto rs = OpenRecordset(
                QStringLiteral("SELECT i.relname AS name, x.indisunique AS uniq, x.indisprimary AS prim, "
                               "(SELECT string_agg(a.attname, ',' ORDER BY k.n) FROM unnest(x.indkey) WITH "
                               "ORDINALITY AS k(attnum, n) JOIN pg_attribute a ON a.attrelid = x.indrelid AND "
                               "a.attnum = k.attnum) AS cols FROM pg_index x JOIN pg_class i ON i.oid = "
                               "x.indexrelid JOIN pg_class r ON r.oid = x.indrelid JOIN pg_namespace s ON s.oid = "
                               "r.relnamespace WHERE r.relname = ? AND s.nspname = current_schema() ORDER BY "
                               "i.relname"),
                8, true, true, -1, {t});
            for (; !rs->Eof(); rs->MoveNext()) {
                IndexInfo ix;
                ix.name = rs->Fields(QStringLiteral("name")).toText();
                ix.table = t;
                ix.unique = rs->Fields(QStringLiteral("uniq")).toCBool().value_or(false);
                ix.primary = rs->Fields(QStringLiteral("prim")).toCBool().value_or(false);
                ix.columns = rs->Fields(QStringLiteral("cols")).toText().split(QLatin1Char(','), Qt::SkipEmptyParts);
                out << ix;
            }
        }
    }
    return out;
}
