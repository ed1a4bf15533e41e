#include "client/queues/CopyToSend.h"

#include "client/core/QCNet.h"
#include "client/queues/QueueList.h"
#include "client/queues/QueueWindowSteps.h"
#include "client/send/SendOptions.h"
#include "client/send/send_form.h"
#include "shared/db/RecordSet.h"
#include "shared/db/mdlDatabase.h"
#include "shared/log/ErrorGuard.h"
#include "shared/widgets/ZlForm.h"
#include "shared/widgets/ZlPrompt.h"

#include <QApplication>
#include <QCoreApplication>

#include <optional>

namespace zlc {

namespace {

struct ListedRow {
    QString user;
    QDateTime requested;
    QDateTime stop;
    qint32 interval = 0;
    QString message;
};

QDateTime DateOf(const VbValue& value, const char* column)
{
    const std::optional<QDateTime> dt = value.toCDate();
    if (!dt)
        throw VbRuntimeError(13, QLatin1String(column));
    return *dt;
}

std::optional<ListedRow> ReadRow(qint64 id, const CopyKind& kind)
{
    QCNet::OpenDatabase();
    QString sql = QStringLiteral("SELECT \"user\", \"date_time_requested\", \"repeat_stop\", \"repeat_interval\", "
                                 "\"message\" FROM \"messages\" WHERE (\"message_id\" = ?)");
    if (!kind.test.isEmpty())
        sql += QStringLiteral(" AND (") + kind.test + QLatin1Char(')');
    auto rs = QCNet::Db->OpenRecordset(sql + QStringLiteral(" LIMIT 1"), 8, true, true, -1, {id});
    QCoreApplication::processEvents();
    if (rs->Eof())
        return std::nullopt;
    ListedRow row;
    row.user = mdlDatabase::NzText(rs->Fields(QStringLiteral("user")));
    row.requested = DateOf(rs->Fields(QStringLiteral("date_time_requested")), "date_time_requested");
    row.stop = DateOf(rs->Fields(QStringLiteral("repeat_stop")), "repeat_stop");
    const std::optional<qint32> interval = rs->Fields(QStringLiteral("repeat_interval")).toCLng();
    if (!interval)
        throw VbRuntimeError(13, QStringLiteral("repeat_interval"));
    row.interval = *interval;
    row.message = mdlDatabase::NzText(rs->Fields(QStringLiteral("message")));
    return row;
}

// Every available entry of the row's recipient moves to the picked list.
void PickRecipient(send_form& send, const QString& user)
{
    for (int i = 0; i < send.unpicked.ListCount();) {
        if (send.unpicked.Cell(i, 1).trimmed() == user) {
            send.picked.AddItem(send.unpicked.RowText(i));
            send.unpicked.RemoveRow(i);
        } else {
            ++i;
        }
    }
}

void SetOptions(const ListedRow& row, bool sendAtTime)
{
    SendOptionsRecord& o = SendOptions;
    o.ShownSendTime = row.requested;
    o.ShownRepeatStop = row.stop;
    o.ShownRepeatInterval = row.interval;
    o.SendTime = row.requested;
    o.RepeatStop = row.stop;
    o.RepeatInterval = row.interval;
    o.SendTimeSet = sendAtTime;
    o.RepeatSet = true;
}

// Takes the row out of the queue only while it still waits for the
// scheduler: one routed or sent since the read stays (true when deleted).
bool HoldRow(qint64 id)
{
    return QCNet::Db->ExecuteRA(QStringLiteral("DELETE FROM \"messages\" WHERE \"message_id\" = ? AND \"scheduled\" "
                                               "= FALSE AND \"sent\" = FALSE"),
                                -1, {id}) > 0;
}

void CloseOptionsWindow()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("options_form") && w->isVisible())
            w->close();
}

void Notice(const QString& text)
{
    MsgBox(text, ZlButtons::OK, QStringLiteral("Important - Message Held"));
}

}  // namespace

CopyResult CopyToSend(ZlForm& window, ZlList& list, const CopyKind& kind)
{
    ResetErrorCounters();
    BeginBusy(window, true);
    const int selected = FirstSelectedRow(list);
    if (selected < 0) {
        EndBusy(window);
        return CopyResult::NothingSelected;
    }
    const qint64 id = list.Cell(selected, 0).trimmed().toLongLong();
    const QByteArray procedure = kind.procedure.toLatin1();
    send_form* send = QCNet::SendForm;
    const std::optional<ListedRow> row = Guarded(procedure.constData(), [&] { return ReadRow(id, kind); });
    CopyResult result = CopyResult::RowGone;
    if (row && send) {
        send->show_users();
        if (send->unpicked.ListCount() == 0) {
            EndBusy(window);
            return CopyResult::NoRecipients;
        }
        PickRecipient(*send, row->user);
        send->message.setPlainText(row->message);
        SetOptions(*row, kind.sendAtTime);
        result = CopyResult::Copied;
        if (kind.holdRow && !Guarded(procedure.constData(), [&] { return HoldRow(id); }))
            result = CopyResult::NotHeld;
        QCoreApplication::processEvents();
        SendOptions.OptionsApplied = true;
    }
    if (kind.closeOptions)
        CloseOptionsWindow();
    EndBusy(window);
    if (kind.holdRow)
        Notice(result == CopyResult::NotHeld
                   ? QStringLiteral("This message has already been queued for delivery and was not held.")
                   : QStringLiteral("This message will be held until it is sent again.  Be sure to re-send it even "
                                    "if you don't make any changes."));
    window.Unload();
    return result;
}

}  // namespace zlc
