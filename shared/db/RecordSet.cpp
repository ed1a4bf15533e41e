/*
 * Walks rows held in memory and writes edits of the current row back to its table. Edit opens a
 * pending list, SetField fills it and Update sends it as one statement through the DBObject,
 * copying the values into the held row once that succeeded. Reads between Edit and Update see the
 * pending values first. Moving to another row, CancelUpdate and Close drop the list without
 * writing it. Close also takes the set off the DBObject's register.
 */
#include "shared/db/RecordSet.h"

#include "shared/db/DBObject.h"
#include "shared/log/ZlError.h"

namespace {

ZlError noCurrentRecord() { return ZlError(3021, QStringLiteral("No current record."), QStringLiteral("DAO.Recordset")); }

// Gives the database driver a plain Qt value for each VB type. Empty and Null both become an
// invalid QVariant, which Qt binds as NULL; types not listed go as text.
QVariant bindOf(const VbValue& v)
{
    switch (v.type()) {
    case VbValue::vbEmpty:
    case VbValue::vbNull:
        return QVariant();
    case VbValue::vbBoolean:
        return v.toCBool().value_or(false);
    case VbValue::vbDate:
        return v.toCDate().value_or(QDateTime());
    case VbValue::vbInteger:
    case VbValue::vbLong:
    case VbValue::vbByte:
        return v.toCLng().value_or(0);
    case VbValue::vbSingle:
    case VbValue::vbDouble:
    case VbValue::vbCurrency:
    case VbValue::vbDecimal:
        return v.toCDbl().value_or(0.0);
    default:
        return v.toText();
    }
}

}  // namespace

RecordSet::~RecordSet() { Close(); }

