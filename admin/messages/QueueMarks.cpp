#include "admin/messages/QueueMarks.h"

#include "shared/db/DBObject.h"
#include "shared/db/RecordSet.h"
#include "shared/db/mdlDatabase.h"

namespace zladmin::messages {

QueueCondition AllOf(const QList<QueueCondition>& parts)
{
    QueueCondition all;
    for (const QueueCondition& p : parts) {
        if (!all.sql.isEmpty())
            all.sql += QStringLiteral(" AND ");
        all.sql += QLatin1Char('(') + p.sql + QLatin1Char(')');
        all.params += p.params;
    }
    return all;
}

QueueCondition LocalCarrier(bool local)
{
    return {QStringLiteral("\"carrier\" ") + (local ? QString() : QStringLiteral("NOT ")) + QStringLiteral("LIKE") +
                mdlDatabase::SqlLike(QStringLiteral("(*")),
            {}};
}

namespace {

QueueCondition FlagIs(const char* column, bool value)
{
    return {QLatin1Char('"') + QLatin1String(column) + QStringLiteral("\" =") +
                (value ? mdlDatabase::SqlTrue() : mdlDatabase::SqlFalse()),
            {}};
}

const QString kCancelWithNow = QStringLiteral(
    "UPDATE \"messages\" SET \"sent\" = TRUE, \"scheduled\" = TRUE, \"error\" = TRUE, \"date_time_sent\" = %1, "
    "\"last_try\" = %1, \"lock\" = FALSE WHERE ");

}  // namespace

QueueCondition SentIs(bool sent) { return FlagIs("sent", sent); }
QueueCondition ScheduledIs(bool scheduled) { return FlagIs("scheduled", scheduled); }
QueueCondition ErrorIs(bool error) { return FlagIs("error", error); }

QueueCondition Repeating(bool repeating)
{
    return {QStringLiteral("\"repeat_interval\" ") + (repeating ? QStringLiteral(">") : QStringLiteral("=")) +
                mdlDatabase::SqlZero(),
            {}};
}

QueueCondition ColumnIs(const QString& column, const QString& value)
{
    return {QLatin1Char('"') + column + QStringLiteral("\" = ?"), {value}};
}

QueueCondition NamesAGroup(const QString& column, bool group)
{
    // A row whose recipient has no users row names neither kind.
    return {QLatin1Char('"') + column + QStringLiteral("\" IN (SELECT \"user\" FROM \"users\" WHERE \"group\" =") +
                (group ? mdlDatabase::SqlTrue() : mdlDatabase::SqlFalse()) + QLatin1Char(')'),
            {}};
}

void CancelRows(DBObject& db, const QueueCondition& where, bool requestedTime, qint32& lockedLeft)
{
    const QString time = requestedTime ? QStringLiteral("\"date_time_requested\"") : mdlDatabase::SqlNow();
    const QueueCondition unheld = AllOf({where, FlagIs("lock", false)});
    db.Execute(kCancelWithNow.arg(time) + unheld.sql, 30, unheld.params);
    const QueueCondition held = AllOf({where, FlagIs("lock", true)});
    auto rs = db.OpenRecordset(QStringLiteral("SELECT COUNT(*) FROM \"messages\" WHERE ") + held.sql, 8, true, true,
                               30, held.params);
    lockedLeft = rs->Eof() ? 0 : rs->Fields(0).toCLng().value_or(0);
}

bool RequeueRow(DBObject& db, qint64 messageId)
{
    const qint32 transaction = mdlDatabase::GetUniqueId(db);
    return db.ExecuteRA(QStringLiteral("UPDATE \"messages\" SET \"transaction\" = ?, \"sent\" = FALSE, \"error\" = "
                                       "FALSE, \"scheduled\" = FALSE, \"lock\" = FALSE, \"date_time_requested\" = ") +
                            mdlDatabase::SqlNow() +
                            QStringLiteral(", \"dialer\" = 0 WHERE \"message_id\" = ? AND \"lock\" = FALSE"),
                        30, {transaction, messageId}) > 0;
}

}  // namespace zladmin::messages
