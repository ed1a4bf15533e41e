/*
 * Cancels messages that are still unsent, picked from the pending list. action_Click opens the
 * database and walks the list once; for each selected row CancelRow marks the message finished in
 * the table, then the row leaves the list. At the end the send window updates its counters and the
 * list is read again. The database steps run through Guarded.
 */
#include "client/queues/pending_form.h"

#include "client/core/ClientWindowRegistry.h"
#include "client/core/QCNet.h"
#include "client/queues/QueueList.h"
#include "client/queues/QueueWindowSteps.h"
#include "client/send/send_form.h"
#include "shared/db/mdlDatabase.h"
#include "shared/log/ErrorGuard.h"

#include <QCoreApplication>

namespace zlc {

namespace {

const QueueListWindow::Kind kPending{"pending_form",    "Pending Messages",         "Requested",
                                     "date_time_requested", "\"sent\" = FALSE", "pending_form RefreshLIst",
                                     "\"sent\" = FALSE",  true,              true};

// The row completed with an error at the time of the cancel and released
// from its claim; a row delivered or failed since the read keeps its outcome.
void CancelRow(qint64 id)
{
    const QVariant now = mdlDatabase::BindValue(VbValue(mdlDatabase::NowCorrected()));
    // The test on sent also makes a second run harmless: once the row is marked, the statement
    // matches nothing and the first times stay.
    QCNet::Db->Execute(QStringLiteral("UPDATE \"messages\" SET \"sent\" = TRUE, \"scheduled\" = TRUE, \"error\" = TRUE, "
                                      "\"date_time_sent\" = ?, \"last_try\" = ?, \"lock\" = FALSE WHERE "
                                      "(\"message_id\" = ?) AND (\"sent\" = FALSE)"),
                       -1, {now, now, id});
}

}  // namespace

pending_form::pending_form() : TransactionListWindow(kPending, "Command1", "Cancel") {}

void pending_form::action_Click()
{
    ResetErrorCounters();
    BeginBusy(*this, true);
    Guarded("pending_form command1", [] { QCNet::OpenDatabase(); });
    // i moves on only past an unselected row, because RemoveRow slides the next row into place i.
    // With rows 0 and 1 selected, both go at i = 0.
    for (int i = 0; i < Status_Grid.ListCount();) {
        MakeCurrent(Status_Grid, i);
        if (!Status_Grid.IsSelected(i)) {
            ++i;
            continue;
        }
        const qint64 id = Status_Grid.Cell(i, 0).trimmed().toLongLong();
        Guarded("pending_form command1", [id] { CancelRow(id); });
        QCoreApplication::processEvents();
        Status_Grid.RemoveRow(i);
        // A cancelled row is stored as an error, so the flag is set before update_counters runs
        // below.
        if (QCNet::SendForm)
            QCNet::SendForm->SuppressFailureWarning = true;
    }
    QCoreApplication::processEvents();
    if (QCNet::SendForm)
        QCNet::SendForm->update_counters();
    RefreshList();
    EndBusy(*this);
}

void pending_form::Register()
{
    QCNet::RegisterWindow(QStringLiteral("pending_form"),
                          [] { OpenClientWindowOnce(QStringLiteral("pending_form"), [] { return new pending_form; }); });
}

}  // namespace zlc
