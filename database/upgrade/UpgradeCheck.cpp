/*
 * Measures what a database holds, so that a measure from before a conversion step can be compared
 * with one from after it. Take() lists every table's columns, leaves out what the step declares as
 * its own, then reuses an earlier figure, counts the rows or hashes them as well. The hashes come
 * from SQLite's C interface, from a query PostgreSQL sums itself, or from a plain Qt read where
 * neither serves. Difference() needs two checks taken with the same StepChanges: a table summed in
 * one and only counted in the other would look changed.
 */
#include "database/upgrade/UpgradeCheck.h"

#include "shared/db/DBObject.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlDriver>
#include <QSqlQuery>
#include <QMap>
#include <QSqlError>
#include <QSqlRecord>

#include <sqlite3.h>

#include <algorithm>

namespace mdlZLAdmin {

namespace {

// Names such as user and group are SQL keywords and must be quoted; bare, user would give the
// session's user on PostgreSQL instead of the column.
QString quoted(const QString& name) { return QLatin1Char('"') + name + QLatin1Char('"'); }

// Every table's column names in one read (the schema reader's per-table
// look-up is slow on the server).
QMap<QString, QStringList> columnsByTable(DBObject& db)
{
    QSqlQuery q(db.GetDb());
    q.setForwardOnly(true);
    const bool ok =
        q.exec(db.Engine() == SqlEngine::Postgres
                   ? QStringLiteral("SELECT table_name, column_name FROM information_schema.columns WHERE "
                                    "table_schema = current_schema()")
                   : QStringLiteral("SELECT m.name, p.name FROM sqlite_master m, pragma_table_info(m.name) p WHERE "
                                    "m.type = 'table' AND m.name NOT LIKE 'sqlite%'"));
    if (!ok)
        throw DBObject::EngineError(q.lastError(), db.Engine());
    QMap<QString, QStringList> out;
    while (q.next())
        out[q.value(0).toString().toLower()] << q.value(1).toString().toLower();
    return out;
}

// SQLite's own rows, read as the bytes it keeps: the per-value conversions
// of the Qt layer would cost more than the reading. Null when the handle is
// not SQLite's.
sqlite3* sqliteHandle(DBObject& db)
{
    if (db.Engine() != SqlEngine::Sqlite)
        return nullptr;
    const QVariant h = db.GetDb().driver()->handle();
    // The QVariant holds the pointer itself, so constData() points to an sqlite3* and is read
    // through once, after the type name has shown that this is what it holds. The connection keeps
    // ownership of the handle.
    if (!h.isValid() || qstrcmp(h.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3* const*>(h.constData());
}

// The rows' count and hash sum through SQLite's own statement; false when
// the statement cannot be made (the caller reads through Qt then).
bool sqliteSum(sqlite3* handle, const QString& sql, int columns, qint64& rows, quint64& sum, QElapsedTimer& paint)
{
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(handle, sql.toUtf8().constData(), -1, &stmt, nullptr) != SQLITE_OK)
        return false;
    QByteArray row;
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        row.clear();
        for (int i = 0; i < columns; ++i) {
            const int type = sqlite3_column_type(stmt, i);
            if (type == SQLITE_NULL) {
                // A NULL adds a zero byte and an empty text adds nothing, so the two hash
                // differently: the row ('a', NULL, '') becomes a, 0x1f, 0x00, 0x1f, 0x1f. The
                // separator keeps ('ab', 'c') apart from ('a', 'bc').
                row += '\0';
            } else {
                // The text is asked for before its length: this call turns a number into UTF-8
                // text, and the byte count is then that text's.
                const char* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
                row.append(text, sqlite3_column_bytes(stmt, i));
            }
            row += '\x1f';
        }
        ++rows;
        // Unsigned addition wraps and gives the same result in any row order, while a duplicated
        // row still counts twice. The seed is fixed so that two checks can be compared.
        sum += static_cast<quint64>(qHashBits(row.constData(), size_t(row.size()), 0x5a17));
        if (paint.elapsed() >= 50) {
            QCoreApplication::processEvents();
            paint.restart();
        }
    }
    // Finalized before the result is looked at, so a failed read leaves no statement open;
    // sqlite3_errmsg() still gives the step's error afterwards.
    sqlite3_finalize(stmt);
    if (rc != SQLITE_DONE)
        throw ZlError(3000, QString::fromUtf8(sqlite3_errmsg(handle)), QStringLiteral("RowCheck"));
    return true;
}

}  // namespace

RowCheck RowCheck::Take(DBObject& db, const StepChanges& changes, const RowCheck* unchangedSince)
{
    RowCheck check;
    QElapsedTimer paint;
    paint.start();
    const QMap<QString, QStringList> all = columnsByTable(db);
    for (auto it = all.cbegin(); it != all.cend(); ++it) {
        const QString& table = it.key();
        // Tables the step declares as its own enter neither check, so Difference() does not see
        // them made, filled or dropped.
        if (changes.tables.contains(table, Qt::CaseInsensitive))
            continue;
        TableSum ts;
        for (const QString& c : it.value())
            if (!changes.columns.contains(table + QLatin1Char('.') + c, Qt::CaseInsensitive))
                ts.columns << c;
        // Sorted because a widening drops the column and renames its replacement, which stands
        // last in the table; sorted, the same columns give the same list and the same row hashes.
        std::sort(ts.columns.begin(), ts.columns.end());
        QSqlQuery q(db.GetDb());
        q.setForwardOnly(true);
        bool mentioned = false;
        for (const QString& c : changes.columns)
            mentioned = mentioned || c.startsWith(table + QLatin1Char('.'), Qt::CaseInsensitive);
        // Nothing written since the earlier check: its count stands, and its
        // sum where it was taken over the same columns.
        const TableSum* earlier = unchangedSince ? unchangedSince->find(table) : nullptr;
        // A count can be reused whatever columns the earlier check covered; a sum only if one was
        // taken over exactly these columns, since other columns give another sum for the same
        // rows.
        if (earlier && (!mentioned || (earlier->summed && earlier->columns == ts.columns))) {
            ts.rows = earlier->rows;
            if (mentioned) {
                ts.sum = earlier->sum;
                ts.summed = true;
            }
            check.tables_.insert(table.toLower(), ts);
            continue;
        }
        ts.summed = mentioned;
        if (!mentioned) {
            // A table the step does not name: its rows are counted, its
            // values are read only where the step works.
            if (!q.exec(QStringLiteral("SELECT COUNT(*) FROM ") + quoted(table)) || !q.next())
                throw DBObject::EngineError(q.lastError(), db.Engine());
            ts.rows = q.value(0).toLongLong();
            check.tables_.insert(table.toLower(), ts);
            continue;
        }
        QStringList select;
        for (const QString& c : ts.columns)
            select << quoted(c);
        const QString sql = select.isEmpty() ? QStringLiteral("SELECT 1 FROM ") + quoted(table)
                                             : QStringLiteral("SELECT ") + select.join(QStringLiteral(", ")) +
                                                   QStringLiteral(" FROM ") + quoted(table);
        // With every column declared by the step, n is 0 and the query selects a constant, so the
        // Qt loop below still counts the rows without reading a value.
        const int n = select.size();
        if (sqlite3* handle = sqliteHandle(db); handle && n > 0 && sqliteSum(handle, sql, n, ts.rows, ts.sum, paint)) {
            check.tables_.insert(table.toLower(), ts);
            continue;
        }
        if (db.Engine() == SqlEngine::Postgres && n > 0) {
            // The server sums its rows' hashes itself: the rows never travel.
            // Its own 64-bit text hash costs half what a digest does.
            const QString sums =
                QStringLiteral("SELECT COUNT(*), COALESCE(SUM(hashtextextended(ROW(%1)::text, 0)::numeric), 0)::text FROM ")
                    .arg(select.join(QStringLiteral(", "))) +
                quoted(table);
            if (!q.exec(sums) || !q.next())
                throw DBObject::EngineError(q.lastError(), db.Engine());
            ts.rows = q.value(0).toLongLong();
            // The server's sum is a numeric that can outgrow 64 bits, so its text is hashed to
            // fit; an empty table gives "0" through COALESCE.
            ts.sum = static_cast<quint64>(qHash(q.value(1).toString()));
            check.tables_.insert(table.toLower(), ts);
            QCoreApplication::processEvents();
            continue;
        }
        if (!q.exec(sql))
            throw DBObject::EngineError(q.lastError(), db.Engine());
        QByteArray row;
        while (q.next()) {
            row.clear();
            for (int i = 0; i < n; ++i) {
                const QVariant v = q.value(i);
                if (v.isNull())
                    row += '\0';
                else
                    row += v.toString().toUtf8();
                row += '\x1f';
            }
            ++ts.rows;
            ts.sum += static_cast<quint64>(qHashBits(row.constData(), size_t(row.size()), 0x5a17));
            // A long read keeps the progress window painted.
            if (paint.elapsed() >= 50) {
                QCoreApplication::processEvents();
                paint.restart();
            }
        }
        check.tables_.insert(table.toLower(), ts);
    }
    return check;
}

const RowCheck::TableSum* RowCheck::find(const QString& table) const
{
    const auto it = tables_.constFind(table.toLower());
    return it == tables_.constEnd() ? nullptr : &it.value();
}

// Goes through this check's tables in name order, so the same differences give the same message; a
// table that only the later check holds is not looked at. Columns are compared before sums, as
// sums over different columns say nothing about the values.
QString RowCheck::Difference(const RowCheck& after) const
{
    QStringList names = tables_.keys();
    std::sort(names.begin(), names.end());
    for (const QString& t : names) {
        const TableSum& b = tables_[t];
        if (!after.tables_.contains(t))
            return QStringLiteral("the table %1 is gone").arg(t);
        const TableSum& a = after.tables_[t];
        if (a.rows != b.rows)
            return QStringLiteral("the table %1 held %2 rows and holds %3").arg(t).arg(b.rows).arg(a.rows);
        if (a.columns != b.columns)
            return QStringLiteral("the columns of table %1 changed from %2 to %3")
                .arg(t, b.columns.join(QLatin1Char(',')), a.columns.join(QLatin1Char(',')));
        if (a.sum != b.sum)
            return QStringLiteral("the values of table %1 changed").arg(t);
    }
    return {};
}

}  // namespace mdlZLAdmin
