// What the client's list windows share about their lists: the columns with
// hidden data columns and extended selection, the multi-key sorts with the
// header mark and the client-wide CurrentSort, the selected rows, and the
// refresh that reads its query row by row and appends the rows in batches,
// letting events run between them at most every 50 ms. A read that fails
// raises to the caller's guard; a window closing meanwhile stops the fill.
#pragma once

#include "shared/widgets/ZlList.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <functional>

class StreamRow;

namespace zlc {

// One sort key of a routine: its column and how it compares (the direction
// is the routine's).
struct QueueSortKey {
    int column;
    ZlList::Compare compare;
};

// The columns of a list window; hidden ones carry data only.
void PrepareQueueList(ZlList& list, const QStringList& headings, const QList<int>& hidden);
// Stores routine in CurrentSort, sorts by keys (all in one direction), marks
// markColumn's header, makes the first row current and selects none.
void SortQueueList(ZlList& list, const QString& routine, const QList<QueueSortKey>& keys, int markColumn);
// The routine a header click runs: "SortBy<word>Descending" when CurrentSort
// holds "SortBy<word>Ascending", else the ascending one.
QString HeaderSortRoutine(const QString& word);
// True for a routine name ending in "Descending".
bool SortsDescending(const QString& routine);
int FirstSelectedRow(const ZlList& list);
// The row current without touching the selection.
void MakeCurrent(ZlList& list, int row);
// The last row current (the list scrolls to it) and no row selected.
void ShowListEnd(ZlList& list);

// Reads a query forward on the stream connection and hands every row to
// onRow, whose false stops the read. The rows come one by one, so a large
// table never stands in memory.
void ReadQueueRows(const QString& sql, const QVariantList& params, const std::function<bool(const StreamRow&)>& onRow);

using QueueQuery = std::pair<QString, QVariantList>;

// Clears the list and fills it from the queries in turn, one row text per
// record, in batches; a failing query goes to the error routine under
// procedure and is read again from its first row. False when alive() turned
// false (the window closing) and the fill stopped.
bool RefillList(ZlList& list, const QList<QueueQuery>& queries, const char* procedure,
                const std::function<QString(const StreamRow&)>& rowText, const std::function<bool()>& alive);

// Appends rows to a list in batches: at most every 50 ms the batch goes in
// with the list's updates held and events run. alive() false (the window
// closing) stops the fill; Add then answers false.
class QueueListFiller {
public:
    QueueListFiller(ZlList& list, std::function<bool()> alive);
    ~QueueListFiller();
    // False once the fill must stop.
    bool Add(const QString& rowText);
    // The rest of the batch into the list; false when the fill stopped.
    bool Finish();
    // Where a query's rows begin, and back there: a query read again after
    // a failure does not list its first rows twice.
    void Mark();
    void Rewind();

private:
    bool flush();
    QPointer<ZlList> list_;
    std::function<bool()> alive_;
    QStringList batch_;
    qint64 lastFlush_ = 0;
    bool stopped_ = false;
    int markRows_ = 0;
};

}  // namespace zlc
