#include "client/queues/log_form.h"

#include "client/core/ClientWindowRegistry.h"
#include "client/core/QCNet.h"
#include "client/queues/CopyToSend.h"
#include "client/queues/QueueList.h"
#include "client/queues/QueueListWindow.h"
#include "client/queues/QueueText.h"
#include "client/queues/QueueWindowSteps.h"
#include "client/queues/Resend.h"
#include "client/send/send_form.h"
#include "shared/db/DBObject.h"
#include "shared/db/mdlDatabase.h"
#include "shared/log/ErrorGuard.h"
#include "shared/process/mdlZLCommonProcess.h"
#include "shared/text/ZlText.h"
#include "shared/widgets/ZlPrompt.h"
#include "shared/widgets/ZlTwips.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QPageLayout>
#include <QPointer>
#include <QPrinter>
#include <QVBoxLayout>

#include <algorithm>

namespace zlc {

namespace {

using Compare = ZlList::Compare;

enum Column { Id, Requested, Sent, Status, SentTo, SentFrom, Message, RequestedNumber, SentNumber };

struct SortPlan {
    const char* word;
    int mark;
    QList<QueueSortKey> keys;
};

const QList<SortPlan>& SortPlans()
{
    static const QueueSortKey requested{Requested, Compare::DateTime}, sent{Sent, Compare::DateTime},
        status{Status, Compare::Text}, to{SentTo, Compare::Text}, from{SentFrom, Compare::Text},
        message{Message, Compare::Text};
    static const QList<SortPlan> plans = {
        {"Requested", Requested, {{RequestedNumber, Compare::Number}, sent, to, status, from, message}},
        {"Sent", Sent, {{SentNumber, Compare::Number}, requested, to, status, from, message}},
        {"Status", Status, {status, requested, sent, to, from, message}},
        {"To", SentTo, {to, requested, sent, status, from, message}},
        {"From", SentFrom, {from, requested, sent, status, to, message}},
        {"Message", Message, {message, requested, sent, to, status, from}},
    };
    return plans;
}

// The history query's columns by place (the rows are read by index).
enum Field { FId, FUser, FPin, FFrm, FSent, FError, FRequested, FSentAt, FMessage };

QString StatusText(const StreamRow& rs)
{
    if (!rs.Fields(FSent).toCBool().value_or(false))
        return QStringLiteral("Pending");
    return rs.Fields(FError).toCBool().value_or(false) ? QStringLiteral("Failed") : QStringLiteral("Successful");
}

QString RowText(const StreamRow& rs)
{
    const VbValue requested = rs.Fields(FRequested);
    const VbValue sent = rs.Fields(FSentAt);
    return QueueRowText({rs.Fields(FId).toText().trimmed(), QueueDateText(requested), QueueDateText(sent),
                         StatusText(rs), SentToText(rs.Fields(FUser), rs.Fields(FPin)),
                         mdlDatabase::NzText(rs.Fields(FFrm)), QueueMessageText(rs.Fields(FMessage)),
                         QueueDayNumber(requested), QueueDayNumber(sent)});
}

// A field of the clipboard text: cut or padded to its width in characters,
// then a blank. The cut keeps whole characters, and the padding counts an
// emoji as the one character it is, so the columns stay in line.
QString Field(const QString& text, int width)
{
    const QString kept = ZlText::CutChars(text, width);
    return kept + QString(std::max<qsizetype>(0, width - ZlText::CharCount(kept)), QLatin1Char(' ')) +
           QLatin1Char(' ');
}

QString ClipboardLine(const QStringList& cells, const QString& message)
{
    return Field(cells.value(0), 20) + Field(cells.value(1), 20) + Field(cells.value(2), 10) +
           Field(cells.value(3), 40) + Field(cells.value(4), 40) + message + QStringLiteral("\r\n");
}

ZlCommonDialog& ClientPrintDialog()
{
    static ZlCommonDialog own;  // only when no send window exists
    return QCNet::SendForm ? QCNet::SendForm->comdial : own;
}

}  // namespace

log_form::log_form() : ZlForm(QStringLiteral("log_form"))
{
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setWindowTitle(QStringLiteral("History Log"));
    log_box.setObjectName(QStringLiteral("log_box"));
    PrepareQueueList(log_box,
                     {QStringLiteral("Message Id"), QStringLiteral("Requested"), QStringLiteral("Sent"),
                      QStringLiteral("Status"), QStringLiteral("Sent To"), QStringLiteral("Sent From"),
                      QStringLiteral("Message"), QStringLiteral("requested as float"), QStringLiteral("sent as float")},
                     {Id, RequestedNumber, SentNumber});
    for (auto [column, twips] : {std::pair{1, 1400}, {2, 1400}, {3, 800}, {4, 2000}, {5, 1395}})
        log_box.setColumnWidth(column, ZlTwips::ToPixels(twips));
    log_box.FitDateTimeColumn(1);
    log_box.FitDateTimeColumn(2);
    SGP.setObjectName(QStringLiteral("SGP"));
    SGP.setParent(this);
    SGP.hide();
    auto* box = new QVBoxLayout(this);  // owned by the window
    box->addWidget(&log_box);
    auto* row = new QHBoxLayout;  // owned by box
    for (auto [button, name, caption] :
         {std::tuple{&btnRefresh, "btnRefresh", "Refresh"}, {&Command1, "Command1", "Print"},
          {&Command3, "Command3", "Clipboard"}, {&btnRequeue, "btnRequeue", "Resend"}, {&btnEdit, "btnEdit", "Copy"},
          {&Command2, "Command2", "Close"}}) {
        button->setObjectName(QLatin1String(name));
        button->setText(QLatin1String(caption));
        button->setMinimumWidth(ZlTwips::ToPixels(975));
        row->addWidget(button);
    }
    box->addLayout(row);
    resize(ZlTwips::ToPixels(9495), ZlTwips::ToPixelsY(4860));
    setDefaultButton(&Command2);
    connect(&btnRefresh, &QPushButton::clicked, this, &log_form::btnRefresh_Click);
    connect(&Command1, &QPushButton::clicked, this, &log_form::Command1_Click);
    connect(&Command2, &QPushButton::clicked, this, &log_form::Command2_Click);
    connect(&Command3, &QPushButton::clicked, this, &log_form::Command3_Click);
    connect(&btnRequeue, &QPushButton::clicked, this, &log_form::btnRequeue_Click);
    connect(&btnEdit, &QPushButton::clicked, this, &log_form::btnEdit_Click);
    connect(&log_box, &ZlList::MouseUp, this,
            [this](Qt::MouseButton, const QPoint& at) { log_box_HeaderClick(log_box.HeaderColumnAt(at)); });
}

void log_form::Load()
{
    ResetErrorCounters();
    if (QCNet::SendForm) {
        setWindowIcon(QCNet::SendForm->windowIcon());
        QCNet::SendForm->repeat_timer.stop();
        QPointer<log_form> self(this);
        QCoreApplication::processEvents();
        if (!self || Unloaded())
            return;  // closed by the events just run, perhaps deleted with them
        mdlZLCommon::center_on_form(this, QCNet::SendForm);
    }
    RefreshList();
}

void log_form::RefreshList()
{
    if (refreshing_)
        return;
    refreshing_ = true;
    ResetErrorCounters();
    QCNet::ShowWait();
    QString sql = QStringLiteral("SELECT \"message_id\", \"user\", \"pin\", \"frm\", \"sent\", \"error\", "
                                 "\"date_time_requested\", \"date_time_sent\", \"message\" FROM \"messages\"");
    QVariantList params;
    if (!QCNet::Settings.AllHistory) {
        sql += QStringLiteral(" WHERE (\"station\" = ?)");
        params << QCNet::Settings.Station;
    }
    sql += QStringLiteral(" ORDER BY \"date_time_requested\", \"message_id\"");
    QPointer<log_form> self(this);
    const bool filled =
        RefillList(log_box, {{sql, params}}, "log_form RefreshList", RowText, [self] { return self && !self->Unloaded(); });
    QCNet::HideWait();
    if (!self)
        return;
    refreshing_ = false;
    if (filled)
        ShowListEnd(log_box);
}

void log_form::Sort(const QString& routine)
{
    for (const SortPlan& plan : SortPlans())
        if (const QString base = QStringLiteral("SortBy") + QLatin1String(plan.word);
            routine == base + QStringLiteral("Ascending") || routine == base + QStringLiteral("Descending")) {
            SortQueueList(log_box, routine, plan.keys, plan.mark);
            return;
        }
}

void log_form::log_box_HeaderClick(int column)
{
    for (const SortPlan& plan : SortPlans())
        if (plan.mark == column) {
            Sort(HeaderSortRoutine(QLatin1String(plan.word)));
            return;
        }
}

void log_form::btnRefresh_Click()
{
    BeginBusy(*this, false);
    RefreshList();
    EndBusy(*this);
    QCoreApplication::processEvents();
}

void log_form::LayOutDocument()
{
    SGP.ClearAll();
    SGP.dInheritLastRow = false;
    SGP.MarginTop = 900;
    ZlCommonDialog& comdial = ClientPrintDialog();
    if (comdial.Printer) {
        SGP.PrinterName = comdial.PrinterName;
        SGP.PageSize = ZlReportDocument::CodeOfPaper(comdial.Printer->pageLayout().pageSize().id());
        SGP.Orientation = comdial.Printer->pageLayout().orientation() == QPageLayout::Landscape ? 1 : 0;
    }
    SGP.AddHeaderRow({QStringLiteral("#0#Requested"), QStringLiteral("#2400#Sent"), QStringLiteral("#4800#Status"),
                      QStringLiteral("#5800#Sent To"), QStringLiteral("#8400#Sent From")});
    SGP.AddHeaderRow({QStringLiteral("#300#Message")});
    SGP.SetProperty(1, -1, QStringLiteral("FontBold"), true, ZlReportDocument::Header);
    SGP.SetProperty(2, -1, QStringLiteral("FontBold"), true, ZlReportDocument::Header);
    for (int i = 0; i < log_box.ListCount(); ++i) {
        SGP.AddRow({QStringLiteral("#0#") + log_box.Cell(i, Requested), QStringLiteral("#2400#") + log_box.Cell(i, Sent),
                    QStringLiteral("#4800#") + log_box.Cell(i, Status),
                    QStringLiteral("#5800#") + log_box.Cell(i, SentTo),
                    QStringLiteral("#8400#") + log_box.Cell(i, SentFrom)});
        SGP.AddRow({QStringLiteral("#300#") + log_box.Cell(i, Message)});
    }
}

void log_form::Command1_Click()
{
    ResetErrorCounters();
    BeginBusy(*this, true);
    ZlCommonDialog& comdial = ClientPrintDialog();
    comdial.CancelError = true;
    try {
        comdial.ShowPrinter();
    } catch (const ZlError& e) {
        // A cancelled dialog stops the print without a word.
        if (e.number != 32755)
            throw;
        EndBusy(*this);
        return;
    }
    LayOutDocument();
    SGP.setPrinter(comdial.Printer);
    if (!SGP.PrintDoc(1, SGP.Pages()))
        MsgBox(QStringLiteral("The report could not be printed: ") + SGP.PrintError(), ZlButtons::OK,
               QStringLiteral("Print Failed"));
    EndBusy(*this);
}

QString log_form::ClipboardText() const
{
    QString text = ClipboardLine({QStringLiteral("Requested"), QStringLiteral("Sent"), QStringLiteral("Status"),
                                  QStringLiteral("Sent To"), QStringLiteral("Sent From")},
                                 QStringLiteral("Message"));
    text += ClipboardLine({QStringLiteral("---------"), QStringLiteral("----"), QStringLiteral("------"),
                           QStringLiteral("-------"), QStringLiteral("---------")},
                          QStringLiteral("-------"));
    for (int i = 0; i < log_box.ListCount(); ++i)
        text += ClipboardLine({log_box.Cell(i, Requested), log_box.Cell(i, Sent), log_box.Cell(i, Status),
                               log_box.Cell(i, SentTo), log_box.Cell(i, SentFrom)},
                              log_box.Cell(i, Message));
    return text;
}

void log_form::Command3_Click()
{
    ResetErrorCounters();
    BeginBusy(*this, true);
    Prompt().SetClipboardText(ClipboardText());
    EndBusy(*this);
}

void log_form::btnRequeue_Click()
{
    if (ResendSelected(*this, log_box, QStringLiteral("log_form requeue")) > 0)
        RefreshList();
}

void log_form::btnEdit_Click()
{
    CopyToSend(*this, log_box, CopyKind{QStringLiteral("log_form btnedit"), QString(), false, false, true});
}

void log_form::Command2_Click() { Unload(); }

void log_form::Form_Unload(int& Cancel)
{
    (void)Cancel;
    ReturnToSendForm(false, false);
}

void log_form::Register()
{
    QCNet::RegisterWindow(QStringLiteral("log_form"),
                          [] { OpenClientWindowOnce(QStringLiteral("log_form"), [] { return new log_form; }); });
}

}  // namespace zlc
