#include "shared/input/InputQueueRow.h"

#include "shared/db/DBObject.h"
#include "shared/db/mdlDatabase.h"
#include "shared/log/ErrorGuard.h"
#include "shared/text/mdlZLCommonPattern.h"
#include "shared/text/ZlText.h"

#include <QDateTime>

namespace InputQueueRow {

namespace {
// A text as the column takes it: no NUL, at most width characters as the
// engines' length() counts them, a character pair never split (0: no cut),
// and never a null string, which would be bound as NULL where the column
// holds '' for "none".
QString column(const QString& text, int width)
{
    const QString clean = text.contains(QChar(0)) ? mdlZLCommon::StripNulls(text) : text;
    const QString cut = width > 0 ? ZlText::CutChars(clean, width) : clean;
    return cut.isNull() ? QStringLiteral("") : cut;
}

QString dateText(const QDateTime& when) { return when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")); }

// One text for every row, so that the connection prepares it once and each
// row only binds its values; what no row varies stands in the text.
const QString& insertStatement()
{
    static const QString sql = QStringLiteral(
        "INSERT INTO \"messages\" (\"user\", \"pin\", \"message\", \"carrier\", \"date_time_requested\", "
        "\"date_time_sent\", \"scheduled\", \"sent\", \"ascii_file\", \"mail_file\", \"frm\", \"error\", \"lock\", "
        "\"ordinix_index\", \"repeat_interval\", \"repeat_stop\", \"station\", \"retries\", \"last_try\", "
        "\"transaction\", \"creator_name\", \"creator_machine\", \"original_recipient\", \"last_recipient\", "
        "\"server\", \"archived\", \"priority\", \"dialer\") VALUES (?, ?, ?, ?, ?, ?, FALSE, FALSE, ?, ?, ?, FALSE, "
        "FALSE, 0, ?, ?, ?, 0, ?, ?, ?, ?, ?, ?, '', FALSE, ?, 0)");
    return sql;
}

// The values of insertStatement's "?", in order.
QVariantList insertValues(const QueueRow& row)
{
    const QDateTime now = mdlDatabase::NowCorrected();
    const QDateTime due = row.due.isValid() ? row.due : now;
    // Due at once: the last try lies one retry interval (and a second) back.
    const QDateTime lastTry = (row.last_try_from_due ? due : now).addSecs(-(qint64(row.retry_interval) + 1));
    const QString original = column(row.original_recipient, 40);
    return {column(row.user, 255),
            column(row.pin, 80),
            column(row.message, 0),
            column(row.carrier, 255),
            dateText(due),
            dateText(now),
            column(row.ascii_file, 255),
            column(row.mail_file, 255),
            column(row.frm, 255),
            row.repeat_interval,
            dateText(row.repeat_stop.isValid() ? row.repeat_stop : now),
            row.station,
            dateText(lastTry),
            row.transaction,
            column(row.creator_name, 40),
            column(row.creator_machine, 40),
            original,
            row.last_recipient.isEmpty() ? original : column(row.last_recipient, 40),
            row.priority};
}

}  // namespace

void InsertQueueRow(DBObject& db, const QueueRow& row, const char* procedure)
{
    Guarded(procedure, [&] { db.Execute(insertStatement(), -1, insertValues(row)); });
}

void InsertQueueRows(DBObject& db, const QList<QueueRow>& rows, const char* procedure)
{
    if (rows.isEmpty())
        return;
    Guarded(procedure, [&] {
        db.Transaction([&] {
            for (const QueueRow& row : rows)
                db.Execute(insertStatement(), -1, insertValues(row));
        });
    });
}

}  // namespace InputQueueRow
