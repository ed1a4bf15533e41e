#include "shared/input/InputQueueRow.h"

#include "shared/db/DBObject.h"
#include "shared/db/QueryObject.h"
#include "shared/db/mdlDatabase.h"
#include "shared/log/ErrorGuard.h"
#include "shared/text/mdlZLCommonPattern.h"

#include <QDateTime>

namespace InputQueueRow {

namespace {
// A text as the column takes it: no NUL, at most width characters (0: no cut).
QString column(const QString& text, int width)
{
    const QString clean = text.contains(QChar(0)) ? mdlZLCommon::StripNulls(text) : text;
    return width > 0 ? clean.left(width) : clean;
}

QString insertStatement(const QueueRow& row)
{
    {
        const QDateTime now = mdlDatabase::NowCorrected();
        const QDateTime due = row.due.isValid() ? row.due : now;
        // Due at once: the last try lies one retry interval (and a second) back.
        const QDateTime lastTry = (row.last_try_from_due ? due : now).addSecs(-(qint64(row.retry_interval) + 1));
        const QString original = column(row.original_recipient, 40);
        QueryObject q;
        q.QueryType = 1;
        q.TableName = QStringLiteral("messages");
        q.Add(QStringLiteral("user"), column(row.user, 255));
        q.Add(QStringLiteral("pin"), column(row.pin, 80));
        q.Add(QStringLiteral("message"), column(row.message, 0));
        q.Add(QStringLiteral("carrier"), column(row.carrier, 255));
        q.Add(QStringLiteral("date_time_requested"), due, VbValue::vbDate);
        q.Add(QStringLiteral("date_time_sent"), now, VbValue::vbDate);
        q.Add(QStringLiteral("scheduled"), false);
        q.Add(QStringLiteral("sent"), false);
        q.Add(QStringLiteral("ascii_file"), column(row.ascii_file, 255));
        q.Add(QStringLiteral("mail_file"), column(row.mail_file, 255));
        q.Add(QStringLiteral("frm"), column(row.frm, 255));
        q.Add(QStringLiteral("error"), false);
        q.Add(QStringLiteral("lock"), false);
        q.Add(QStringLiteral("ordinix_index"), qint32(0));
        q.Add(QStringLiteral("repeat_interval"), row.repeat_interval);
        q.Add(QStringLiteral("repeat_stop"), row.repeat_stop.isValid() ? row.repeat_stop : now, VbValue::vbDate);
        q.Add(QStringLiteral("station"), row.station);
        q.Add(QStringLiteral("retries"), qint32(0));
        q.Add(QStringLiteral("last_try"), lastTry, VbValue::vbDate);
        q.Add(QStringLiteral("transaction"), row.transaction);
        q.Add(QStringLiteral("creator_name"), column(row.creator_name, 40));
        q.Add(QStringLiteral("creator_machine"), column(row.creator_machine, 40));
        q.Add(QStringLiteral("original_recipient"), original);
        q.Add(QStringLiteral("last_recipient"), row.last_recipient.isEmpty() ? original : column(row.last_recipient, 40));
        q.Add(QStringLiteral("server"), QString());
        q.Add(QStringLiteral("archived"), false);
        q.Add(QStringLiteral("priority"), row.priority);
        q.Add(QStringLiteral("dialer"), qint32(0));
        return q.Build();
    }
}

}  // namespace

void InsertQueueRow(DBObject& db, const QueueRow& row, const char* procedure)
{
    Guarded(procedure, [&] { db.Execute(insertStatement(row), -1); });
}

void InsertQueueRows(DBObject& db, const QList<QueueRow>& rows, const char* procedure)
{
    if (rows.isEmpty())
        return;
    Guarded(procedure, [&] {
        db.Transaction([&] {
            for (const QueueRow& row : rows)
                db.Execute(insertStatement(row), -1);
        });
    });
}

}  // namespace InputQueueRow
