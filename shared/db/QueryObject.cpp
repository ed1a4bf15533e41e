/*
 * Turns a table name, name/value pairs and a condition into the text of an UPDATE or INSERT. Add
 * collects the pairs, then Build or BuildBound hands Layout a callback that supplies each value's
 * text, so both forms share one layout. Build writes literals through FormatValue; BuildBound
 * tries BoundValue first and falls back to FormatValue for values that cannot be bound. The pairs
 * stay after a build, so Clear has to come before the next statement is collected, except where
 * Build's quick form calls it itself.
 */
#include "shared/db/QueryObject.h"

#include "shared/process/ProcessContext.h"
#include "shared/log/ZlError.h"
#include "shared/db/mdlDatabase.h"

namespace {
const QString kCrLf = QStringLiteral("\r\n");
}

void QueryObject::Clear()
{
    pairs_.clear();
    // Type 2 matches neither branch of Layout, so a build right after Clear gives an empty string
    // until QueryType is set.
    QueryType = 2;
    TableName.clear();
    Where.clear();
}

// The type is settled here, once, and later steps switch on it rather than on the value's own
// type. The result is the number of pairs so far, one more than the index of the pair just added.
int QueryObject::Add(const QString& Name, const VbValue& Value, int ForceType)
{
    pairs_.append(Pair{Name, Value, ForceType != 0 ? ForceType : Value.type()});
    return pairs_.size();
}

QString QueryObject::FormatValue(int index) const
{
    const Pair& p = pairs_[index];
    // Dates and yes/no values pass the check because their cases take Null themselves: a Null
    // yes/no becomes FALSE. It comes before the switch, so a Null forced to 1 or 36 raises 94 as
    // well.
    if (p.value.isNull() && p.type != VbValue::vbDate && p.type != VbValue::vbBoolean)
        throw ZlError(94, QStringLiteral("Invalid use of Null"), QStringLiteral("QueryObject"));
    switch (p.type) {
    case VbValue::vbDate:
        return mdlDatabase::JetDateLiteral(p.value);
    case VbValue::vbString:
        return mdlDatabase::SqlText(p.value);
    case VbValue::vbBoolean:
        // The engines' yes/no literals, whatever the dialect (Jet took -1/0).
        return p.value.toCBool().value_or(false) ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    case 36:
        return QLatin1Char('[') + p.value.toText() + QLatin1Char(']');
    case 1:
        return p.value.toText();  // a piece of SQL the caller wrote
    default:
        return mdlDatabase::SqlNumber(p.value).trimmed();
    }
}

// The value that can travel apart from the text, as the literal would read:
// anything else (a piece of SQL, a column, a fraction, a forced type that
// does not match) stays a literal.
bool QueryObject::BoundValue(int index, QVariant& value) const
{
    const Pair& p = pairs_[index];
    const int own = p.value.type();
    switch (p.type) {
    case VbValue::vbDate:
        if (own != VbValue::vbDate && own != VbValue::vbString && !p.value.isNull())
            return false;
        // Drops the literal's first and last characters, its delimiters, because a bound value is
        // plain text.
        value = mdlDatabase::JetDateLiteral(p.value).mid(1).chopped(1);
        return true;
    case VbValue::vbString:
        if (own != VbValue::vbString && own != VbValue::vbEmpty)
            return false;
        // An empty text is '' as its literal is; a null QString would bind NULL.
        value = p.value.toText().isNull() ? QStringLiteral("") : p.value.toText();
        return true;
    case VbValue::vbBoolean:
        value = p.value.toCBool().value_or(false);
        return true;
    case VbValue::vbInteger:
    case VbValue::vbLong:
    case VbValue::vbByte:
        // A number is bound under its own type only. A text forced to vbLong returns false here
        // and is written by FormatValue's default case instead.
        if (own != p.type)
            return false;
        value = qint64(p.value.toCLng().value_or(0));
        return true;
    default:
        return false;
    }
}

