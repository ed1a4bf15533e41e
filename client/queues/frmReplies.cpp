#include "client/queues/frmReplies.h"

#include "client/core/ClientWindowRegistry.h"
#include "client/core/QCNet.h"
#include "client/queues/QueueList.h"
#include "client/queues/QueueListWindow.h"
#include "client/queues/QueueText.h"
#include "client/queues/QueueWindowSteps.h"
#include "client/queues/frmRecipients.h"
#include "client/queues/frmReplyDetails.h"
#include "client/send/send_form.h"
#include "shared/db/DBObject.h"
#include "shared/db/RecordSet.h"
#include "shared/input/InputQueueRow.h"
#include "shared/db/mdlDatabase.h"
#include "shared/log/ErrorGuard.h"
#include "shared/registry/mdlZLRegistry.h"
#include "shared/widgets/ZlPrompt.h"
#include "shared/widgets/ZlTwips.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QHBoxLayout>
#include <QPointer>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace zlc {

namespace {

using Compare = ZlList::Compare;

QString PlacementKey() { return kClientKey + QStringLiteral("\\Window"); }

// The leading number of a stored placement value; 0 when it has none.
int LeadingNumber(const QString& text)
{
    const auto m = QRegularExpression(QStringLiteral("^\\s*(-?\\d+)")).match(text);
    return m.hasMatch() ? m.captured(1).toInt() : 0;
}

QString LocalRecipient() { return QCNet::SendForm ? QCNet::SendForm->LocalRecipient : QString(); }

void NoneSelectedBox() { MsgBox(QStringLiteral("No message selected"), ZlButtons::OK, QStringLiteral("Warning")); }

// The carrier a reply is answered on: what follows the first blank of the
// Carrier text ("(local) eml" gives "eml"), else the whole text.
QString RouteCarrier(const QString& carrier)
{
    const int blank = carrier.indexOf(QLatin1Char(' '));
    return blank >= 0 && blank < carrier.size() - 1 ? carrier.mid(blank + 1) : carrier;
}

QString FirstUser(const QString& sql, const QVariantList& params)
{
    auto rs = QCNet::Db->OpenRecordset(QStringLiteral("SELECT \"user\" FROM \"users\" WHERE ") + sql +
                                           QStringLiteral(" LIMIT 1"),
                                       8, true, true, -1, params);
    return rs->Eof() ? QString() : mdlDatabase::NzText(rs->Fields(QStringLiteral("user")));
}

// The recipient an answer goes to, and whether it is an ad-hoc one; "" none.
QString ReplyRoute(const QString& sender, const QString& route, bool& adHoc)
{
    QCNet::OpenDatabase();
    adHoc = false;
    QString user = FirstUser(QStringLiteral("\"id\" = ? AND \"carrier\" = ? ORDER BY \"user\""), {sender, route});
    if (user.isEmpty() && route == QLatin1String("(local)"))
        user = FirstUser(QStringLiteral("\"user\" = ? AND \"local\" = TRUE"), {sender});
    if (user.isEmpty())
        user = FirstUser(QStringLiteral("\"emailto\" = ? AND \"carrier\" = ? ORDER BY \"user\""), {sender, route});
    if (user.isEmpty())
        user = FirstUser(QStringLiteral("\"user\" = ? AND \"carrier\" = ?"), {sender, route});
    if (user.isEmpty()) {
        user = FirstUser(QStringLiteral("\"ad_hoc\" = TRUE AND \"carrier\" = ? ORDER BY \"user\""), {route});
        adHoc = !user.isEmpty();
    }
    return user;
}

// One copy of a reply for a chosen recipient: the reply's own values, a
// missing one as the empty value of its column, due now and routed anew.
InputQueueRow::QueueRow CopyOfReply(const RecordSet& rs, const QString& target)
{
    const auto text = [&rs](const char* column) { return mdlDatabase::NzText(rs.Fields(QLatin1String(column))); };
    const auto number = [&rs](const char* column) { return rs.Fields(QLatin1String(column)).toCLng().value_or(0); };
    InputQueueRow::QueueRow row;
    row.user = target;
    row.pin = text("pin");
    row.message = text("message");
    row.carrier = text("carrier");
    row.frm = text("frm");
    row.station = number("station");
    row.transaction = number("transaction");
    row.creator_name = text("creator_name");
    row.creator_machine = text("creator_machine");
    row.original_recipient = text("original_recipient");
    row.last_recipient = target;
    row.priority = number("priority");
    // The copy's last try is now: the row writer counts back the retry
    // interval and a second.
    row.retry_interval = -1;
    return row;
}

}  // namespace

