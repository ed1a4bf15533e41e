#include "shared/exchange/ExchangeColumns.h"

#include "shared/db/RecordSet.h"

namespace exchange {

int ColumnTable::KeyIndex() const
{
    for (int i = 0; i < Size(); ++i)
        if (At(i).key)
            return i;
    return 0;
}

int ColumnTable::IndexOf(const QString& column) const
{
    for (int i = 0; i < Size(); ++i)
        if (At(i).column.compare(column, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QStringList ColumnTable::Headers() const
{
    QStringList out;
    for (const Column& c : columns_)
        out << c.header;
    return out;
}

QString ColumnTable::SelectList() const
{
    QStringList out;
    for (const Column& c : columns_)
        if (!c.column.isEmpty())
            out << QLatin1Char('[') + c.column + QLatin1Char(']');
    return out.join(QStringLiteral(", "));
}

QList<Field> ColumnTable::RowFields(const RecordSet& rs) const
{
    QList<Field> out;
    out.reserve(Size());
    for (const Column& c : columns_)
        out.append(Field{c.kind, c.column.isEmpty() ? VbValue() : rs.Fields(c.column)});
    return out;
}

bool ColumnTable::IsHeaderRow(const QStringList& fields) const
{
    for (int i = 0; i < Size() && i < fields.size(); ++i)
        if (At(i).headerTest && fields[i].trimmed().toLower() == At(i).header.toLower())
            return true;
    return false;
}

}  // namespace exchange