// Calls valueText once per pair and in the order of the pairs; BuildBound relies on this to keep
// params in step with the "?" marks.
QString QueryObject::Layout(const std::function<QString(int)>& valueText) const
{
    const int n = pairs_.size();
    QString s;
    if (QueryType == 0) {
        s = QStringLiteral("UPDATE [") + TableName + QLatin1Char(']') + kCrLf + QStringLiteral("SET") + kCrLf;
        for (int k = 1; k <= n; ++k) {
            s += QLatin1Char('[') + FieldName(k - 1) + QStringLiteral("] = ") + valueText(k - 1);
            if (k < n) {
                s += QStringLiteral(", ");
                // k counts from 1, so the line breaks after every fourth pair that has a
                // successor: with 9 pairs, after the 4th and the 8th.
                if (k % 4 == 0)
                    s += kCrLf;
            } else {
                s += kCrLf;
            }
        }
        // An empty Where leaves the clause out, and the UPDATE then covers every row of the table.
        if (!Where.isEmpty())
            s += QStringLiteral("WHERE (") + Where + QLatin1Char(')');
    } else if (QueryType == 1) {
        s = QStringLiteral("INSERT INTO [") + TableName + QStringLiteral("] (") + kCrLf;
        for (int k = 1; k <= n; ++k) {
            s += QLatin1Char('[') + FieldName(k - 1) + QLatin1Char(']');
            if (k < n) {
                s += QStringLiteral(", ");
                if (k % 4 == 0)
                    s += kCrLf;
            }
        }
        s += QLatin1Char(')') + kCrLf + QStringLiteral("VALUES (") + kCrLf;
        for (int k = 1; k <= n; ++k) {
            s += valueText(k - 1);
            if (k < n) {
                s += QStringLiteral(", ");
                if (k % 4 == 0)
                    s += kCrLf;
            } else {
                s += QLatin1Char(')') + kCrLf;
            }
        }
    }
    return s;
}

QString QueryObject::Build(int QuickType, const QString& QuickTable, const QList<VbValue>& QuickFields,
                           const QString& QuickWhere, const VbValue& SsPassThroughOverride)
{
    BuildPassThrough = ctx().PassThroughMode;
    if (!SsPassThroughOverride.isNull())
        BuildPassThrough = SsPassThroughOverride.toCBool().value_or(false);
    // With the default QuickType 2 the collected pairs are used as they stand; otherwise, given a
    // table, they are replaced and remain replaced after the call.
    if (!QuickTable.isEmpty() && QuickType != 2) {
        Clear();
        QueryType = QuickType;
        TableName = QuickTable;
        // Steps by name and value together; a last name without a value is ignored. Five entries
        // give two pairs, from indexes 0 and 2.
        for (int i = 0; i + 1 < QuickFields.size(); i += 2)
            Add(QuickFields[i].toText(), QuickFields[i + 1], 0);
        Where = QuickWhere;
    }
    return Layout([this](int i) { return FormatValue(i); });
}

QString QueryObject::BuildBound(QVariantList& params, const QVariantList& whereParams)
{
    BuildPassThrough = ctx().PassThroughMode;
    params.clear();
    const QString s = Layout([this, &params](int i) {
        const Pair& p = pairs_[i];
        if (p.value.isNull() && p.type != VbValue::vbDate && p.type != VbValue::vbBoolean)
            throw ZlError(94, QStringLiteral("Invalid use of Null"), QStringLiteral("QueryObject"));
        QVariant v;
        if (!BoundValue(i, v))
            return FormatValue(i);
        params << v;
        return QStringLiteral("?");
    });
    // The condition stands last in the UPDATE text, so its values must follow those of SET. An
    // INSERT or an empty Where has no place for them, and whereParams is left out.
    if (QueryType == 0 && !Where.isEmpty())
        params << whereParams;
    return s;
}
