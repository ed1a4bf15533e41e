#include "database/upgrade/UpgradeCheck.h"

#include "shared/db/DBObject.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlQuery>
#include <QMap>
#include <QSqlError>
#include <QSqlRecord>

#include <algorithm>

namespace mdlZLAdmin {

namespace {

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

}  // namespace

RowCheck RowCheck::Take(DBObject& db, const StepChanges& changes)
{
    RowCheck check;
    QElapsedTimer paint;
    paint.start();
    const QMap<QString, QStringList> all = columnsByTable(db);
    for (auto it = all.cbegin(); it != all.cend(); ++it) {
        const QString& table = it.key();
        if (changes.tables.contains(table, Qt::CaseInsensitive))
            continue;
        TableSum ts;
        for (const QString& c : it.value())
            if (!changes.columns.contains(table + QLatin1Char('.') + c, Qt::CaseInsensitive))
                ts.columns << c;
        std::sort(ts.columns.begin(), ts.columns.end());
        QSqlQuery q(db.GetDb());
        q.setForwardOnly(true);
        bool mentioned = false;
        for (const QString& c : changes.columns)
            mentioned = mentioned || c.startsWith(table + QLatin1Char('.'), Qt::CaseInsensitive);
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
        if (!q.exec(sql))
            throw DBObject::EngineError(q.lastError(), db.Engine());
        const int n = select.size();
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
