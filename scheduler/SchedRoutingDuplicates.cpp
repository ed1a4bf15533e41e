// Duplicate suppression within one send: the keys (transaction|recipient)
// routed in the last two to three minutes, kept in memory only, aged once
// per change of minute by the tick.
#include "scheduler/SchedRoutingRow.h"

#include "shared/db/DBObject.h"
#include "shared/log/ErrorGuard.h"
#include "shared/process/ProcessContext.h"
#include "shared/db/RecordSet.h"

using namespace SchedRoutingDetail;

bool SchedRouting::FindTrans(qint32 transaction, const QString& recipient)
{
    ctx().ErrorCount = 0;
    ctx().ErrorStage = 0;
    const QString duplicateKey = QString::number(transaction) + QLatin1Char('|') + recipient;
    // A key already present keeps its age: repeated hits do not prolong it.
    return Guarded("FindTrans", [&] { return RecentTransactions.AddUnique(duplicateKey, VbValue(false)) == 0; });
}

void SchedRouting::IncTransLife()
{
    ctx().ErrorCount = 0;
    ctx().ErrorStage = 0;
    Guarded("IncTransLife", [&] {
        qint32 i = 1;
        while (i <= RecentTransactions.Count()) {
            const qint32 age = RecentTransactions.GetValueByIndex(i).toCLng().value_or(0);
            if (age > 1) {
                RecentTransactions.RemoveByIndex(i);
            } else {
                RecentTransactions.SetValueByIndex(i, VbValue(qint32(age + 1)));
                ++i;
            }
        }
    });
}

bool SchedRouting::isDuplicate(const Row& r, const QString& recipientName, const PassState& pass)
{
    // The key enters the list for every plain row, also one let through.
    const bool seen = FindTrans(r.transaction, recipientName);
    if (!seen || r.user == pass.forwardThroughRecipient)
        return false;
    // A remembered key alone is not enough: a recipient failover back to an
    // earlier recipient brings the send's only row for it again. Delete the
    // row only while another row of the send is addressed to the same
    // recipient, compared exactly as the key is.
    return Guarded("schedule_messages", [&] {
        auto rs = db().OpenRecordset(QStringLiteral("SELECT \"user\", \"pin\" FROM \"messages\""
                                                   " WHERE \"transaction\" = ? AND \"message_id\" <> ?"),
                                    8, true, true, -1, Bind({r.transaction, r.message_id}));
        for (; !rs->Eof(); rs->MoveNext()) {
            if (rs->Fields(QStringLiteral("user")).toText() != r.user)
                continue;
            if (r.ad_hoc && rs->Fields(QStringLiteral("pin")).toText() != r.pin)
                continue;
            return true;
        }
        return false;
    });
}
