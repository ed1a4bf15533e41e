#include "connector/core/DialQueue.h"

#include "shared/db/DBObject.h"
#include "shared/db/RecordSet.h"
#include "shared/db/mdlDatabase.h"
#include "shared/log/mdlZLErrorLogging.h"

#include <QCoreApplication>
#include <QElapsedTimer>

namespace DialQueue {

QString DueCutoff(qint32 retryInterval)
{
    return mdlDatabase::SqlDate(VbValue(mdlDatabase::NowCorrected().addSecs(-qint64(retryInterval))));
}

qint32 GetNextMessage(DBObject& db, const QString& carrier, qint32 retryInterval, qint32 connectorNumber)
{
    // A monotonic clock: the seconds since midnight would never end a claim
    // that starts before midnight.
    QElapsedTimer started;
    started.start();
    try {
        while (started.elapsed() < 5000) {
            qint32 id = -1;
            {
                auto rs = db.OpenRecordset(
                    QStringLiteral("SELECT \"message_id\" FROM \"messages\" WHERE \"carrier\" = ? AND \"dialer\" = 0 "
                                   "AND \"sent\" = FALSE AND \"scheduled\" = TRUE AND \"lock\" = FALSE AND "
                                   "\"last_try\" <=") +
                        DueCutoff(retryInterval) +
                        QStringLiteral("ORDER BY \"priority\" ASC, \"message_id\" ASC LIMIT 1"),
                    8, true, true, -1, {carrier});
                if (rs->Eof())
                    return -1;
                id = rs->Fields(0).toCLng().value_or(-1);
            }
            // The read is finished before the write: an open read would make
            // the writer busy on SQLite.
            if (id > 0 && mdlDatabase::ClaimMessage(db, id, connectorNumber))
                return id;
            if (QCoreApplication::instance())
                QCoreApplication::processEvents();
        }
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
    auto rs = db.OpenRecordset(QStringLiteral("SELECT * FROM \"messages\" WHERE \"message_id\" = ") +
                                   QString::number(messageId) + QStringLiteral(" AND \"lock\" = TRUE AND \"dialer\" = ") +
                                   QString::number(connectorNumber),
                               8, true, true, -1);
    if (rs->Eof())
        return nullptr;
    return rs;
}

}  // namespace DialQueue
