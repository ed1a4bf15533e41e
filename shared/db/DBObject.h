// The one way every program reaches the shared database: one connection, to <DB_Dir>zephlink.mdb
// (SQLite) or to the PostgreSQL server that <DB_Dir>SqlServerConnectionString.txt names; every
// statement through the Jet-form normaliser, outside values as bound parameters. A failing step is
// repeated after a random pause with the engine's texts logged; when the repeats are spent the
// engine's DAO-numbered error is raised with ErrorCount and ErrorStage at 100, so the caller's
// handler halts. One object per thread. An old engine's (Jet or ACE) file is never touched: 3170.
#pragma once

#include "shared/db/ConnectionFile.h"
#include "shared/db/SqlNormalizer.h"
#include "shared/log/ZlError.h"
#include "shared/text/VbValue.h"

#include <QObject>
#include <QSqlDatabase>
#include <QSqlError>
#include <QStringList>
#include <QVariant>

#include <QDeadlineTimer>
#include <QHash>

#include <functional>
#include <memory>
#include <optional>

class RecordSet;
class NVPList;

class QSqlQuery;

// One row of a streamed query (DBObject::ReadForward), valid only while the
// callback runs: fields by name without regard to case or by index, with the
// record set's value kinds. An unknown field gives 3265.
class StreamRow {
public:
    int FieldCount() const { return names_->size(); }
    QString FieldName(int index) const { return names_->value(index); }
    VbValue Fields(const QString& name) const;
    VbValue Fields(int index) const;
    // The engine's value as it came, unconverted (a date column selected as
    // text stays text: no local-time reading).
    QVariant Value(int index) const;
    QVariant Value(const QString& name) const;
    // The index of a field by name (without regard to case), -1 when none:
    // looked up once, read by index for every row.
    int IndexOf(const QString& name) const { return index_->value(name.toLower(), -1); }

private:
    friend class DBObject;
    QSqlQuery* q_ = nullptr;
    const QStringList* names_ = nullptr;
    const QStringList* declTypes_ = nullptr;
    const QHash<QString, int>* index_ = nullptr;
};

class DBObject : public QObject {
    Q_OBJECT
public:
    explicit DBObject(QObject* parent = nullptr);
    ~DBObject() override;

    // The engine connection (invalid while closed), for engine operations of
    // the caller's own; they are not repeated.
    QSqlDatabase GetDb() const { return db_; }
    SqlEngine Engine() const { return engine_; }

    // The schema reader: what the creation, the rebuild and the upgrades need
    // to know of the tables of the open database.
    struct ColumnInfo {
        QString name;        // lower case, as the schema spells it
        QString type;        // the engine's declared type
        int size = -1;       // the declared length limit of a text, -1 none
        bool notNull = false;
        bool primaryKey = false;
        QString defaultValue;  // the declared default expression, empty none
    };
    struct IndexInfo {
        QString name;
        QString table;
        QStringList columns;
        bool unique = false;
        bool primary = false;
    };
    QStringList Tables();
    QList<ColumnInfo> Columns(const QString& table);
    QList<IndexInfo> Indexes(const QString& table = QString());

    bool OpenCheck(const QString&) { return false; }
    bool IsOpen() const { return opened_; }
    // True whenever it returns; every failure is raised.
    bool OpenDb(int Retries, bool ForcePassThrough);
    void CloseDb();
    bool RsIsOpen(const RecordSet* rs) const;

