/*
 * Lists the unrouted messages of one station and lets the user withdraw, edit or copy them.
 * Queries supplies the SQL for the list, and every action reads the selection from Status_Grid.
 * Delete changes the table row by row and then refreshes the list, while Edit and Copy share
 * CopySelected and differ only in its flag.
 */
#include "client/queues/sched_form.h"

#include "client/core/ClientWindowRegistry.h"
#include "client/core/QCNet.h"
#include "client/queues/QueueList.h"
#include "client/queues/QueueWindowSteps.h"
#include "client/send/send_form.h"
#include "shared/db/DBObject.h"
#include "shared/log/ErrorGuard.h"
#include "shared/process/mdlZLCommonProcess.h"

namespace zlc {

namespace {

// The single ? in the condition is filled by the one value Queries returns beside the SQL, so the
// two must change together.
const QueueListWindow::Kind kSched{"sched_form",
                                   "Scheduled Messages",
                                   "Scheduled",
                                   "date_time_requested",
                                   "\"station\" = ? AND \"scheduled\" = FALSE AND \"sent\" = FALSE AND \"error\" = FALSE",
                                   "sched_form RefreshList",
                                   "\"sent\" = FALSE",
                                   true,
                                   false};

// Out of the queue but kept: routing and the connectors pass the row by and
// the client counts it as failed. A row completed since the read keeps its
// outcome.
void WithdrawRow(qint64 id)
{
    // Testing sent again here covers the time between filling the list and the click, and a
    // repeated run changes nothing.
    QCNet::Db->Execute(QStringLiteral("UPDATE \"messages\" SET \"scheduled\" = TRUE, \"sent\" = TRUE, \"error\" = TRUE "
                                      "WHERE (\"message_id\" = ?) AND (\"sent\" = FALSE)"),
                       -1, {id});
}

}  // namespace

sched_form::sched_form() : QueueListWindow(kSched)
{
    NameButton(btnDelete, "btnDelete", "Delete");
    NameButton(btnEdit, "btnEdit", "Edit");
    NameButton(btnCopy, "btnCopy", "Copy");
    PlaceButtons({&refresh_button, &btnDelete, &btnEdit, &btnCopy, &close});
    connect(&btnDelete, &QPushButton::clicked, this, &sched_form::btnDelete_Click);
    connect(&btnEdit, &QPushButton::clicked, this, &sched_form::btnEdit_Click);
    connect(&btnCopy, &QPushButton::clicked, this, &sched_form::btnCopy_Click);
    // The slot takes no arguments, so Qt drops the item and column: a double click does just what
    // the Edit button does.
    connect(&Status_Grid, &QTreeWidget::itemDoubleClicked, this, &sched_form::btnEdit_Click);
}

QList<QueueQuery> sched_form::Queries() const
{
    // message_id must stay the first column, since btnDelete_Click reads the id from cell 0.
    return {{QStringLiteral("SELECT \"message_id\", \"user\", \"pin\", \"date_time_requested\", \"message\" FROM "
                            "\"messages\" WHERE ") +
                 QLatin1String(kind().condition),
             {QCNet::Settings.Station}}};
}

void sched_form::RefreshList()
{
    // Every refresh puts the window back over the send window.
    if (QCNet::SendForm)
        mdlZLCommon::center_on_form(this, QCNet::SendForm);
    QueueListWindow::RefreshList();
}

void sched_form::btnDelete_Click()
{
    ResetErrorCounters();
    setEnabled(false);
    Guarded("sched_form btnDelete", [] { QCNet::OpenDatabase(); });
    // The count can be taken once because this loop removes no rows from the list; withdrawn ones
    // stay visible until the refresh.
    const int count = Status_Grid.ListCount();
    for (int i = 0; i < count; ++i) {
        MakeCurrent(Status_Grid, i);
        if (!Status_Grid.IsSelected(i))
            continue;
        const qint64 id = Status_Grid.Cell(i, 0).trimmed().toLongLong();
        Guarded("sched_form btnDelete", [id] { WithdrawRow(id); });
    }
    // Must come before the click below: Qt ignores click() on a disabled button, and a disabled
    // window disables its child buttons.
    setEnabled(true);
    refresh_button.click();
}

void sched_form::btnEdit_Click() { CopySelected(QStringLiteral("sched_form edit"), true); }

void sched_form::btnCopy_Click() { CopySelected(QStringLiteral("sched_form btnCopy"), false); }

void sched_form::Form_Unload(int& Cancel)
{
    (void)Cancel;
    // Cancel is left as it came, so this handler does not stop the window from closing.
    ReturnToSendForm(false, true);
}

void sched_form::Register()
{
    QCNet::RegisterWindow(QStringLiteral("sched_form"),
                          [] { OpenClientWindowOnce(QStringLiteral("sched_form"), [] { return new sched_form; }); });
}

}  // namespace zlc
