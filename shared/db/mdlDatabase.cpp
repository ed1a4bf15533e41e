#include "shared/db/mdlDatabase.h"

#include "shared/db/DBObject.h"
#include "shared/process/ProcessContext.h"
#include "shared/db/RecordSet.h"
#include "shared/files/OwnFolder.h"
#include "shared/log/ZlError.h"
#include "shared/log/mdlZLErrorLogging.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStringList>

#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace mdlDatabase {

QDateTime NowCorrected()
{
    QDateTime now = QDateTime::currentDateTime();
    const qint64 offsetMs = std::llround(ctx().ServerTimeOffset * 86400000.0);
    now = now.addMSecs(offsetMs);
    // Stored times are whole seconds (text order must be time order).
    return now.addMSecs(-now.time().msec());
}

namespace {

ZlError invalidNull() { return ZlError(94, QStringLiteral("Invalid use of Null"), QStringLiteral("mdlDatabase")); }
ZlError typeMismatch() { return ZlError(13, QStringLiteral("Type mismatch"), QStringLiteral("mdlDatabase")); }

QDateTime dateOf(const VbValue& value)
{
    if (value.type() == VbValue::vbDate || value.type() == VbValue::vbString) {
        const auto d = value.toCDate();
        if (d && d->isValid())
            return *d;
    }
    return NowCorrected();
}

QString textOf(const VbValue& value)
{
    if (value.isNull())
        throw invalidNull();
    if (value.type() != VbValue::vbString && value.type() != VbValue::vbEmpty)
        throw typeMismatch();
    return value.toText();
}

int g_lockDelayMs = 10;
int g_lockRetry = 50;

}  // namespace

QString JetDateLiteral(const VbValue& value)
{
    return QLatin1Char('\'') + dateOf(value).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + QLatin1Char('\'');
}

QString SqlIsoDate(const VbValue& value) { return JetDateLiteral(value); }

QString SqlDate(const VbValue& value)
{
    VbValue v = value;
    if (v.type() == VbValue::vbDate && v.toCDate() && *v.toCDate() == QDateTime(QDate(1899, 12, 30), QTime(0, 0)))
        v = VbValue(NowCorrected());
    return QLatin1Char(' ') + JetDateLiteral(v) + QLatin1Char(' ');
}

QString SqlTrue() { return QStringLiteral(" TRUE "); }
QString SqlFalse() { return QStringLiteral(" FALSE "); }
QString SqlNow() { return QLatin1Char(' ') + JetDateLiteral(VbValue(NowCorrected())) + QLatin1Char(' '); }
QString SqlNowList() { return QLatin1Char(' ') + JetDateLiteral(VbValue(NowCorrected())) + QStringLiteral(", "); }
QString SqlTrueList() { return QStringLiteral(" TRUE, "); }
QString SqlEmptyText() { return QStringLiteral(" '' "); }
QString SqlZero() { return QStringLiteral(" 0 "); }
QString SqlLower() { return QStringLiteral(" LOWER"); }

QString SqlNumber(const VbValue& value)
{
    switch (value.type()) {
    case VbValue::vbNull:
        throw invalidNull();
    case VbValue::vbBoolean:
        return value.toCBool().value_or(false) ? SqlTrue() : SqlFalse();
    case VbValue::vbEmpty:
        return SqlZero();
    case VbValue::vbInteger:
    case VbValue::vbLong:
    case VbValue::vbByte:
        return QLatin1Char(' ') + QString::number(value.toCLng().value_or(0)) + QLatin1Char(' ');
    case VbValue::vbString: {
        // Only a plain number may reach the statement unquoted.
        static const QRegularExpression plain(QStringLiteral("^\\s*-?\\d+(\\.\\d+)?([eE][-+]?\\d+)?\\s*$"));
        if (!plain.match(value.toText()).hasMatch())
            throw typeMismatch();
        return QLatin1Char(' ') + value.toText().trimmed() + QLatin1Char(' ');
    }
    case VbValue::vbDate:
        throw typeMismatch();
    default: {
        const auto d = value.toCDbl();
        if (!d || !std::isfinite(*d))
            throw typeMismatch();
        return QLatin1Char(' ') + QString::number(*d, 'g', 15) + QLatin1Char(' ');
    }
    }
}

QString SqlText(const QString& text)
{
    QString s = text;
    s.remove(QChar(0));
    s.replace(QLatin1Char('\''), QLatin1String("''"));
    return QStringLiteral(" '") + s + QStringLiteral("' ");
}

