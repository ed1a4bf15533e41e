#include "client/queues/QueueListWindow.h"

#include "client/core/QCNet.h"
#include "client/queues/CopyToSend.h"
#include "client/queues/QueueList.h"
#include "client/queues/QueueText.h"
#include "client/queues/QueueWindowSteps.h"
#include "client/send/send_form.h"
#include "shared/db/DBObject.h"
#include "shared/log/ErrorGuard.h"
#include "shared/process/mdlZLCommonProcess.h"
#include "shared/widgets/ZlPrompt.h"
#include "shared/widgets/ZlTwips.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

namespace zlc {

QueueListWindow::QueueListWindow(const Kind& kind) : ZlForm(QLatin1String(kind.name)), kind_(kind)
{
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setWindowTitle(QLatin1String(kind.caption));
    Status_Grid.setObjectName(QStringLiteral("Status_Grid"));
    const QString time = QLatin1String(kind.timeHeader);
    // The day-number column is named for the time it carries.
    const QString number = QString::fromLatin1(kind.timeHeader == QLatin1String("Sent") ? "sent" : "requested");
    PrepareQueueList(Status_Grid,
                     {QStringLiteral("Message Id"), time, QStringLiteral("Sent To"), QStringLiteral("Message"),
                      number + QStringLiteral(" as float")},
                     {4});
    Status_Grid.setColumnWidth(0, ZlTwips::ToPixels(1000));
    Status_Grid.setColumnWidth(1, ZlTwips::ToPixels(2000));
    Status_Grid.setColumnWidth(2, ZlTwips::ToPixels(2000));
    Status_Grid.FitDateTimeColumn(1);
    NameButton(refresh_button, "refresh_button", "Refresh");
    NameButton(close, "close", "Close");
    resize(ZlTwips::ToPixels(9495), ZlTwips::ToPixelsY(3435));
    setDefaultButton(&close);
    connect(&refresh_button, &QPushButton::clicked, this, &QueueListWindow::refresh_button_Click);
    connect(&close, &QPushButton::clicked, this, &QueueListWindow::close_Click);
    connect(&Status_Grid, &ZlList::MouseUp, this, [this](Qt::MouseButton, const QPoint& at) {
        Status_Grid_HeaderClick(Status_Grid.HeaderColumnAt(at));
    });
}

void QueueListWindow::NameButton(QPushButton& button, const char* name, const char* caption)
{
    button.setObjectName(QLatin1String(name));
    button.setText(QLatin1String(caption));
    button.setMinimumWidth(ZlTwips::ToPixels(975));
}

void QueueListWindow::PlaceButtons(const QList<QPushButton*>& buttons)
{
    auto* box = new QVBoxLayout(this);  // owned by the window
    box->addWidget(&Status_Grid);
    auto* row = new QHBoxLayout;  // owned by box
    for (QPushButton* b : buttons)
        row->addWidget(b);
    box->addLayout(row);
}

void QueueListWindow::Load()
{
    if (QCNet::SendForm) {
        setWindowIcon(QCNet::SendForm->windowIcon());
        mdlZLCommon::center_on_form(this, QCNet::SendForm);
    }
    RefreshList();
}

void QueueListWindow::RefreshList()
{
    // A refresh asked for while one runs (a click during the fill) returns.
    if (refreshing_)
        return;
    refreshing_ = true;
    ResetErrorCounters();
    QCNet::ShowWait();
    QPointer<QueueListWindow> self(this);
    // Every query reads message_id, user, pin, the time and message, in that order.
    const bool filled = RefillList(
        Status_Grid, Queries(), kind_.refreshError,
        [](const StreamRow& rs) {
            const VbValue when = rs.Fields(3);
            return QueueRowText({rs.Fields(0).toText().trimmed(), QueueDateText(when),
                                 SentToText(rs.Fields(1), rs.Fields(2)), QueueMessageText(rs.Fields(4)),
                                 QueueDayNumber(when)});
        },
        [self] { return self && self->Alive(); });
    QCNet::HideWait();
    if (!self)
        return;
    refreshing_ = false;
    if (filled)
        ShowListEnd(Status_Grid);
}

void QueueListWindow::Sort(const QString& routine)
{
    const bool time = routine.startsWith(QLatin1String("SortByRequested"));
    const bool to = routine.startsWith(QLatin1String("SortByTo"));
    const QueueSortKey timeKey{4, ZlList::Compare::Number}, timeText{1, ZlList::Compare::DateTime},
        sentTo{2, ZlList::Compare::Text}, message{3, ZlList::Compare::Text};
    if (time)
        SortQueueList(Status_Grid, routine, {timeKey, sentTo, message}, 1);
    else if (to)
        SortQueueList(Status_Grid, routine, {sentTo, timeText, message}, 2);
    else
        SortQueueList(Status_Grid, routine, {message, timeText, sentTo}, 3);
}

void QueueListWindow::SortByRequestedAscending() { Sort(QStringLiteral("SortByRequestedAscending")); }
void QueueListWindow::SortByRequestedDescending() { Sort(QStringLiteral("SortByRequestedDescending")); }
void QueueListWindow::SortByToAscending() { Sort(QStringLiteral("SortByToAscending")); }
void QueueListWindow::SortByToDescending() { Sort(QStringLiteral("SortByToDescending")); }
void QueueListWindow::SortByMessageAscending() { Sort(QStringLiteral("SortByMessageAscending")); }
void QueueListWindow::SortByMessageDescending() { Sort(QStringLiteral("SortByMessageDescending")); }

void QueueListWindow::Status_Grid_HeaderClick(int column)
{
    static const char* words[] = {nullptr, "Requested", "To", "Message", nullptr};
    if (column < 1 || column > 3)
        return;
    Sort(HeaderSortRoutine(QLatin1String(words[column])));
}

void QueueListWindow::refresh_button_Click()
{
    BeginBusy(*this, kind_.disableOnRefresh);
    RefreshList();
    EndBusy(*this);
    QCoreApplication::processEvents();
}

void QueueListWindow::CopySelected(const QString& procedure, bool holdRow)
{
    CopyToSend(*this, Status_Grid, CopyKind{procedure, QLatin1String(kind_.copyTest), kind_.copyAtTime, holdRow, false});
}

void QueueListWindow::close_Click() { Unload(); }

TransactionListWindow::TransactionListWindow(const Kind& kind, const char* actionName, const char* actionCaption)
    : QueueListWindow(kind)
{
    NameButton(action, actionName, actionCaption);
    NameButton(btnEdit, "btnEdit", "Copy");
    PlaceButtons({&refresh_button, &action, &btnEdit, &close});
    connect(&action, &QPushButton::clicked, this, [this] { action_Click(); });
    connect(&btnEdit, &QPushButton::clicked, this,
            [this] { CopySelected(QLatin1String(this->kind().name) + QStringLiteral(" btnedit"), false); });
}

QList<QueueQuery> TransactionListWindow::Queries() const
{
    const QString sql = QStringLiteral("SELECT \"message_id\", \"user\", \"pin\", \"%1\", \"message\" FROM \"messages\" "
                                       "WHERE \"transaction\" = ? AND %2 ORDER BY \"%1\"")
                            .arg(QLatin1String(kind().timeColumn), QLatin1String(kind().condition));
    QList<QueueQuery> queries;
    for (int i = 1; i <= QCNet::OpenTransactions.Count(); ++i)
        queries.append({sql, {QCNet::OpenTransactions.GetNameByIndex(i).toLongLong()}});
    return queries;
}

void TransactionListWindow::Form_Unload(int& Cancel)
{
    (void)Cancel;
    ReturnToSendForm(true, true);
}

void OpenClientWindowOnce(const QString& name, const std::function<ZlForm*()>& make)
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* form = qobject_cast<ZlForm*>(w); form && form->objectName() == name && !form->Unloaded()) {
            form->raise();
            form->activateWindow();
            return;
        }
    QPointer<ZlForm> form = make();  // deleted when it unloads
    form->Load();
    if (form && !form->Unloaded())
        Prompt().ShowModeless(*form);
}

}  // namespace zlc
