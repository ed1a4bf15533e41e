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
    QueryType = 2;
    TableName.clear();
    Where.clear();
}

int QueryObject::Add(const QString& Name, const VbValue& Value, int ForceType)
{
    pairs_.append(Pair{Name, Value, ForceType != 0 ? ForceType : Value.type()});
    return pairs_.size();
}

QString QueryObject::FormatValue(int index) const
{
    const Pair& p = pairs_[index];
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

QString QueryObject::Build(int QuickType, const QString& QuickTable, const QList<VbValue>& QuickFields,
                           const QString& QuickWhere, const VbValue& SsPassThroughOverride)
{
    BuildPassThrough = ctx().PassThroughMode;
    if (!SsPassThroughOverride.isNull())
        BuildPassThrough = SsPassThroughOverride.toCBool().value_or(false);
    if (!QuickTable.isEmpty() && QuickType != 2) {
        Clear();
        QueryType = QuickType;
        TableName = QuickTable;
        for (int i = 0; i + 1 < QuickFields.size(); i += 2)
            Add(QuickFields[i].toText(), QuickFields[i + 1], 0);
        Where = QuickWhere;
    }
    const int n = pairs_.size();
    QString s;
    if (QueryType == 0) {
        s = QStringLiteral("UPDATE [") + TableName + QLatin1Char(']') + kCrLf + QStringLiteral("SET") + kCrLf;
        for (int k = 1; k <= n; ++k) {
            s += QLatin1Char('[') + FieldName(k - 1) + QStringLiteral("] = ") + FormatValue(k - 1);
            if (k < n) {
                s += QStringLiteral(", ");
                if (k % 4 == 0)
                    s += kCrLf;
            } else {
                s += kCrLf;
            }
        }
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
            s += FormatValue(k - 1);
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
