// The messages archive file of the daily archive step: the sent messages
// not yet archived, older than the archive age when one is set, oldest
// first; and the marking of exactly the rows the file took, once the file
// is safe in the archive folder, so a row that became sent meanwhile waits
// for the next day.
#include "service/sync/SyncExport.h"
#include "service/sync/SyncExporters.h"
#include "service/sync/SyncPass.h"
#include "shared/db/DBObject.h"
#include "shared/db/RecordSet.h"
#include "shared/db/mdlDatabase.h"
#include "shared/exchange/PeopleColumns.h"

namespace zlsync {

QList<qint64> ExportMessages(SyncEnv& env, const QString& path, qint32 days)
{
    QString condition = QStringLiteral("(\"archived\" = ?) AND (\"sent\" = ?)");
    QVariantList params{false, true};
    if (days != 0) {
        condition += QStringLiteral(" AND (\"date_time_requested\" < ?)");
        params << mdlDatabase::BindValue(VbValue(mdlDatabase::NowCorrected().addDays(-days)));
    }
    QList<qint64> taken;
    const int written = ExportFile(
        env, path,
        {"Exporting messages file: ", " Message records exported",
         QStringLiteral("SELECT * FROM \"messages\" WHERE ") + condition +
             QStringLiteral(" ORDER BY \"date_time_requested\", \"message_id\""),
         params, QStringLiteral("user"), exchange::MessageColumns().Headers(), exchange::MessageLine,
         [&](const RecordSet& rs) { taken << qint64(rs.Fields(QStringLiteral("message_id")).toCDbl().value_or(0)); }});
    return written < 0 ? QList<qint64>() : taken;
}

void MarkMessagesArchived(SyncEnv& env, const QList<qint64>& messageIds)
{
    constexpr int kBatch = 500;
    env.db.Transaction([&] {
        for (int at = 0; at < messageIds.size(); at += kBatch) {
            const QList<qint64> part = messageIds.mid(at, kBatch);
            QStringList marks;
            QVariantList params{true};
            for (qint64 id : part) {
                marks << QStringLiteral("?");
                params << id;
            }
            env.db.Execute(QStringLiteral("UPDATE \"messages\" SET \"archived\" = ? WHERE \"message_id\" IN (") +
                               marks.join(QStringLiteral(", ")) + QLatin1Char(')'),
                           -1, params);
        }
    });
}

}  // namespace zlsync
