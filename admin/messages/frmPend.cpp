#include "admin/messages/frmPend.h"

#include "admin/messages/MessageScopes.h"
#include "admin/messages/QueueMarks.h"
#include "admin/shell/PageSteps.h"
#include "admin/shell/mdlZLAdmin.h"
#include "admin/shell/tadmin.h"
#include "shared/db/RecordSet.h"
#include "shared/db/mdlDatabase.h"
#include "shared/log/ErrorGuard.h"
#include "shared/process/mdlZLCommonProcess.h"
#include "shared/text/mdlZLCommonDates.h"
#include "shared/text/mdlZLCommonText.h"
#include "shared/widgets/ZlPrompt.h"
#include "shared/widgets/ZlTwips.h"

#include <QApplication>
#include <QCoreApplication>
#include <QHeaderView>

#include <optional>

namespace zladmin {

namespace {

using namespace messages;

constexpr int kRecipient = 1, kFrom = 2, kMessage = 3, kStart = 4, kRepeat = 5, kStop = 6;

const char* const kSortNames[7][2] = {
    {nullptr, nullptr},
    {"SortByRecipientAscending", "SortByRecipientDescending"},
    {"SortByFromAscending", "SortByFromDescending"},
    {"SortByMessageAscending", "SortByMessageDescending"},
    {"SortByStartAscending", "SortByStartDescending"},
    {"SortByRepeatAscending", "SortByRepeatDescending"},
    {"SortByStopAscending", "SortByStopDescending"},
};

ZlList::Compare CompareOf(int column)
{
    if (column == kStart || column == kStop)
        return ZlList::Compare::DateTime;
    return column == kRepeat ? ZlList::Compare::Number : ZlList::Compare::Text;
}

QString DateCell(const VbValue& v)
{
    const auto dt = v.toCDate();
    return dt ? mdlZLCommon::GeneralDateText(*dt) : QString();
}

// The statement's condition for the kind and the tree's choice; empty when
// none of the kind's cases fits.
std::optional<QueueCondition> ListCondition(const QString& kind, const QString& node, const QString& parent)
{
    const QueueCondition unsent = SentIs(false), noError = ErrorIs(false);
    const QueueCondition key = ColumnIs(QStringLiteral("user"), node);
    const QueueCondition recipients = NamesAGroup(QStringLiteral("user"), false);
    if (kind == QLatin1String("pending")) {
        const QueueCondition routed = ScheduledIs(true), remote = LocalCarrier(false);
        if (node == QLatin1String("Carriers"))
            return AllOf({remote, unsent, noError, routed});
        if (node == QLatin1String("Recipients"))
            return AllOf({remote, unsent, noError, routed, recipients});
        if (parent == QLatin1String("Recipients"))
            return AllOf({remote, key, unsent, noError, routed});
        if (parent == QLatin1String("Carriers"))
            return AllOf({ColumnIs(QStringLiteral("carrier"), node), unsent, noError, routed});
    } else if (kind == QLatin1String("scheduled")) {
        const QueueCondition waiting = ScheduledIs(false);
        if (node == QLatin1String("Carriers"))
            return AllOf({unsent, noError, waiting});
        if (node == QLatin1String("Recipients"))
            return AllOf({unsent, noError, waiting, recipients});
        if (node == QLatin1String("Groups"))
            return AllOf({unsent, noError, waiting, NamesAGroup(QStringLiteral("user"), true)});
        if (parent == QLatin1String("Recipients") || parent == QLatin1String("Groups"))
            return AllOf({key, unsent, noError, waiting});
        if (parent == QLatin1String("Carriers"))
            return AllOf({ColumnIs(QStringLiteral("carrier"), node), unsent, noError, waiting});
    } else if (kind == QLatin1String("local")) {
        const QueueCondition routed = ScheduledIs(true), local = LocalCarrier(true);
        if (node == QLatin1String("Recipients"))
            return AllOf({local, unsent, noError, routed, recipients});
        if (parent == QLatin1String("Recipients"))
            return AllOf({local, key, unsent, noError, routed});
    }
    return std::nullopt;
}

}  // namespace

frmPend::frmPend(QWidget* owner) : ZlForm(QStringLiteral("frmPend"), owner)
{
    // A window of its own beside the main window, not in the task bar.
    setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setWindowTitle(QStringLiteral("Pending Messages"));
    PendingGrid.setParent(this);
    PendingGrid.setObjectName(QStringLiteral("PendingGrid"));
    PendingGrid.setColumns({QStringLiteral("message_id"), QStringLiteral("Recipient"), QStringLiteral("From"),
                            QStringLiteral("Message"), QStringLiteral("Start"), QStringLiteral("Repeat"),
                            QStringLiteral("Stop")});
    PendingGrid.setColumnHidden(0, true);
    PendingGrid.setGeometry(ZlTwips::Rect(60, 60, 8685, 4560));
    const double widths[] = {0, 21.5, 18, 38, 25, 9.5, 25};
    const int inner = ZlTwips::ToPixels(8685) - 24;
    for (int c = 1; c <= 6; ++c)
        PendingGrid.setColumnWidth(c, int(inner * widths[c] / 137.0));
    PendingGrid.FitDateTimeColumn(kStart);
    PendingGrid.FitDateTimeColumn(kStop);
    const struct {
        QPushButton* b;
        const char* name;
        const char* text;
        int left;
    } buttons[] = {{&btnRefresh, "btnRefresh", "Refresh", 2520},
                   {&btnCancel, "btnCancel", "Delete", 3840},
                   {&btnClose, "btnClose", "Close", 5160}};
    for (const auto& b : buttons) {
        b.b->setParent(this);
        b.b->setObjectName(QLatin1String(b.name));
        b.b->setText(QLatin1String(b.text));
        b.b->setGeometry(ZlTwips::Rect(b.left, 4740, 1215, 375));
    }
    setFixedSize(ZlTwips::Size(8940, 5490));
    setDefaultButton(&btnClose);
    connect(&btnRefresh, &QPushButton::clicked, this, &frmPend::btnRefresh_Click);
    connect(&btnCancel, &QPushButton::clicked, this, &frmPend::btnCancel_Click);
    connect(&btnClose, &QPushButton::clicked, this, &frmPend::btnClose_Click);
    connect(&PendingGrid, &ZlList::MouseUp, this, &frmPend::PendingGrid_MouseUp);
}

void frmPend::Load()
{
    setWindowIcon(QApplication::windowIcon());
    if (auto* main = MainWindow())
        mdlZLCommon::center_on_form(this, main);
    RefreshList();
    CurrentSort = QStringLiteral("SortByRecipientAscending");
    SortByRecipientAscending();
}

QString frmPend::MessageLine(const QString& stored)
{
    QString line = mdlZLCommon::UnescapeText(stored);
    line.replace(QLatin1Char('\t'), QStringLiteral("    "));
    line.replace(QLatin1Char('\r'), QLatin1Char(' '));
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return line;
}

QString frmPend::RepeatText(qint32 seconds) { return QString::number(seconds / 60.0, 'f', 2) + QStringLiteral("  "); }

void frmPend::RefreshList()
{
    ResetErrorCounters();
    const QString& kind = mdlZLAdmin::MessageListKind;
    if (kind == QLatin1String("scheduled"))
        setWindowTitle(QStringLiteral("Scheduled Messages"));
    else if (kind == QLatin1String("local"))
        setWindowTitle(QStringLiteral("Local Messages"));
    else if (kind == QLatin1String("pending"))
        setWindowTitle(QStringLiteral("Pending Messages"));
    const auto where = ListCondition(kind, mdlZLAdmin::SelectedNodeText, SelectedNodeParentText());
    QStringList texts;
    if (where) {
        Guarded("frmPend_load", [&] {
            texts.clear();
            auto rs = mdlZLAdmin::AdminDb->OpenRecordset(
                QStringLiteral("SELECT \"message_id\", \"user\", \"pin\", \"frm\", \"message\", \"date_time_requested\", "
                               "\"repeat_interval\", \"repeat_stop\" FROM \"messages\" WHERE ") +
                    where->sql,
                8, true, true, -1, where->params);
            QCoreApplication::processEvents();
            for (; !rs->Eof(); rs->MoveNext()) {
                const QString fields[] = {rs->Fields(0).toText(),
                                          rs->Fields(1).toText() + QLatin1Char(' ') + rs->Fields(2).toText(),
                                          rs->Fields(3).toText(),
                                          MessageLine(mdlDatabase::NzText(rs->Fields(4))),
                                          DateCell(rs->Fields(5)),
                                          RepeatText(rs->Fields(6).toCLng().value_or(0)),
                                          DateCell(rs->Fields(7))};
                QString row = fields[0];
                for (int i = 1; i < 7; ++i)
                    row += QLatin1Char('\t') + fields[i];
                texts << row;
            }
        });
    }
    PendingGrid.Clear();
    PendingGrid.setListIndex(-1);
    PendingGrid.AddItems(texts);
    QCoreApplication::processEvents();
    PendingGrid.setMultiSelect(true);
}

void frmPend::SortBy(int column, bool descending)
{
    CurrentSort = QLatin1String(kSortNames[column][descending ? 1 : 0]);
    QList<ZlList::SortKey> keys{{column, CompareOf(column), descending}};
    for (int other : {kRecipient, kFrom, kMessage, kStart, kStop, kRepeat})
        if (other != column)
            keys.append({other, CompareOf(other), false});
    PendingGrid.setSortKeys(keys);
    PendingGrid.setSortMark(column, descending);
    PendingGrid.setKeepSorted(true);
    if (PendingGrid.ListCount() > 0) {
        PendingGrid.setListIndex(0);
        PendingGrid.setSelected(0, false);
    }
}

void frmPend::SortByRecipientAscending() { SortBy(kRecipient, false); }
void frmPend::SortByRecipientDescending() { SortBy(kRecipient, true); }
void frmPend::SortByFromAscending() { SortBy(kFrom, false); }
void frmPend::SortByFromDescending() { SortBy(kFrom, true); }
void frmPend::SortByMessageAscending() { SortBy(kMessage, false); }
void frmPend::SortByMessageDescending() { SortBy(kMessage, true); }
void frmPend::SortByStartAscending() { SortBy(kStart, false); }
void frmPend::SortByStartDescending() { SortBy(kStart, true); }
void frmPend::SortByRepeatAscending() { SortBy(kRepeat, false); }
void frmPend::SortByRepeatDescending() { SortBy(kRepeat, true); }
void frmPend::SortByStopAscending() { SortBy(kStop, false); }
void frmPend::SortByStopDescending() { SortBy(kStop, true); }

void frmPend::PendingGrid_MouseUp(Qt::MouseButton, const QPoint& globalPos)
{
    const int column = PendingGrid.HeaderColumnAt(globalPos);
    if (column < kRecipient || column > kStop)
        return;
    SortBy(column, CurrentSort == QLatin1String(kSortNames[column][0]));
}

void frmPend::btnRefresh_Click() { RefreshList(); }

void frmPend::btnCancel_Click()
{
    ResetErrorCounters();
    if (PendingGrid.ListCount() == 0)
        return;
    if (MsgBoxDefaultNo(QStringLiteral("Are you sure you want to cancel the selected message(s)?"),
                        QStringLiteral("Cancel Messages")) != ZlAnswer::Yes)
        return;
    QList<qint64> ids;
    for (int row = 0; row < PendingGrid.ListCount(); ++row) {
        if (!PendingGrid.IsSelected(row))
            continue;
        ids << PendingGrid.Cell(row, 0).toLongLong();
        PendingGrid.RemoveRow(row);
        --row;
    }
    qint32 locked = 0;
    for (qint64 id : ids) {
        qint32 held = 0;
        Guarded("frmPend_btnCancel", [&] {
            CancelRows(*mdlZLAdmin::AdminDb,
                       AllOf({{QStringLiteral("\"message_id\" = ?"), {id}}, SentIs(false)}), false, held);
        });
        locked += held;
    }
    QCoreApplication::processEvents();
    if (locked > 0)
        MsgBox(QStringLiteral("Some messages were unable to be canceled because they were locked"), ZlButtons::OK,
               QStringLiteral("Messages Cancelled"));
}

void frmPend::btnClose_Click() { Unload(); }

}  // namespace zladmin
