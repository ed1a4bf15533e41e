// What the message windows change on queued rows: the cancel marking (sent, scheduled
// and error set, the two times now or the row's own request time, lock cleared) and the
// requeue reset (a fresh transaction number, the marks cleared, requested now, no
// connector). Neither touches a row a connector holds (lock set): such rows are counted
// and left to their connector, whose claim re-tests the marks. Conditions carry their
// outside values as bound parameters. Database failures raise ZlError to the caller.
#pragma once

#include <QString>
#include <QVariantList>

class DBObject;

namespace zladmin::messages {

// A condition on `messages` (no WHERE word) with its bound values.
struct QueueCondition {
    QString sql;
    QVariantList params;
};

// Conditions joined by AND, each in parentheses.
QueueCondition AllOf(const QList<QueueCondition>& parts);
// The shared pieces: carrier local ("(" first) or not, sent, scheduled,
// repeating, and the membership of the row's column in the recipients
// (group false) or the groups (group true).
QueueCondition LocalCarrier(bool local);
QueueCondition SentIs(bool sent);
QueueCondition ScheduledIs(bool scheduled);
QueueCondition ErrorIs(bool error);
QueueCondition Repeating(bool repeating);
QueueCondition ColumnIs(const QString& column, const QString& value);
QueueCondition NamesAGroup(const QString& column, bool group);

// Marks the unheld rows of the condition cancelled; lockedLeft gets the
// number of rows of the condition a connector still holds.
void CancelRows(DBObject& db, const QueueCondition& where, bool requestedTime, qint32& lockedLeft);
// Resets one row for a new delivery unless a connector holds it; false when
// it was held (or is gone).
bool RequeueRow(DBObject& db, qint64 messageId);

}  // namespace zladmin::messages
