// The runner's proof that a conversion step kept every row: before and after the step, on its own
// connection and inside its transaction, each table's row count and columns and, in the tables it
// works on, an order-free sum of 64-bit row hashes over the columns the step does not declare its
// own (SQLite's rows read one by one, the server summing its own). A check taken while nothing
// has changed since an earlier one takes that one's figures where they cover the same columns.
// Difference() names the first table whose rows differ; reading errors are raised as the engine's
// ZlError.
#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

class DBObject;

namespace mdlZLAdmin {

// What a step changes: whole tables (made, filled, dropped) and single
// columns ("table.column": added, dropped, refilled or re-cut).
struct StepChanges {
    QStringList tables;
    QStringList columns;
};

class RowCheck {
public:
    // unchangedSince: a check of the same database with nothing written
    // since, or null.
    static RowCheck Take(DBObject& db, const StepChanges& changes, const RowCheck* unchangedSince = nullptr);
    // Empty when both hold the same rows.
    QString Difference(const RowCheck& after) const;

private:
    struct TableSum {
        qint64 rows = 0;
        quint64 sum = 0;
        bool summed = false;  // rows counted only, or their values summed too
        QStringList columns;
    };
    const TableSum* find(const QString& table) const;
    QHash<QString, TableSum> tables_;
};

}  // namespace mdlZLAdmin
