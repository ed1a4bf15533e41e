// The send action: the checks before anything is written, one transaction
// number for the send, one queue row per selected entry, all rows of a send
// committed together (a crash or a failed insert half way leaves none, so a
// resend never pages anyone twice), then the open transaction recorded and
// the counters refreshed.
#include "client/core/QCNet.h"
#include "client/core/RecipientEntry.h"
#include "client/send/send_form.h"
#include "shared/db/RecordSet.h"
#include "shared/db/mdlDatabase.h"
#include "shared/input/InputQueueRow.h"
#include "shared/log/ErrorGuard.h"
#include "shared/net/mdlZLCommonNet.h"
#include "shared/process/mdlZLCommonProcess.h"
#include "shared/widgets/ZlPrompt.h"
#include "shared/text/ZlText.h"

#include <QApplication>
#include <QRegularExpression>

#include <cmath>

namespace zlc {

namespace {

constexpr int kLongestMessage = 16000;

bool BlankText(const QString& text)
{
    static const QRegularExpression blank(QStringLiteral("^[\\r\\n \\t]*$"));
    return blank.match(text).hasMatch();
}

// The sender with the process's user name for "%LoginName%" in any case.
// Read once per send: the name comes from the password file, and every row
// of one send carries the same sender.
QString SenderText()
{
    QString sender = QCNet::Settings.Sender;
    static const QRegularExpression marker(QStringLiteral("%loginname%"), QRegularExpression::CaseInsensitiveOption);
    if (!sender.contains(marker))
        return sender;
    return sender.replace(marker, mdlZLCommon::GetUserName());
}

InputQueueRow::QueueRow RowFor(const QString& name, const QString& key, const QString& text, const QString& sender,
                               qint32 transaction)
{
    const SendOptionsRecord& o = SendOptions;
    const QDateTime now = mdlDatabase::NowCorrected();
    InputQueueRow::QueueRow row;
    const bool adHoc = QCNet::HasMarker(name, QStringLiteral("(A)"));
    row.user = key;
    row.message = text;
    row.frm = sender;
    row.station = QCNet::Settings.Station;
    row.retry_interval = QCNet::RetryInterval;
    row.transaction = transaction;
    row.creator_name = QCNet::CreatorName;
    row.creator_machine = QCNet::CreatorMachine;
    row.original_recipient = key;
    row.due = o.SendTimeSet && o.SendTime > now ? o.SendTime : now;
    if (o.RepeatSet) {
        row.repeat_interval = qint32(std::nearbyint(o.RepeatInterval));
        row.repeat_stop = o.RepeatStop;
    }
    if (adHoc) {
        row.pin = QCNet::Settings.GroupLabelAfter ? name.left(name.size() - 3) : name.mid(3);
        row.original_recipient = key + QLatin1Char('-') + row.pin;
        row.last_try_from_due = true;
    } else if (QCNet::HasMarker(name, QStringLiteral("(L)"))) {
        row.carrier = QStringLiteral("(local)");
    }
    return row;
}

}  // namespace

void send_form::SendRows(const QString& text, qint32 transaction)
{
    // Each entry's two cells are read where they stand: moving the list's
    // current row entry by entry would only repaint the list. It ends on the
    // last entry, as a walk through the list would leave it.
    const QString sender = SenderText();
    const int count = picked.ListCount();
    QList<InputQueueRow::QueueRow> rows;
    rows.reserve(count);
    for (int i = 0; i < count; ++i)
        rows << RowFor(picked.Cell(i, 0), picked.Cell(i, 1), text, sender, transaction);
    if (count > 0)
        picked.setListIndex(count - 1);
    InputQueueRow::InsertQueueRows(*QCNet::Db, rows, "send_form send");
}

void send_form::send_Click()
{
    if (SendBusy)
        return;
    SendBusy = true;
    QCNet::ErrorCount = 0;
    QCNet::ErrorSeries = 0;
    setCursor(Qt::WaitCursor);
    QCoreApplication::processEvents();
    QCNet::DisableSendForm();
    [this] {
        if (QCNet::Settings.ConfirmSend &&
            MsgBox(QStringLiteral("OK to send message?"), ZlButtons::YesNo, QStringLiteral("Send Confirmation")) !=
                ZlAnswer::Yes)
            return;
        bool paused = false;
        std::optional<bool> schedState;
        Guarded("send_form send", [&] {
            QCNet::OpenDatabase();
            auto rs = QCNet::Db->OpenRecordset(QStringLiteral("SELECT \"zephlink_pause\", \"sched_state\" FROM \"control\""));
            paused = !rs->Eof() && rs->Fields(QStringLiteral("zephlink_pause")).toCBool().value_or(false);
            if (!rs->Eof() && !rs->Fields(QStringLiteral("sched_state")).isNull())
                schedState = rs->Fields(QStringLiteral("sched_state")).toCBool();
        });
        if (paused) {
            MsgBox(QStringLiteral("The Zephlink database is locked. Please try again later or contact your network "
                                  "administrator"),
                   ZlButtons::OK, QStringLiteral("Database Locked"));
            return;
        }
        if ((schedState.has_value() && !*schedState) || QCNet::TimeNotSynchronized)
            MsgBox(QStringLiteral("This GUI Client's time is not currently synchronized with the Server. There may be a "
                                  "delay in message delivery"),
                   ZlButtons::OK, QStringLiteral("Time Not Synchronized"));
        const QString typed = message.toPlainText();
        if (picked.ListCount() == 0 || BlankText(typed)) {
            unsetCursor();
            QCoreApplication::processEvents();
            MsgBox(QStringLiteral("No users, no message, or invalid setup info"), ZlButtons::OK,
                   QStringLiteral("Can't Send Message"));
            return;
        }
        // The box holds line feeds; the row keeps the CR LF breaks typed.
        QString text = typed;
        text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
        text = ZlText::CutChars(text, kLongestMessage);
        const qint32 transaction = Guarded("send_form send", [] { return mdlDatabase::GetUniqueId(*QCNet::Db); });
        SendRows(text, transaction);
        // Recorded only once its rows are in: a send that never committed
        // is not followed.
        QCNet::SentTransactions.AddUnique(QString::number(transaction), VbValue(true), VbValue::vbBoolean);
        update_counters();
        for (const char* frame : {"  SEN", "    SE", "      S", "D     S", "ND      ", "END    "}) {
            send.setText(QLatin1String(frame));
            mdlZLCommon::Pause(0.03);
        }
        send.setText(QStringLiteral("SEND"));
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == QLatin1String("options_form"))
                w->close();
        SendOptions.SendTimeSet = false;
        SendOptions.RepeatSet = false;
        SendOptions.OptionsApplied = false;
        if (QCNet::Settings.ClearOnSend) {
            ClearMessageText();
            ClearSelectedRecipients();
        }
    }();
    unsetCursor();
    QCoreApplication::processEvents();
    QCNet::EnableSendForm();
    SendBusy = false;
}

void send_form::ClearMessageText() { message.clear(); }

}  // namespace zlc
