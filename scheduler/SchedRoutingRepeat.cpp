// Repeating messages: routing an occurrence first queues the next one, due
// at the next point of its grid after now, as a send of its own.
#include "scheduler/SchedRoutingRow.h"

#include "shared/db/DBObject.h"
#include "shared/log/ErrorGuard.h"
#include "shared/db/mdlDatabase.h"

using namespace SchedRoutingDetail;

void SchedRouting::insertRepeat(const Row& r, const QString& carrier)
{
    if (r.repeat_interval <= 0)
        return;
    const QDateTime now = clock_.CorrectedNow();
    // Points missed while the scheduler was stopped or the row held are
    // skipped, not made up.
    const qint64 d = r.date_time_requested.secsTo(now);
    const qint64 q = d / r.repeat_interval;
    const QDateTime nextOccurrence = r.date_time_requested.addSecs(qint64(r.repeat_interval) * (q + 1));
    const auto stop = r.repeat_stop.toCDate();
    if (r.repeat_stop.isNull() || !stop || nextOccurrence > *stop)
        return;
    Guarded("schedule_messages", [&] {
        const qint32 transaction = mdlDatabase::GetUniqueId(db());
        db().Execute(
            QStringLiteral(
                "INSERT INTO \"messages\" (\"user\", \"pin\", \"message\", \"carrier\", \"date_time_requested\","
                " \"date_time_sent\", \"frm\", \"sent\", \"error\", \"ascii_file\", \"mail_file\", \"lock\","
                " \"scheduled\", \"ordinix_index\", \"repeat_interval\", \"repeat_stop\", \"station\", \"retries\","
                " \"last_try\", \"transaction\", \"creator_name\", \"creator_machine\", \"original_recipient\","
                " \"last_recipient\", \"server\", \"archived\", \"priority\", \"dialer\")"
                " VALUES (?, ?, ?, ?, ?, ?, ?, FALSE, FALSE, '', '', FALSE, FALSE, 0, ?, ?, ?, 0, ?, ?, ?, ?, ?, ?, '',"
                " FALSE, ?, 0)"),
            -1,
            Bind({r.user, r.pin, r.message, carrier, SchedRoutingDetail::DateParam(nextOccurrence),
             SchedRoutingDetail::DateParam(nextOccurrence), r.frm, r.repeat_interval,
             SchedRoutingDetail::DateParam(*stop), r.station,
             SchedRoutingDetail::DateParam(nextOccurrence.addSecs(-(qint64(retry_interval) + 1))), transaction,
             r.creator_name, r.creator_machine, r.original_recipient, r.user, r.priority}));
    });
}
