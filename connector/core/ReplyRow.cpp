#include "connector/core/ReplyRow.h"

#include "connector/core/DialQueue.h"
#include "shared/db/DBObject.h"
#include "shared/db/mdlDatabase.h"

namespace DialReplyRow {

void Insert(DBObject& db, const ReplyRowValues& v, qint32 retryInterval)
{
    const qint32 transaction = mdlDatabase::GetUniqueId(db);
    const QString now = mdlDatabase::SqlNow();
    const QString f = mdlDatabase::SqlFalse();
    db.Execute(QStringLiteral("INSERT INTO \"messages\" (\"user\", \"pin\", \"message\", \"carrier\", "
                              "\"date_time_requested\", \"date_time_sent\", \"scheduled\", \"sent\", \"ascii_file\", "
                              "\"mail_file\", \"frm\", \"error\", \"lock\", \"ordinix_index\", \"repeat_interval\", "
                              "\"repeat_stop\", \"station\", \"retries\", \"last_try\", \"transaction\", "
                              "\"creator_name\", \"creator_machine\", \"original_recipient\", \"last_recipient\", "
                              "\"server\", \"archived\", \"priority\", \"dialer\") VALUES (?, '', ?, ?, ") +
                   now + QLatin1Char(',') + now + QLatin1Char(',') + f + QLatin1Char(',') + f +
                   QStringLiteral(", '', '', ?, ") + f + QLatin1Char(',') + f + QStringLiteral(", 0, 0, ") + now +
                   QStringLiteral(", 7, 0, ") + DialQueue::DueCutoff(retryInterval + 1) +
                   QStringLiteral(", ?, ?, ?, ?, ?, '', ") + f + QStringLiteral(", 0, 0)"),
               -1,
               {v.Recipient, v.Text, v.Carrier, v.Sender, transaction, v.CreatorName, v.CreatorMachine.left(40),
                v.Recipient, v.Recipient});
}

}  // namespace DialReplyRow
