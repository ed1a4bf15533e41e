#include "connector/core/DialQueue.h"

#include "shared/db/DBObject.h"
#include "shared/db/RecordSet.h"
#include "shared/db/mdlDatabase.h"
#include "shared/log/mdlZLErrorLogging.h"

namespace DialQueue {

QString DueCutoff(qint32 retryInterval)
{
    return mdlDatabase::SqlDate(VbValue(mdlDatabase::NowCorrected().addSecs(-qint64(retryInterval))));
}

qint32 GetNextMessage(DBObject& db, const QString& carrier, qint32 retryInterval, qint32 connectorNumber,
                      std::unique_ptr<RecordSet>* row)
{
    try {
        return mdlDatabase::ClaimNextMessage(db, {carrier, DueCutoff(retryInterval)}, connectorNumber, row);
    } catch (const ZlError& e) {
        mdlZLErrorLogging::LogEvent(QStringLiteral("detail"), QStringLiteral("monitor/disk"),
                                    QStringLiteral("general"),
                                    QStringLiteral("Error in GetNextMessage: ") + QString::number(e.number) +
                                        QLatin1Char(' ') + e.description);
    }
    return -1;
}

std::unique_ptr<RecordSet> ConfirmClaim(DBObject& db, qint32 messageId, qint32 connectorNumber)
{
    auto rs = db.OpenRecordset(QStringLiteral("SELECT ") + mdlDatabase::ClaimedColumnList() +
                                   QStringLiteral(" FROM \"messages\" WHERE \"message_id\" = ? AND \"lock\" = TRUE "
                                                  "AND \"dialer\" = ?"),
                               8, true, true, -1, {messageId, connectorNumber});
    if (rs->Eof())
        return nullptr;
    return rs;
}

}  // namespace DialQueue