// Where two columns share a name the first one wins; the later one can be read by index.
int RecordSet::indexOf(const QString& name) const
{
    for (int i = 0; i < names_.size(); ++i)
        if (names_[i].compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

void RecordSet::requireRow() const
{
    // Eof is also true once the set is closed, so reading or editing a closed set raises 3021 too.
    if (Eof() || pos_ < 0)
        throw noCurrentRecord();
}

void RecordSet::MoveNext()
{
    // Stepping off the last row is allowed and leaves the set at Eof; the step after that raises
    // 3021.
    if (Eof())
        throw noCurrentRecord();
    editing_ = false;
    pending_.clear();
    ++pos_;
}

void RecordSet::MoveFirst()
{
    if (rows_.isEmpty())
        throw noCurrentRecord();
    editing_ = false;
    pending_.clear();
    pos_ = 0;
}

VbValue RecordSet::Fields(int index) const
{
    // The index is checked before the row, so an unknown field gives 3265 even at the end of the
    // rows.
    if (index < 0 || index >= names_.size())
        throw ZlError(3265, QStringLiteral("Item not found in this collection."), QStringLiteral("DAO.Fields"));
    requireRow();
    if (editing_)
        for (const auto& [name, value] : pending_)
            if (name.compare(names_[index], Qt::CaseInsensitive) == 0)
                return value;
    return rows_[pos_].value(index);
}

VbValue RecordSet::Fields(const QString& name) const
{
    const int i = indexOf(name);
    if (i < 0)
        throw ZlError(3265, QStringLiteral("Item not found in this collection."), QStringLiteral("DAO.Fields"));
    return Fields(i);
}

void RecordSet::Edit()
{
    if (!Updatable())
        throw ZlError(3027, QStringLiteral("Cannot update. Database or object is read-only."),
                      QStringLiteral("DAO.Recordset"));
    requireRow();
    editing_ = true;
    // A second Edit before Update starts over and forgets the values assigned so far.
    pending_.clear();
}

void RecordSet::SetField(const QString& name, const VbValue& value)
{
    if (!editing_)
        throw ZlError(3020, QStringLiteral("Update or CancelUpdate without AddNew or Edit."),
                      QStringLiteral("DAO.Field"));
    const int i = indexOf(name);
    if (i < 0)
        throw ZlError(3265, QStringLiteral("Item not found in this collection."), QStringLiteral("DAO.Fields"));
    // Assigning a field twice replaces its value, which keeps each column once in the SET list.
    // The name is stored as the set spells it, not as the caller did.
    for (auto& p : pending_)
        if (p.first.compare(names_[i], Qt::CaseInsensitive) == 0) {
            p.second = value;
            return;
        }
    pending_.append({names_[i], value});
}

void RecordSet::Update()
{
    if (!editing_)
        throw ZlError(3020, QStringLiteral("Update or CancelUpdate without AddNew or Edit."),
                      QStringLiteral("DAO.Recordset"));
    requireRow();
    if (!db_)
        throw ZlError(3420, QStringLiteral("Object invalid or no longer set."), QStringLiteral("DAO.Recordset"));
    // An Edit without assignments ends here and sends nothing to the database.
    if (pending_.isEmpty()) {
        editing_ = false;
        return;
    }
    // One bound UPDATE of exactly this row, found by its identity.
    QStringList sets;
    QVariantList params;
    for (const auto& [name, value] : pending_) {
        QString col = name.toLower();
        col.replace(QLatin1Char('"'), QLatin1String("\"\""));
        sets << QLatin1Char('"') + col + QStringLiteral("\" = ?");
        params << bindOf(value);
    }
    // The identity goes last because its "?" stands in the WHERE clause, after those of SET.
    params << identity_[pos_];
    const bool pg = db_->Engine() == SqlEngine::Postgres;
    // Two edited fields a and b on Postgres give SET "a" = ?, "b" = ? WHERE ctid = ? RETURNING
    // ctid::text. The single arg call fills the places in one pass, so a percent sign in a column
    // name is not taken for a place.
    const QString sql = QStringLiteral("UPDATE %1 SET %2 WHERE %3 = ?%4")
                            .arg(table_, sets.join(QStringLiteral(", ")),
                                 pg ? QStringLiteral("ctid") : QStringLiteral("rowid"),
                                 pg ? QStringLiteral(" RETURNING ctid::text") : QString());
    const DBObject::Result r = db_->updateRow(sql, params);
    // On Postgres the returned rows are counted, one for each row updated.
    const int affected = pg ? int(r.rows.size()) : r.rowsAffected;
    // The throw leaves the held row, the pending values and the edit mode as they were, so the
    // caller can still cancel.
    if (affected == 0)
        throw ZlError(3197,
                      QStringLiteral("The database engine stopped the process because you and another user are "
                                     "attempting to change the same data at the same time."),
                      QStringLiteral("DAO.Recordset"));
    // Without the new ctid the next Update of this row would look for its old place and raise
    // 3197. SQLite's rowid is not touched by this UPDATE.
    if (pg)
        identity_[pos_] = r.rows.first().value(0);  // an updated row moves
    for (const auto& [name, value] : pending_)
        rows_[pos_][indexOf(name)] = value;
    editing_ = false;
    pending_.clear();
}

void RecordSet::CancelUpdate()
{
    editing_ = false;
    pending_.clear();
}

void RecordSet::Close()
{
    if (closed_)
        return;
    // Set before unregisterSet, so a Close called again from there returns at once. The rows stay
    // in memory, but Eof now hides them.
    closed_ = true;
    editing_ = false;
    pending_.clear();
    // db_ is a QPointer and turns null when the DBObject is destroyed first; there is then nothing
    // to unregister from.
    if (db_)
        db_->unregisterSet(this);
}

namespace RecordFields {

// The fallback covers values that do not convert as well as Null.
bool flag(const RecordSet& rs, const char* name) { return rs.Fields(QLatin1String(name)).toCBool().value_or(false); }

qint32 number(const RecordSet& rs, const char* name) { return rs.Fields(QLatin1String(name)).toCLng().value_or(0); }

QString text(const RecordSet& rs, const char* name) { return rs.Fields(QLatin1String(name)).toText(); }

}  // namespace RecordFields