QString SqlText(const VbValue& value) { return SqlText(textOf(value)); }

QString SqlLike(const QString& text)
{
    QString out;
    for (QChar c : text) {
        if (c == QChar(0))
            continue;
        if (c == QLatin1Char('*'))
            out += QLatin1Char('%');
        else if (c == QLatin1Char('?'))
            out += QLatin1Char('_');
        else if (c == QLatin1Char('%') || c == QLatin1Char('_') || c == QLatin1Char('\\'))
            out += QLatin1Char('\\') + c;
        else if (c == QLatin1Char('\''))
            out += QLatin1String("''");
        else
            out += c;
    }
    return QStringLiteral(" '") + out + QStringLiteral("' ESCAPE '\\' ");
}

QString SqlLike(const VbValue& value) { return SqlLike(textOf(value)); }

QString NzText(const VbValue& value) { return value.isNull() ? QString() : value.toText(); }

QVariant BindValue(const VbValue& value)
{
    switch (value.type()) {
    case VbValue::vbEmpty:
    case VbValue::vbNull:
        return QVariant();
    case VbValue::vbBoolean:
        return value.toCBool().value_or(false);
    case VbValue::vbDate:
        return value.toCDate().value_or(QDateTime()).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    case VbValue::vbInteger:
    case VbValue::vbLong:
    case VbValue::vbByte:
        return value.toCLng().value_or(0);
    case VbValue::vbString:
        return value.toText();
    default:
        return value.toCDbl().value_or(0.0);
    }
}

// ---- Engine options and clock ---------------------------------------------------

void SetEngineOptions(int delayMs, int retry)
{
    g_lockDelayMs = delayMs > 0 ? delayMs : 10;
    g_lockRetry = retry >= 0 ? retry : 0;
    ctx().EngineLockRetry = g_lockRetry;
}

int EngineBusyTimeoutMs()
{
    const int ms = g_lockDelayMs * g_lockRetry;
    return ms > 0 ? ms : g_lockDelayMs;
}

QString SqliteUri(const QString& file, SqliteMode mode)
{
    // Only unreserved characters and "/" stand as they are. An absolute path
    // takes an empty authority ("file:///..."): a path that began "//" would
    // otherwise be read as a host.
    const QByteArray path = QFile::encodeName(file).toPercentEncoding("/");
    const QString prefix = path.startsWith('/') ? QStringLiteral("file://") : QStringLiteral("file:");
    return prefix + QString::fromLatin1(path) +
           (mode == SqliteMode::ReadOnly ? QStringLiteral("?mode=ro") : QStringLiteral("?mode=rw"));
}

void TakeStartOffset(DBObject& db)
{
    if (db.Engine() != SqlEngine::Postgres) {
        ctx().ServerTimeOffset = 0;
        return;
    }
    auto rs = db.OpenRecordset(QStringLiteral("SELECT GetDate() AS server_time"), 8, true, true, -1);
    if (rs->Eof())
        return;
    const auto server = rs->Fields(QStringLiteral("server_time")).toCDate();
    if (server)
        ctx().ServerTimeOffset = double(QDateTime::currentDateTime().msecsTo(*server)) / 86400000.0;
}

// ---- Transaction numbers ----------------------------------------------------------