    // rsType 1 table, 2 dynaset (updatable over one table when not read-only),
    // 4 snapshot, 8 forward-only; Timeout -1 = DB_Timeout.
    std::unique_ptr<RecordSet> OpenRecordset(const QString& Qry, int rsType = 8, bool ReadOnly = true,
                                             bool ForwardOnly = true, int Timeout = -1,
                                             const QVariantList& params = {});
    void Execute(const QString& Qry, int Timeout = -1, const QVariantList& params = {});
    // Reads a query's rows once, forward-only, on a second, read-only
    // connection of this object, handing each row to onRow and dropping it:
    // memory does not grow with the rows (a record set keeps them all).
    // onRow may run statements on this object; the stream has its own
    // connection. A failure before the first row repeats as OpenRecordset
    // does; one after it raises at once with the counters spent, since rows
    // already handed on cannot be taken back. The count of rows read.
    qint64 ReadForward(const QString& Qry, const std::function<void(const StreamRow&)>& onRow,
                       const QVariantList& params = {}, int Timeout = -1);
    // Rows the last statement of this object changed (the query's
    // RecordsAffected).
    qint32 RecordsAffected() const { return recordsAffected_; }
    qint32 ExecuteRA(const QString& Qry, int Timeout = -1, const QVariantList& params = {});
    // The statements in order; on PostgreSQL in pass-through mode in batches
    // of about 10000 characters. Timeout 1 scales with the batch.
    void BulkExecute(const QStringList& QryList, bool FailOnFirstError, int Timeout);
    void BulkExecute(const NVPList& QryList, bool FailOnFirstError, int Timeout);
    // Neither engine keeps a file password: 3251.
    void UpdateDbPassword(const QString& DbPassword);

    // Whether a commit must be on the disk when it returns. Lazy commits are
    // for writes a crash may lose without harm (a claim the stale-claim
    // release would give back anyway): SQLite in WAL mode then writes the
    // frames without a sync (the next durable commit's sync covers them),
    // PostgreSQL commits with synchronous_commit off. A durable
    // transaction on SQLite in WAL mode syncs the log after its commit has
    // let the write lock go: writers no longer wait on each other's syncs,
    // and one sync carries every commit written before it.
    enum class Commit { Durable, Lazy };

    // Runs body as one transaction (SQLite BEGIN IMMEDIATE) in the repeat
    // frame: a failure rolls back and the whole body runs again. Statements
    // inside do not repeat on their own. committed runs the moment the
    // commit has succeeded, before anything lets events run (a log line
    // does), so that a caller that keeps what it writes elsewhere knows
    // which side holds it whatever an event handler then does.
    void Transaction(const std::function<void()>& body, int Timeout = -1, Commit commit = Commit::Durable,
                     const std::function<void()>& committed = {});
    // One file's rows as one transaction: BEGIN (SQLite BEGIN IMMEDIATE)
    // repeats in the frame while the database is held, then body runs once,
    // as it reads a file that cannot be read twice; a failure inside rolls
    // the whole file back and is raised as it is, for the caller to report.
    void FileTransaction(const std::function<void()>& body, int Timeout = -1);
    // Transaction, run again while the database is held by another writer
    // (3260) until deadline: true when committed, false when the deadline
    // passed first or giveUp said so after a held attempt (ErrorCount and
    // ErrorStage as they were). Other failures raise as Transaction's do;
    // committed as Transaction's.
    bool TransactionUntil(const std::function<void()>& body, QDeadlineTimer deadline,
                          const std::function<bool()>& giveUp = {}, const std::function<void()>& committed = {});

    // One transaction held across many calls (the upgrade's, around every
    // change of every step): statements inside are tried once and run with
    // the given time-out by default; a Transaction() inside becomes a
    // savepoint. Rollback undoes all of it; without a transaction it does
    // nothing.
    void BeginHeld(int timeoutSeconds);
    void CommitHeld();
    void RollbackHeld();
    bool Held() const { return held_; }
    // body under a savepoint of the transaction in hand: a failure rolls
    // back to it (the transaction goes on) and is raised.
    void Savepoint(const std::function<void()>& body);

    // One attempt, outside the repeat frame: rows affected, or the mapped
    // error raised as it is (counters untouched). Opens first.
    qint32 ExecuteOnce(const QString& Qry, const QVariantList& params = {}, int Timeout = -1);
    // One attempt of a statement that returns rows (an UPDATE ... RETURNING),
    // committed as commit says; errors raised as ExecuteOnce's.
    std::unique_ptr<RecordSet> OpenOnce(const QString& Qry, const QVariantList& params, Commit commit);
    // OpenOnce with the engine's wait for another writer's lock cut to
    // waitMs for this statement (SQLite's busy wait for the file,
    // PostgreSQL's lock_timeout for a row or a table): a lock held past it
    // fails the statement (3260) instead of waiting out the session's wait.
    // A connection the server dropped is opened afresh and the statement
    // tried once more on it, as the repeat frame does for every statement;
    // nothing else is repeated.
    std::unique_ptr<RecordSet> OpenWaitingAtMost(const QString& Qry, const QVariantList& params, Commit commit,
                                                 int waitMs);

