#include "client/queues/QueueList.h"

#include "client/core/QCNet.h"
#include "shared/db/RecordSet.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QHeaderView>

#include <algorithm>

namespace zlc {

namespace {

// A time key: day numbers compare as numbers, date texts (year first) as
// texts; an empty cell is the earliest.
int CompareTime(const QString& a, const QString& b)
{
    bool okA = false, okB = false;
    const double x = a.toDouble(&okA), y = b.toDouble(&okB);
    if (okA && okB)
        return x < y ? -1 : (x > y ? 1 : 0);
    return a.compare(b);
}

int CompareKey(const QTreeWidgetItem* a, const QTreeWidgetItem* b, const QueueSortKey& key)
{
    const QString x = a->text(key.column), y = b->text(key.column);
    return key.asTime ? CompareTime(x, y) : x.compare(y, Qt::CaseInsensitive);
}

}  // namespace

void PrepareQueueList(ZlList& list, const QStringList& headings, const QList<int>& hidden)
{
    list.setColumns(headings);
    list.setSelectionMode(QAbstractItemView::ExtendedSelection);
    list.setUniformRowHeights(true);
    for (int column : hidden)
        list.setColumnHidden(column, true);
    list.header()->setSectionsClickable(true);
    list.header()->setSortIndicatorShown(false);
}

void SortQueueList(ZlList& list, const QString& routine, const QList<QueueSortKey>& keys, int markColumn)
{
    QCNet::CurrentSort = routine;
    const bool descending = SortsDescending(routine);
    QList<QTreeWidgetItem*> rows;
    rows.reserve(list.topLevelItemCount());
    while (list.topLevelItemCount() > 0)
        rows.append(list.takeTopLevelItem(list.topLevelItemCount() - 1));
    std::reverse(rows.begin(), rows.end());
    std::stable_sort(rows.begin(), rows.end(), [&](const QTreeWidgetItem* a, const QTreeWidgetItem* b) {
        for (const QueueSortKey& key : keys) {
            const int c = CompareKey(a, b, key);
            if (c != 0)
                return descending ? c > 0 : c < 0;
        }
        return false;
    });
    list.addTopLevelItems(rows);
    list.header()->setSortIndicatorShown(true);
    list.header()->setSortIndicator(markColumn, descending ? Qt::DescendingOrder : Qt::AscendingOrder);
    list.clearSelection();
    if (list.topLevelItemCount() > 0) {
        list.setCurrentItem(list.topLevelItem(0), 0, QItemSelectionModel::NoUpdate);
        list.scrollToTop();
    }
}

QString HeaderSortRoutine(const QString& word)
{
    const QString ascending = QStringLiteral("SortBy") + word + QStringLiteral("Ascending");
    return QCNet::CurrentSort == ascending ? QStringLiteral("SortBy") + word + QStringLiteral("Descending") : ascending;
}

bool SortsDescending(const QString& routine) { return routine.endsWith(QLatin1String("Descending")); }

QList<int> SelectedRows(const ZlList& list)
{
    QList<int> rows;
    for (int i = 0; i < list.topLevelItemCount(); ++i)
        if (list.topLevelItem(i)->isSelected())
            rows.append(i);
    return rows;
}

int FirstSelectedRow(const ZlList& list)
{
    for (int i = 0; i < list.topLevelItemCount(); ++i)
        if (list.topLevelItem(i)->isSelected())
            return i;
    return -1;
}

void MakeCurrent(ZlList& list, int row)
{
    if (QTreeWidgetItem* item = list.topLevelItem(row))
        list.setCurrentItem(item, 0, QItemSelectionModel::NoUpdate);
}

void ShowListEnd(ZlList& list)
{
    list.clearSelection();
    const int n = list.topLevelItemCount();
    if (n == 0) {
        list.setCurrentItem(nullptr);
        return;
    }
    list.setCurrentItem(list.topLevelItem(n - 1), 0, QItemSelectionModel::NoUpdate);
    list.scrollToItem(list.topLevelItem(n - 1));
}

void ReadQueueRows(const QString& sql, const QVariantList& params, const std::function<bool(const RecordSet&)>& onRow)
{
    QCNet::OpenDatabase();
    std::unique_ptr<RecordSet> rs = QCNet::Db->OpenRecordset(sql, 8, true, true, -1, params);
    for (; !rs->Eof(); rs->MoveNext())
        if (!onRow(*rs))
            break;
}

QueueListFiller::QueueListFiller(ZlList& list, std::function<bool()> alive)
    : list_(&list), alive_(std::move(alive)), lastFlush_(QDateTime::currentMSecsSinceEpoch())
{
}

QueueListFiller::~QueueListFiller()
{
    if (list_)
        list_->setUpdatesEnabled(true);
}

bool QueueListFiller::Add(const QString& rowText)
{
    if (stopped_)
        return false;
    batch_.append(rowText);
    if (QDateTime::currentMSecsSinceEpoch() - lastFlush_ < 50)
        return true;
    return flush();
}

bool QueueListFiller::Finish() { return !stopped_ && flush(); }

bool QueueListFiller::flush()
{
    if (!list_ || !alive_()) {
        stopped_ = true;
        return false;
    }
    list_->setUpdatesEnabled(false);
    list_->AddItems(batch_);
    batch_.clear();
    list_->setUpdatesEnabled(true);
    // The window may close while events run; the caller then stops.
    QCoreApplication::processEvents();
    lastFlush_ = QDateTime::currentMSecsSinceEpoch();
    if (!list_ || !alive_()) {
        stopped_ = true;
        return false;
    }
    return true;
}

}  // namespace zlc