qint32 Get_Unique2(DBObject& db, DBObject::Commit commit)
{
    try {
        // One statement read-increments-writes the row under the engine's own
        // row lock; a negative number restarts the count as a wrap does. The
        // wrap is bound so that the connection keeps the statement prepared
        // (it prepares anew any text without values), as every input draws
        // once a message.
        // The attempt is one statement that does not wait out the lock: a
        // row (PostgreSQL) another program holds fails it at once, a table
        // (PostgreSQL: LOCK TABLE, VACUUM FULL, ALTER TABLE) or the database
        // (SQLite) held past a tenth of a second (the busy time-out when
        // shorter) too, and the next attempt follows, so the 101 attempts
        // end within about ten seconds. A connection the server dropped is
        // opened afresh by the first attempt that meets it, as any
        // statement's repeats would, not failed 101 times. Waiting here, through the
        // repeats and the whole busy time-out, made a held database cost a
        // quarter of an hour a number, and a stop asked for meanwhile never
        // came to its end. On SQLite every writer's commit (its sync under
        // load among them) holds the whole database for a moment: the short
        // wait lets programs drawing at the same time pass each other
        // instead of falling back to random numbers.
        db.OpenDb(1, false);
        const QString sql =
            db.Engine() == SqlEngine::Postgres
                ? QStringLiteral("UPDATE \"counters\" SET \"unique_id\" = CASE WHEN \"unique_id\" >= ? OR "
                                 "\"unique_id\" < 0 THEN 1 ELSE \"unique_id\" + 1 END FROM (SELECT 1 FROM "
                                 "\"counters\" FOR UPDATE NOWAIT) AS \"held\" RETURNING \"unique_id\"")
                : QStringLiteral("UPDATE \"counters\" SET \"unique_id\" = CASE WHEN \"unique_id\" >= ? OR "
                                 "\"unique_id\" < 0 THEN 1 ELSE \"unique_id\" + 1 END RETURNING \"unique_id\"");
        const QVariantList wrap{qint32(2000000000)};
        auto rs = db.OpenWaitingAtMost(sql, wrap, commit, std::min(100, EngineBusyTimeoutMs()));
        if (rs->Eof())
            throw ZlError(3021, QStringLiteral("No current record."), QStringLiteral("DAO.Recordset"));
        const auto n = rs->Fields(QStringLiteral("unique_id")).toCLng();
        if (!n)
            throw ZlError(3464, QStringLiteral("Data type mismatch in criteria expression."),
                          QStringLiteral("DAO.Recordset"));
        return *n;
    } catch (const ZlError& e) {
        mdlZLErrorLogging::LogEvent(QStringLiteral("detail"), QStringLiteral("monitor/disk"), QStringLiteral("general"),
                                    QStringLiteral("Get_Unique2 warning: ") + QString::number(e.number) +
                                        QLatin1Char(' ') + e.description);
        return -1;
    }
}

qint32 GetUniqueId(DBObject& db, DBObject::Commit commit)
{
    qint32 n = Get_Unique2(db, commit);
    for (int tries = 0; n == -1 && tries < 100; ++tries) {
        if (tries > 0)
            QCoreApplication::processEvents();
        n = Get_Unique2(db, commit);
    }
    if (n == -1)
        n = qint32(QRandomGenerator::global()->generateDouble() * 1000000000.0) + 1000000000;
    return n;
}

// ---- The claim ---------------------------------------------------------------

bool ClaimMessage(DBObject& db, qint32 messageId, int dialer)
{
    try {
        return db.ExecuteOnce(QStringLiteral("UPDATE \"messages\" SET \"lock\" = TRUE, \"dialer\" = ? WHERE "
                                             "\"message_id\" = ? AND \"lock\" = FALSE AND \"dialer\" = 0"),
                              {dialer, messageId}) == 1;
    } catch (const ZlError& e) {
        // Another connector holding the row or the file is a race lost.
        if (e.number == 3260)
            return false;
        throw;
    }
}

namespace {

// The candidate's own conditions; the claim's update tests them again.
QString dueCondition(const DueRows& due)
{
    return QStringLiteral("\"carrier\" = ? AND \"dialer\" = 0 AND \"sent\" = FALSE AND \"scheduled\" = TRUE AND "
                          "\"lock\" = FALSE AND \"last_try\" <=") +
           due.dueCutoff;
}

QString dueCandidate(const DueRows& due)
{
    return QStringLiteral("SELECT \"message_id\" FROM \"messages\" WHERE ") + dueCondition(due) +
           QStringLiteral("ORDER BY \"priority\" ASC, \"message_id\" ASC LIMIT 1");
}

qint32 firstId(RecordSet& rs) { return rs.Eof() ? -1 : rs.Fields(0).toCLng().value_or(-1); }

}  // namespace

const QString& ClaimedColumnList()
{
    static const QString list = [] {
        QStringList quoted;
        for (const char* name : ClaimedColumns)
            quoted << QLatin1Char('"') + QLatin1String(name) + QLatin1Char('"');
        return quoted.join(QStringLiteral(", "));
    }();
    return list;
}

qint32 NextDueMessage(DBObject& db, const DueRows& due)
{
    auto rs = db.OpenRecordset(dueCandidate(due), 8, true, true, -1, {due.carrier});
    return firstId(*rs);
}