    // A server password typed for this run (the administration program's
    // password prompt): every later opening uses it in place of the
    // connection text's own, which may be the very one the server refused.
    // Kept in memory only; the connection file is never rewritten.
    void SetRunPassword(const QString& password) { runPassword_ = password; }
    const std::optional<QString>& RunPassword() const { return runPassword_; }

    // The compaction's own connection takes no shared lock on zephlink.ldb.
    void SetUseLockFile(bool use) { useLockFile_ = use; }
    // The database file of a SQLite object; empty on PostgreSQL.
    QString DbFile() const { return dbFile_; }

    // The DAO number and text of an engine error.
    static ZlError EngineError(const QSqlError& error, SqlEngine engine, const QString& source = QString());

private:
    friend class RecordSet;
    struct Result {
        QStringList names;
        QList<QList<QVariant>> rows;
        QStringList declTypes;
        int rowsAffected = 0;
    };
    Result run(const QString& Qry, const QVariantList& params, int timeoutSeconds, bool wantRows,
               bool allowSeveral = false);
    // Transaction's body; failFast: one attempt, no repeat.
    void transaction(const std::function<void()>& body, int Timeout, Commit commit,
                     const std::function<void()>& committed, bool failFast);
    template <class Step>
    auto repeat(const char* prefix, const QString& qryForLog, int& counter, Step&& step, bool failFast = false)
        -> decltype(step());
    // The SQLite file as the look found it (ConnectionFile::SqliteFile).
    void openSqlite(const ConnectionFile::SqliteLook& file);
    void openPostgres();
    void openStream();
    void dropStream();
    void dropConnection();
    void setStatementTimeout(int seconds);
    // The engine's wait for another writer's lock, in ms (SQLite's busy
    // time-out, PostgreSQL's lock_timeout).
    void setLockWait(int ms);
    std::unique_ptr<RecordSet> openWaitingAtMost(const QString& Qry, const QVariantList& params, Commit commit,
                                                 int waitMs);
    // SQLite's busy wait of this connection, in milliseconds.
    void setBusyTimeout(int ms);
    void checkOpen() const;
    ZlError mapError(const QSqlError& error);
    Result updateRow(const QString& sql, const QVariantList& params);
    std::unique_ptr<RecordSet> makeSet(const Result& r, const QString& table);
    // The normaliser's output and the statement count, worked out once per
    // statement text.
    const QString& normalized(const QString& Qry, int* statements = nullptr);
    // The prepared statement of a text, prepared once per connection.
    QSqlQuery* preparedQuery(const QString& sql, bool& fresh);
    void forgetStatements();
    void setSynchronous(const char* level);
    // The write-ahead log on the disk (3040 when the sync fails).
    void syncWal();
    void registerSet(RecordSet* rs) { sets_.append(rs); }
    void unregisterSet(RecordSet* rs) { sets_.removeAll(rs); }

    QSqlDatabase db_;
    QString connectionName_;
    QSqlDatabase streamDb_;  // ReadForward's read-only connection, opened on first use
    int streamTimeoutMs_ = -1;
    QString ConnectString;
    std::optional<QString> runPassword_;
    QString dbFile_;
    SqlEngine engine_ = SqlEngine::Sqlite;
    bool wal_ = false;  // SQLite in WAL mode
    bool opened_ = false;
    bool inTransaction_ = false;
    bool held_ = false;
    int heldSavedTimeout_ = 0;
    int savepoints_ = 0;
    bool useLockFile_ = true;
    int lockFd_ = -1;
    int statementTimeoutMs_ = -1;
    qint32 recordsAffected_ = 0;
    QString lastEngineText_;  // the "DAO: " line of the failure in hand
    QList<RecordSet*> sets_;
    struct Normalized {
        QString sql;
        int statements = 1;
    };
    QHash<QString, Normalized> normalized_;
    QHash<QString, std::shared_ptr<QSqlQuery>> prepared_;
};
