#include "client/queues/QueueList.h"

#include "client/core/QCNet.h"
#include "shared/db/DBObject.h"
#include "shared/log/ErrorGuard.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QHeaderView>


namespace zlc {

namespace {

// Thrown through the stream reader to end a read early.
struct StopRead {};

}  // namespace

void PrepareQueueList(ZlList& list, const QStringList& headings, const QList<int>& hidden)
{
    list.setColumns(headings);
    list.setMultiSelect(true);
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
    QList<ZlList::SortKey> sortKeys;
    for (const QueueSortKey& key : keys)
        sortKeys.append({key.column, key.compare, descending});
    list.setSortKeys(sortKeys);
    list.Sort();
    list.setSortMark(markColumn, descending);
    list.clearSelection();
    if (list.ListCount() > 0) {
        MakeCurrent(list, 0);
        list.scrollToTop();
    }
}

QString HeaderSortRoutine(const QString& word)
{
    const QString ascending = QStringLiteral("SortBy") + word + QStringLiteral("Ascending");
    return QCNet::CurrentSort == ascending ? QStringLiteral("SortBy") + word + QStringLiteral("Descending") : ascending;
}

bool SortsDescending(const QString& routine) { return routine.endsWith(QLatin1String("Descending")); }

int FirstSelectedRow(const ZlList& list)
{
    const QList<int> rows = list.SelectedRows();
    return rows.isEmpty() ? -1 : rows.first();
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

void ReadQueueRows(const QString& sql, const QVariantList& params, const std::function<bool(const StreamRow&)>& onRow)
{
    QCNet::OpenDatabase();
    try {
        QCNet::Db->ReadForward(
            sql,
            [&](const StreamRow& row) {
                if (!onRow(row))
                    throw StopRead{};
            },
            params);
    } catch (const StopRead&) {
    }
}

bool RefillList(ZlList& list, const QList<QueueQuery>& queries, const char* procedure,
                const std::function<QString(const StreamRow&)>& rowText, const std::function<bool()>& alive)
{
    list.Clear();
    QueueListFiller filler(list, alive);
    for (const QueueQuery& query : queries) {
        filler.Mark();
        Guarded(procedure, [&] {
            filler.Rewind();
            ReadQueueRows(query.first, query.second, [&](const StreamRow& row) { return filler.Add(rowText(row)); });
        });
        if (!alive())
            return false;
    }
    return filler.Finish();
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

void QueueListFiller::Mark()
{
    if (list_ && !batch_.isEmpty())
        list_->AddItems(batch_);
    batch_.clear();
    markRows_ = list_ ? list_->ListCount() : 0;
}

void QueueListFiller::Rewind()
{
    batch_.clear();
    while (list_ && list_->ListCount() > markRows_)
        list_->RemoveRow(list_->ListCount() - 1);
}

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