bool ClaimDueMessage(DBObject& db, qint32 messageId, const DueRows& due, int dialer)
{
    try {
        return db.ExecuteOnce(QStringLiteral("UPDATE \"messages\" SET \"lock\" = TRUE, \"dialer\" = ? WHERE "
                                             "\"message_id\" = ? AND ") +
                                  dueCondition(due),
                              {dialer, messageId, due.carrier}) == 1;
    } catch (const ZlError& e) {
        // Another connector holding the row or the file is a race lost.
        if (e.number == 3260)
            return false;
        throw;
    }
}

qint32 ClaimNextDue(DBObject& db, const DueRows& due, int dialer, std::unique_ptr<RecordSet>* row)
{
    // Candidate and claim are one statement: SQLite runs it under its one
    // write lock, so claimers never pick the same first row and retry; on
    // PostgreSQL the candidate is locked FOR UPDATE SKIP LOCKED, so a row
    // another claimer is taking is passed over for the next one. The update
    // tests the row's due state again either way, and returns the columns
    // the run reads, so no confirmation read follows. The claim need not reach the disk: one
    // lost in a crash only re-offers a row its dead connector never finished.
    const bool pg = db.Engine() == SqlEngine::Postgres;
    const QString sql = QStringLiteral("UPDATE \"messages\" SET \"lock\" = TRUE, \"dialer\" = ? WHERE \"message_id\" = (") +
                        dueCandidate(due) + (pg ? QStringLiteral(" FOR UPDATE SKIP LOCKED") : QString()) +
                        QStringLiteral(") AND ") + dueCondition(due) + QStringLiteral(" RETURNING ") +
                        ClaimedColumnList();
    std::unique_ptr<RecordSet> rs;
    try {
        rs = db.OpenOnce(sql, {dialer, due.carrier, due.carrier}, DBObject::Commit::Lazy);
    } catch (const ZlError& e) {
        // Another connector holding the row or the file is a race lost.
        if (e.number == 3260)
            return 0;
        throw;
    }
    const qint32 id = firstId(*rs);
    if (id > 0) {
        if (row)
            *row = std::move(rs);
        return id;
    }
    // Nothing won on SQLite is nothing due. On PostgreSQL a due row that
    // another session holds is a race lost; only an empty queue ends it.
    if (!pg)
        return -1;
    return NextDueMessage(db, due) > 0 ? 0 : -1;
}

qint32 ClaimNextMessage(DBObject& db, const DueRows& due, int dialer, std::unique_ptr<RecordSet>* row)
{
    // A monotonic clock: the seconds since midnight would never end a claim
    // that starts before midnight.
    QElapsedTimer started;
    started.start();
    while (started.elapsed() < 5000) {
        const qint32 id = ClaimNextDue(db, due, dialer, row);
        if (id != 0)
            return id;
        if (QCoreApplication::instance())
            QCoreApplication::processEvents();
    }
    return -1;
}

// ---- Objects and record sets ------------------------------------------------------

void CloseDbObject(std::unique_ptr<DBObject>& db)
{
    if (!db)
        return;
    db->CloseDb();
    db.reset();
}

void CloseRecordset(DBObject* db, std::unique_ptr<RecordSet>& rs)
{
    if (!rs)
        return;
    if (db && db->RsIsOpen(rs.get())) {
        if (rs->EditMode() != 0)
            rs->CancelUpdate();
        rs->Close();
    }
    rs.reset();
}

int OpenEngineLock(bool create)
{
    const QString lockName = QStringLiteral("zephlink.ldb");
    // A flock needs no write access: the file is owner and group only, and
    // a group member's program can still hold it, so the folder is judged
    // as one nobody but its owner may write, whoever that is.
    const OwnFolder folder(ctx().DB_Dir, OwnFolder::Rule::Trusted);
    QString refusal;
    int fd = -1;
    if (folder.IsOpen()) {
        fd = OwnFolder::OpenLockFileAt(folder.Fd(), lockName, create, &refusal, folder.Path());
    } else if (folder.Refused()) {
        refusal = folder.RefusalLine();
        errno = EPERM;
    } else {
        errno = folder.Missing() ? ENOENT : EIO;
    }
    if (fd >= 0 || !create)
        return fd;
    if (!refusal.isEmpty())
        throw ZlError(70, refusal, QStringLiteral("DBEngine"));
    throw ZlError::fromErrno(errno, ctx().DB_Dir + lockName);
}

bool LockFileGone()
{
    const int fd = OpenEngineLock(false);
    if (fd < 0)
        return errno == ENOENT;
    const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    return free;
}

}  // namespace mdlDatabase
