// The queue row of the input interfaces: one new `messages` row of 28
// columns for one recipient, due at once (its last try one retry interval
// and a second back), every text cut to its column's width so that an
// over-long name or sender never fails the insert on every retry; every row
// binds its values to one statement the connection prepares once. Database
// errors go to the program's error handler under the caller's procedure
// name and the insert runs again.
#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

class DBObject;

namespace InputQueueRow {

struct QueueRow {
    qint32 station = 0;
    QString creator_name;
    QString creator_machine;
    qint32 retry_interval = 0;
    QString user;
    QString pin;
    QString message;  // cut by the caller (16,000 characters)
    QString carrier;
    QString frm;
    QString original_recipient;  // also last_recipient, unless that is set
    QString last_recipient;
    QString ascii_file;
    QString mail_file;
    qint32 transaction = 0;
    // A row that waits or repeats (the desktop client's sends): its due time
    // (null: now), repeat period in seconds and stop (null: now), priority.
    QDateTime due;
    qint32 repeat_interval = 0;
    QDateTime repeat_stop;
    qint32 priority = 0;
    // The last try counts back from the due time instead of from now, so a
    // row for a later time is not taken before it.
    bool last_try_from_due = false;
};

// NUL characters are removed from every text (PostgreSQL refuses them).
void InsertQueueRow(DBObject& db, const QueueRow& row, const char* procedure);
// All rows of one source in one transaction: a program killed on the way
// leaves all of them or none.
void InsertQueueRows(DBObject& db, const QList<QueueRow>& rows, const char* procedure);

}  // namespace InputQueueRow
