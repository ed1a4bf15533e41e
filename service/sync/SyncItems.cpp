/*
 * Turns the text fields of an imported row into values to bind, and builds the INSERT and UPDATE
 * statements that carry them. A field that cannot be read throws instead of yielding a default, so
 * the row fails before its statement is built. Callers collect the values in a RowValues, whose
 * two lists must stay in step because placeholders are matched by position.
 */
#include "service/sync/SyncItems.h"

#include "shared/db/DBObject.h"
#include "shared/db/mdlDatabase.h"
#include "shared/exchange/ExchangeField.h"
#include "shared/files/MailboxFolders.h"
#include "shared/log/ZlError.h"
#include "shared/text/mdlZLCommonRegional.h"
#include "shared/webpages/WebPages.h"

#include <QLocale>

#include <algorithm>
#include <cmath>

namespace zlsync {

namespace {

ZlError typeMismatch() { return ZlError(13, QStringLiteral("Type mismatch")); }

QString quoted(const QString& name) { return QLatin1Char('"') + name + QLatin1Char('"'); }

// Covers codes 0 to 31 and 127; an empty name has none and passes.
bool hasControlCharacter(const QString& name)
{
    return std::any_of(name.cbegin(), name.cend(), [](QChar c) { return c.unicode() < 32 || c.unicode() == 127; });
}

}  // namespace

bool ObjectKeyAllowed(const QString& key) { return WebPages::IsPlainName(key) && !hasControlCharacter(key); }

bool MailboxNameAllowed(const QString& name, bool local)
{
    return local ? MailboxFolders::IsFileName(name) : !hasControlCharacter(name);
}

// Blanks around the field are ignored, but an empty one throws type mismatch. "12" gives the
// integer 12, "2.5" the real 2.5.
QVariant NumberValue(const QString& field)
{
    const QString t = field.trimmed();
    if (t.compare(QLatin1String("#NULL#"), Qt::CaseInsensitive) == 0)
        return QVariant();
    bool ok = false;
    const double v = QLocale::c().toDouble(t, &ok);
    // The conversion also accepts "inf" and "nan", which are refused here.
    if (!ok || !std::isfinite(v))
        throw typeMismatch();
    // Tested before any cast; PostgreSQL would refuse it, SQLite keep a real.
    if (!exchange::FitsWholeColumn(v))
        throw exchange::OverflowError(field);
    // Below 9.0e15 a double holds every whole number exactly, so the cast loses nothing.
    if (v == std::trunc(v) && std::fabs(v) < 9.0e15)
        return QVariant(qint64(v));
    return QVariant(v);
}

bool FlagValue(const QString& field) { return exchange::DecodeYesNo(field.trimmed()); }

// Only the time of the parsed text is kept: a date in the field is dropped for day, or for today's
// corrected date when day is invalid.
QVariant TimeOfDayValue(const QString& field, const QDate& day)
{
    const QString t = field.trimmed();
    if (t.isEmpty())
        return QVariant();
    const QDateTime read = mdlZLCommon::ParseLocalDateTime(t);
    if (!read.isValid())
        throw typeMismatch();
    const QDate on = day.isValid() ? day : mdlDatabase::NowCorrected().date();
    return mdlDatabase::BindValue(VbValue(QDateTime(on, read.time())));
}

void InsertRow(DBObject& db, const QString& table, const RowValues& row)
{
    QStringList names, marks;
    for (const QString& c : row.columns) {
        names << quoted(c);
        marks << QStringLiteral("?");
    }
    db.Execute(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                   .arg(quoted(table), names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))),
               -1, row.values);
}

// The SET placeholders come first in the text, so row.values must precede where.values. Both lists
// need at least one column, and a null in where matches no row, as SQL's "=" is never true for
// null.
void UpdateRow(DBObject& db, const QString& table, const RowValues& row, const RowValues& where)
{
    QStringList sets, conditions;
    for (const QString& c : row.columns)
        sets << quoted(c) + QStringLiteral(" = ?");
    for (const QString& c : where.columns)
        conditions << QLatin1Char('(') + quoted(c) + QStringLiteral(" = ?)");
    db.Execute(QStringLiteral("UPDATE %1 SET %2 WHERE %3")
                   .arg(quoted(table), sets.join(QStringLiteral(", ")), conditions.join(QStringLiteral(" AND "))),
               -1, row.values + where.values);
}

QVariant NowValue() { return mdlDatabase::BindValue(VbValue(mdlDatabase::NowCorrected())); }

}  // namespace zlsync
