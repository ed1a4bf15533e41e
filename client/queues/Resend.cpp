#include "client/queues/Resend.h"

#include "client/core/QCNet.h"
#include "client/queues/QueueList.h"
#include "client/queues/QueueWindowSteps.h"
#include "client/send/send_form.h"
#include "shared/db/RecordSet.h"
#include "shared/db/mdlDatabase.h"
#include "shared/input/InputQueueRow.h"
#include "shared/log/ErrorGuard.h"

#include <QCoreApplication>

#include <optional>

namespace zlc {

namespace {

std::optional<InputQueueRow::QueueRow> ReadListed(qint64 id)
{
    auto rs = QCNet::Db->OpenRecordset(QStringLiteral("SELECT \"user\", \"pin\", \"frm\", \"message\" FROM "
                                                      "\"messages\" WHERE (\"message_id\" = ?) LIMIT 1"),
                                       8, true, true, -1, {id});
    QCoreApplication::processEvents();
    if (rs->Eof())
        return std::nullopt;
    InputQueueRow::QueueRow row;
    row.user = mdlDatabase::NzText(rs->Fields(QStringLiteral("user")));
    // A row without a recipient would be queued for nobody.
    if (row.user.trimmed().isEmpty())
        return std::nullopt;
    row.pin = mdlDatabase::NzText(rs->Fields(QStringLiteral("pin")));
    row.frm = mdlDatabase::NzText(rs->Fields(QStringLiteral("frm")));
    row.message = mdlDatabase::NzText(rs->Fields(QStringLiteral("message")));
    row.original_recipient = row.user;
    row.last_recipient = row.user;
    row.station = QCNet::Settings.Station;
    row.retry_interval = QCNet::RetryInterval;
    row.creator_name = QCNet::CreatorName;
    row.creator_machine = QCNet::CreatorMachine;
    return row;
}

}  // namespace

int ResendSelected(QWidget& window, ZlList& list, const QString& procedure)
{
    ResetErrorCounters();
    BeginBusy(window, true);
    const QByteArray proc = procedure.toLatin1();
    Guarded(proc.constData(), [] { QCNet::OpenDatabase(); });
    QCoreApplication::processEvents();
    int inserted = 0;
    const int count = list.ListCount();
    for (int i = 0; i < count && i < list.ListCount(); ++i) {
        if (!list.IsSelected(i))
            continue;
        MakeCurrent(list, i);
        const qint64 id = list.Cell(i, 0).trimmed().toLongLong();
        std::optional<InputQueueRow::QueueRow> row = Guarded(proc.constData(), [&] { return ReadListed(id); });
        if (!row)
            continue;
        row->transaction = Guarded(proc.constData(), [] { return mdlDatabase::GetUniqueId(*QCNet::Db); });
        InputQueueRow::InsertQueueRow(*QCNet::Db, *row, proc.constData());
        ++inserted;
        QCNet::OpenTransactions.AddUnique(QString::number(row->transaction), VbValue(true), 0);
    }
    if (QCNet::SendForm)
        QCNet::SendForm->update_counters();
    EndBusy(window);
    return inserted;
}

}  // namespace zlc
