// NULL repair of the shared tables: each table's columns with a fixed
// replacement value per column (a NullCheckList) are tested for NULLs and,
// when one is found, rewritten with one statement that fills only the NULLs.
// remove_nulls repairs every list in order; a list whose test or update
// fails (a column the table lacks) is skipped and the next list runs.
// Nothing in the scheduler's tick calls it.
#pragma once

#include "shared/db/NVPList.h"

#include <QString>
#include <QVariant>

class DBObject;

// The columns of one table with their replacement values and type codes
// (2/3 integer, 7 date, 8 text, 11 yes/no), numbered from 1.
class NullCheckList {
public:
    QString TableName;

    // The SQL text of an entry's value: date " 'yyyy-MM-dd HH:mm:ss' " (a
    // zero date is the corrected now), text in single quotes, yes/no "True"
    // or "False", anything else its decimal digits.
    QString GetValue(qint32 Index) const;
    // The same value as a statement's bound parameter.
    QVariant GetBindValue(qint32 Index) const;
    qint32 GetType(qint32 Index) const { return entries_.GetTypeByIndex(Index); }
    QString GetName(qint32 Index) const { return entries_.GetNameByIndex(Index); }
    void Clear();
    qint32 Count() const { return entries_.Count(); }
    qint32 Add(const QString& Name, const VbValue& Value);

private:
    NVPList entries_;
};

namespace zlsched {

// Raises the database layer's error when the test or the update fails.
void remove_nulls_from_table(DBObject& SchedDb, const NullCheckList& TableNullCheckList);
// Every list in order; reports nothing.
void remove_nulls(DBObject& SchedDb);

}  // namespace zlsched