frmReplies::frmReplies() : ZlForm(QStringLiteral("frmReplies"))
{
    setWindowFlags(Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    setWindowTitle(QStringLiteral("Replies"));
    lstMessages.setObjectName(QStringLiteral("lstMessages"));
    PrepareQueueList(lstMessages,
                     {QStringLiteral("Message Id"), QStringLiteral("Sender"), QStringLiteral("Received"),
                      QStringLiteral("Message"), QStringLiteral("Carrier")},
                     {});
    for (auto [column, twips] : {std::pair{0, 1000}, {1, 2000}, {2, 2000}, {3, 3000}})
        lstMessages.setColumnWidth(column, ZlTwips::ToPixels(twips));
    lstMessages.FitDateTimeColumn(2);
    auto* box = new QVBoxLayout(this);  // owned by the window
    box->addWidget(&lstMessages);
    auto* row = new QHBoxLayout;  // owned by box
    for (auto [button, name, caption] :
         {std::tuple{&btnRefresh, "btnRefresh", "Refresh"}, {&btnResolved, "btnResolved", "Resolved"},
          {&btnReply, "btnReply", "Reply"}, {&btnMove, "btnMove", "Move"}, {&btnCopy, "btnCopy", "Copy"},
          {&btnDetails, "btnDetails", "Details"}, {&btnClose, "btnClose", "Close"}}) {
        button->setObjectName(QLatin1String(name));
        button->setText(QLatin1String(caption));
        button->setMinimumWidth(ZlTwips::ToPixels(975));
        row->addWidget(button);
    }
    box->addLayout(row);
    resize(ZlTwips::ToPixels(9495), ZlTwips::ToPixelsY(4875));
    move(ZlTwips::ToPixels(180), ZlTwips::ToPixelsY(465));
    setDefaultButton(&btnClose);
    tmrCheckForReplies.setObjectName(QStringLiteral("tmrCheckForReplies"));
    tmrCheckForReplies.setInterval(3000);
    connect(&tmrCheckForReplies, &QTimer::timeout, this, &frmReplies::tmrCheckForReplies_Timer);
    connect(&btnRefresh, &QPushButton::clicked, this, &frmReplies::btnRefresh_Click);
    connect(&btnResolved, &QPushButton::clicked, this, &frmReplies::btnResolved_Click);
    connect(&btnReply, &QPushButton::clicked, this, &frmReplies::btnReply_Click);
    connect(&btnMove, &QPushButton::clicked, this, &frmReplies::btnMove_Click);
    connect(&btnCopy, &QPushButton::clicked, this, &frmReplies::btnCopy_Click);
    connect(&btnDetails, &QPushButton::clicked, this, &frmReplies::btnDetails_Click);
    connect(&btnClose, &QPushButton::clicked, this, [this] { Unload(); });
    connect(&lstMessages, &QTreeWidget::itemDoubleClicked, this, &frmReplies::btnDetails_Click);
    connect(&lstMessages, &ZlList::MouseUp, this, [this](Qt::MouseButton, const QPoint& at) {
        lstMessages_HeaderClick(lstMessages.HeaderColumnAt(at));
    });
}

void frmReplies::Load()
{
    ResetErrorCounters();
    if (QCNet::SendForm)
        setWindowIcon(QCNet::SendForm->windowIcon());
    using namespace mdlZLRegistry;
    const QString key = PlacementKey();
    QPoint at = pos();
    if (ValueExists(key, QStringLiteral("RepliesTop"), HKEY_CURRENT_USER) == QLatin1String("True"))
        at.setY(ZlTwips::ToPixelsY(LeadingNumber(QueryValueCU(key, QStringLiteral("RepliesTop")))));
    if (ValueExists(key, QStringLiteral("RepliesLeft"), HKEY_CURRENT_USER) == QLatin1String("True"))
        at.setX(ZlTwips::ToPixels(LeadingNumber(QueryValueCU(key, QStringLiteral("RepliesLeft")))));
    move(at);
    if (LocalRecipient().isEmpty()) {
        MsgBox(QStringLiteral("No Local Recipient exists with the Sender value used by this Zephlink Client"),
               ZlButtons::OK, QStringLiteral("No Local Recipient Found"));
        Unload();
        return;
    }
    QCNet::ShowWait();
    SuppressBlink = true;
    RefreshList();
    SortByRequestedAscending();
    QCNet::HideWait();
    tmrCheckForReplies.start();
}

int frmReplies::PollInterval(int freq) { return freq > 5 ? freq * 500 : 3000; }

bool frmReplies::ReadReplies()
{
    QPointer<frmReplies> self(this);
    FreshRows.Clear();
    qint64 last = QDateTime::currentMSecsSinceEpoch();
    ReadQueueRows(QStringLiteral("SELECT \"message_id\", \"frm\", \"carrier\", \"date_time_requested\", \"message\" FROM "
                                 "\"messages\" WHERE ((\"user\" = ?) AND (\"sent\" = FALSE) AND (\"scheduled\" = TRUE))"),
                  {LocalRecipient()}, [&](const StreamRow& rs) {
                      const QString id = rs.Fields(QStringLiteral("message_id")).toText().trimmed();
                      FreshRows.Add(id, VbValue(QueueRowText(
                                            {id, mdlDatabase::NzText(rs.Fields(QStringLiteral("frm"))),
                                             QueueDateText(rs.Fields(QStringLiteral("date_time_requested"))),
                                             QueueMessageText(rs.Fields(QStringLiteral("message"))),
                                             mdlDatabase::NzText(rs.Fields(QStringLiteral("carrier")))})));
                      // Events run at most every 50 ms; a window closed meanwhile stops the read.
                      if (QDateTime::currentMSecsSinceEpoch() - last >= 50) {
                          QCoreApplication::processEvents();
                          last = QDateTime::currentMSecsSinceEpoch();
                      }
                      return self && !self->Unloaded();
                  });
    return self && !self->Unloaded();
}

void frmReplies::RefreshList()
{
    if (Refreshing)
        return;
    Refreshing = true;
    ResetErrorCounters();
    QPointer<frmReplies> self(this);
    const bool read = Guarded("frmReplies RefreshList", [this] { return ReadReplies(); });
    if (!self)
        return;
    if (read && FreshRows.NamesAsString() != ShownRows.NamesAsString()) {
        if (FreshRows.Count() > ShownRows.Count() && !SuppressBlink && QCNet::SendForm)
            QCNet::SendForm->tmrReceiveFlash.start();
        SelectedIdList.Clear();
        for (int row : lstMessages.SelectedRows())
            SelectedIdList.Add(lstMessages.Cell(row, 0), VbValue(false));
        Rebuild();
        QCoreApplication::processEvents();
        if (!self)
            return;
    }
    Refreshing = false;
    SuppressBlink = false;
}

void frmReplies::Rebuild()
{
    ShownRows = FreshRows;
    FreshRows = NVPList();
    QStringList texts;
    for (int i = 1; i <= ShownRows.Count(); ++i)
        texts << ShownRows.GetValueByIndex(i).toText();
    lstMessages.setUpdatesEnabled(false);
    lstMessages.Clear();
    lstMessages.AddItems(texts);
    for (int i = 0; i < lstMessages.ListCount(); ++i)
        if (SelectedIdList.GetIndexByName(lstMessages.Cell(i, 0)) >= 1)
            lstMessages.setSelected(i, true);
    lstMessages.setUpdatesEnabled(true);
    if (SelectedIdList.Count() == 0)
        ShowListEnd(lstMessages);
}

void frmReplies::Sort(const QString& routine)
{
    const QueueSortKey sender{1, Compare::Text}, received{2, Compare::DateTime}, message{3, Compare::Text};
    if (routine.startsWith(QLatin1String("SortByFrom")))
        SortQueueList(lstMessages, routine, {sender, received, message}, 1);
    else if (routine.startsWith(QLatin1String("SortByRequested")))
        SortQueueList(lstMessages, routine, {received, sender, message}, 2);
    else
        SortQueueList(lstMessages, routine, {message, sender, received}, 3);
}

void frmReplies::lstMessages_HeaderClick(int column)
{
    static const char* words[] = {nullptr, "From", "Requested", "Message", nullptr};
    if (column >= 1 && column <= 3)
        Sort(HeaderSortRoutine(QLatin1String(words[column])));
}

void frmReplies::tmrCheckForReplies_Timer()
{
    tmrCheckForReplies.stop();
    QPointer<frmReplies> self(this);
    RefreshList();
    if (!self || Unloaded())
        return;
    tmrCheckForReplies.setInterval(PollInterval(QCNet::Settings.Freq));
    tmrCheckForReplies.start();
}

void frmReplies::btnRefresh_Click()
{
    setCursor(Qt::WaitCursor);
    QCoreApplication::processEvents();
    lstMessages.clearSelection();
    RefreshList();
    unsetCursor();
    QCoreApplication::processEvents();
}

void frmReplies::btnDetails_Click()
{
    ResetErrorCounters();
    BeginBusy(*this, true);
    const int row = FirstSelectedRow(lstMessages);
    if (row < 0) {
        NoneSelectedBox();
    } else {
        const int current = lstMessages.ListIndex() >= 0 ? lstMessages.ListIndex() : row;
        frmReplyDetails details(*this);
        const bool found = Guarded("frmReplies btnDetails", [&] { return details.LoadReply(current); });
        if (found)
            Prompt().RunModal(details);
        else
            btnRefresh_Click();  // the reply has gone
    }
    EndBusy(*this);
}

QList<qint64> frmReplies::SelectedIds() const
{
    QList<qint64> ids;
    for (int row : lstMessages.SelectedRows())
        ids << lstMessages.Cell(row, 0).trimmed().toLongLong();
    return ids;
}

bool frmReplies::NoneSelected()
{
    if (!lstMessages.SelectedRows().isEmpty())
        return false;
    NoneSelectedBox();
    return true;
}

void frmReplies::RunAll(const char* procedure, const std::function<void()>& statements)
{
    // One transaction per click: a batch that fails part way runs again
    // whole and never writes its first rows twice.
    Guarded(procedure, [&] {
        QCNet::OpenDatabase();
        QCNet::Db->Transaction(statements, 30);
    });
}

void frmReplies::btnReply_Click()
{
    const QList<int> rows = lstMessages.SelectedRows();
    if (rows.size() > 1) {
        MsgBox(QStringLiteral("You can only reply to a single message at a time"), ZlButtons::OK,
               QStringLiteral("Reply Failure"));
        return;
    }
    if (rows.isEmpty()) {
        NoneSelectedBox();
        return;
    }
    send_form* send = QCNet::SendForm;
    const QString sender = lstMessages.Cell(rows.first(), 1);
    const QString route = RouteCarrier(lstMessages.Cell(rows.first(), 4));
    bool adHoc = false;
    ResetErrorCounters();
    const QString user = Guarded("frmReplies btnReply", [&] { return ReplyRoute(sender, route, adHoc); });
    const auto noRoute = [] {
        MsgBox(QStringLiteral("There is no available way to reply to this message"), ZlButtons::OK,
               QStringLiteral("No Reply Route"));
    };
    if (user.isEmpty() || !send) {
        noRoute();
        return;
    }
    send->picked.Clear();
    send->show_users();
    if (adHoc) {
        const QString name = QCNet::Settings.GroupLabelAfter ? sender + QStringLiteral("(A)")
                                                             : QStringLiteral("(A)") + sender;
        send->picked.AddItem(name + QLatin1Char('\t') + user);
    } else {
        int found = -1;
        for (int i = 0; i < send->unpicked.ListCount() && found < 0; ++i)
            if (send->unpicked.Cell(i, 1) == user)
                found = i;
        if (found < 0) {
            noRoute();
            return;
        }
        send->picked.AddItem(send->unpicked.RowText(found));
        send->unpicked.RemoveRow(found);
    }
    send->message.clear();
    send->activateWindow();
    send->message.setFocus();
}

void frmReplies::btnResolved_Click()
{
    ResetErrorCounters();
    BeginBusy(*this, true);
    if (!NoneSelected()) {
        const QList<qint64> ids = SelectedIds();
        RunAll("frmReplies btnResolved", [&ids] {
            const QVariant now = mdlDatabase::BindValue(VbValue(mdlDatabase::NowCorrected()));
            for (qint64 id : ids)
                QCNet::Db->Execute(
                    QStringLiteral("UPDATE \"messages\" SET \"sent\" = TRUE, \"date_time_sent\" = ? WHERE "
                                   "\"message_id\" = ?"),
                    -1, {now, id});
        });
    }
    RefreshList();
    EndBusy(*this);
}

void frmReplies::Pick(const QString& what)
{
    ActionList.Clear();
    action = what;
    frmRecipients picker(*this);
    picker.Load();
    Prompt().RunModal(picker);
}

void frmReplies::btnMove_Click()
{
    ResetErrorCounters();
    setCursor(Qt::WaitCursor);
    if (!NoneSelected()) {
        Pick(QStringLiteral("Move"));
        int count = 0;
        if (ActionList.Count() == 1) {
            const QString target = ActionList.GetNameByIndex(1);
            const QList<qint64> ids = SelectedIds();
            RunAll("frmReplies btnMove", [&] {
                for (qint64 id : ids)
                    QCNet::Db->Execute(QStringLiteral("UPDATE \"messages\" SET \"scheduled\" = FALSE, \"user\" = ? "
                                                      "WHERE \"message_id\" = ?"),
                                       -1, {target, id});
            });
            count = ids.size();
        }
        MsgBox(QString::number(count) + QStringLiteral(" Messages moved"), ZlButtons::OK,
               QStringLiteral("Move Results"));
    }
    RefreshList();
    unsetCursor();
}

void frmReplies::btnCopy_Click()
{
    ResetErrorCounters();
    setCursor(Qt::WaitCursor);
    if (!NoneSelected()) {
        Pick(QStringLiteral("Copy"));
        const QList<qint64> ids = SelectedIds();
        QList<InputQueueRow::QueueRow> rows;
        Guarded("frmReplies btnCopy", [&] {
            rows.clear();
            QCNet::OpenDatabase();
            for (qint64 id : ids) {
                auto rs = QCNet::Db->OpenRecordset(
                    QStringLiteral("SELECT * FROM \"messages\" WHERE \"message_id\" = ? LIMIT 1"), 8, true, true, -1,
                    {id});
                if (rs->Eof())
                    continue;  // gone since the list was filled
                for (int i = 1; i <= ActionList.Count(); ++i)
                    rows << CopyOfReply(*rs, ActionList.GetNameByIndex(i));
            }
        });
        // All copies of one click in one transaction, run again whole.
        InputQueueRow::InsertQueueRows(*QCNet::Db, rows, "frmReplies btnCopy");
        MsgBox(QString::number(rows.size()) + QStringLiteral(" Messages copied"), ZlButtons::OK,
               QStringLiteral("Copy Results"));
    }
    RefreshList();
    unsetCursor();
}

void frmReplies::Form_Unload(int& Cancel)
{
    (void)Cancel;
    tmrCheckForReplies.stop();
    using namespace mdlZLRegistry;
    const QString key = PlacementKey();
    const QRect g = geometry();
    // Written only into a key the client's settings made.
    for (auto [name, twips] : {std::pair{"RepliesTop", ZlTwips::FromPixelsY(g.top())},
                               {"RepliesLeft", ZlTwips::FromPixels(g.left())},
                               {"RepliesHeight", ZlTwips::FromPixelsY(g.height())},
                               {"RepliesWidth", ZlTwips::FromPixels(g.width())}})
        SkipFailure([&, name = name, twips = twips] {
            SetValueCU(key, QLatin1String(name), VbValue(QString::number(twips)), REG_SZ);
        });
    if (QCNet::SendForm) {
        QCNet::SendForm->activateWindow();
        QCNet::SendForm->setFocus();
    }
}

void frmReplies::Register()
{
    QCNet::RegisterWindow(QStringLiteral("frmReplies"),
                          [] { OpenClientWindowOnce(QStringLiteral("frmReplies"), [] { return new frmReplies; }); });
}

}  // namespace zlc
