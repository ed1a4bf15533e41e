#include "admin/reports/ReportSql.h"

#include "shared/db/RecordSet.h"
#include "shared/text/mdlZLCommonNumbers.h"

#include <QTimeZone>

namespace zladmin::reports {

QString OrderText(const DBObject& db, const QString& column)
{
    if (db.Engine() == SqlEngine::Postgres)
        return QStringLiteral("lower(%1::text COLLATE ucs_basic) COLLATE ucs_basic").arg(column);
    return column + QStringLiteral(" COLLATE NOCASE");
}

QString ExactText(const DBObject& db, const QString& column)
{
    if (db.Engine() == SqlEngine::Postgres)
        return QStringLiteral("%1::text COLLATE ucs_basic").arg(column);
    return column + QStringLiteral(" COLLATE BINARY");
}

QString TimeAsText(const QString& column, const QString& as)
{
    return QStringLiteral("CAST(%1 AS TEXT) AS %2").arg(column, as);
}

VbValue WallTime(const QVariant& text)
{
    if (text.isNull())
        return VbValue::Null();
    const QDateTime t = WallText(text.toString());
    return t.isValid() ? VbValue(t) : VbValue(text.toString());
}

QDateTime WallText(const QString& text)
{
    // "yyyy-MM-dd HH:mm:ss" read digit by digit: this runs for every time of
    // every row of a report.
    if (text.size() < 19)
        return QDateTime();
    auto num = [&](int from, int len) {
        int n = 0;
        for (int i = from; i < from + len; ++i) {
            const QChar c = text.at(i);
            if (!c.isDigit())
                return -1;
            n = n * 10 + c.digitValue();
        }
        return n;
    };
    const QDate d(num(0, 4), num(5, 2), num(8, 2));
    const QTime t(num(11, 2), num(14, 2), num(17, 2));
    if (!d.isValid() || !t.isValid() || text.at(4) != QLatin1Char('-') || text.at(10) != QLatin1Char(' '))
        return QDateTime();
    return QDateTime(d, t, QTimeZone::utc());
}

QString Text(const RecordSet& rs, const char* name) { return rs.Fields(QLatin1String(name)).toText(); }

QString Text(const StreamRow& row, const char* name) { return row.Fields(QLatin1String(name)).toText(); }

bool Flag(const RecordSet& rs, const char* name)
{
    const VbValue v = rs.Fields(QLatin1String(name));
    return !v.isNull() && v.toCBool().value_or(false);
}

QString FlagText(const RecordSet& rs, const char* name)
{
    return Flag(rs, name) ? QStringLiteral("True") : QStringLiteral("False");
}

QString NumberField(const RecordSet& rs, const char* name)
{
    const VbValue v = rs.Fields(QLatin1String(name));
    if (v.isNull())
        return QString();
    return mdlZLCommon::NumberText(v.toCDbl().value_or(0));
}

QString PinText(DBObject& db, const QString& carrier, const QString& id, const QString& emailTo)
{
    auto rs = db.OpenRecordset(QStringLiteral("SELECT \"dial_type\" FROM \"carriers\" WHERE \"carrier\" = ? LIMIT 1"),
                               8, true, true, -1, {carrier});
    if (rs->Eof())
        return QString();
    return Text(*rs, "dial_type") == QLatin1String("eml") ? emailTo : id;
}

}  // namespace zladmin::reports
