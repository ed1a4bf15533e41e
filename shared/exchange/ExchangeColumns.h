// The column table of one file kind, as data: per column in file order the header name as the
// file writes it ("alias " keeps its blank), the table column it comes from and goes to, how it is
// written and how a field read back is decoded, and which column is the key and which the header
// test looks at. Helpers turn a record set's row into a line's fields and tell the column-names
// line from a row. Nothing here fails but the record set's own errors.
#pragma once

#include "shared/exchange/ExchangeField.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <vector>

class RecordSet;

namespace exchange {

struct Column {
    QString header;         // as written on the column-names line
    QString column;         // the table's column; empty when none (a constant)
    FieldKind kind = FieldKind::EscapedText;
    Treatment treatment = Treatment::Unescape;
    bool key = false;
    bool headerTest = false;  // the header test compares this field with header
};

class ColumnTable {
public:
    ColumnTable() = default;
    ColumnTable(std::vector<Column> columns) : columns_(std::move(columns)) {}

    int Size() const { return int(columns_.size()); }
    const Column& At(int i) const { return columns_[size_t(i)]; }
    const std::vector<Column>& Columns() const { return columns_; }
    // The index of the key column (the first one marked), 0 when none is.
    int KeyIndex() const;
    int IndexOf(const QString& column) const;  // case-blind; -1 none

    QStringList Headers() const;
    // The columns' names for a SELECT list: "[a], [b]" (table columns only).
    QString SelectList() const;
    // The fields of the record set's current row in file order, read by
    // column name (a column without one gives an empty value).
    QList<Field> RowFields(const RecordSet& rs) const;
    // The column-names line: a header-test field equals its header,
    // compared in lower case, blanks around it dropped.
    bool IsHeaderRow(const QStringList& fields) const;
    // Field i decoded by its column's treatment.
    VbValue Decode(const QStringList& fields, int i) const { return DecodeField(fields.value(i), At(i).treatment); }

private:
    std::vector<Column> columns_;
};

}  // namespace exchange
