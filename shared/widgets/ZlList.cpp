/*
 * Shows tab-separated lines as rows of a tree widget and keeps them in the order of up to
 * MaxSortKeys sort keys. setSortKeys only stores the keys; Sort applies them once, and
 * setKeepSorted makes AddItems pass new rows to placeSorted. Columns come first, because makeRow
 * and setSortKeys both go by the column count. Two routines compare rows, before() and
 * sortedByKeys(), and they must agree. Mouse releases on rows and on headings leave through the
 * same MouseUp signal.
 */
#include "shared/widgets/ZlList.h"

#include "shared/text/VbValue.h"
#include "shared/text/mdlZLCommonRegional.h"

#include <QHeaderView>
#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionViewItem>

#include <algorithm>
#include <array>
#include <limits>
#include <vector>

ZlList::ZlList(QWidget* parent) : QTreeWidget(parent)
{
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setAllColumnsShowFocus(true);
    // Qt's own sorting would reorder rows on every heading click; the forms
    // choose their sorts themselves.
    setSortingEnabled(false);
    // Mouse events over the headings go to the header's viewport, not to the list, so eventFilter
    // has to catch them there.
    header()->viewport()->installEventFilter(this);
}

void ZlList::setColumns(const QStringList& headings)
{
    setColumnCount(headings.size());
    setHeaderLabels(headings);
}

namespace {

// Asks the style for the size of a whole cell, because the width of the text alone leaves out the
// margins drawn around it.
int CellWidth(const ZlList& list, const QString& text)
{
    QStyleOptionViewItem option;
    option.initFrom(&list);
    option.font = list.font();
    option.fontMetrics = list.fontMetrics();
    option.features = QStyleOptionViewItem::HasDisplay;
    option.textElideMode = list.textElideMode();
    option.text = text;
    return list.style()->sizeFromContents(QStyle::CT_ItemViewItem, &option, QSize(), &list).width();
}

}  // namespace

int ZlList::DateTimeWidth() const
{
    int widest = 0;
    // Digits need not share one width: the widest of them in every place.
    for (char digit = '0'; digit <= '9'; ++digit) {
        const QString d(1, QLatin1Char(digit));
        // Builds a 19-character sample per digit, from "0000-00-00 00:00:00" to "9999-99-99
        // 99:99:99"; they need not be real dates, only as wide as one.
        widest = std::max(widest, CellWidth(*this, d.repeated(4) + u'-' + d.repeated(2) + u'-' + d.repeated(2) + u' ' +
                                                       d.repeated(2) + u':' + d.repeated(2) + u':' + d.repeated(2)));
    }
    return widest;
}

void ZlList::FitColumnToText(int column, const QString& text) { WidenColumn(column, CellWidth(*this, text)); }

void ZlList::FitDateTimeColumn(int column) { WidenColumn(column, DateTimeWidth()); }

void ZlList::WidenColumn(int column, int cellWidth)
{
    // The first column shown also holds the tree's indentation when the root is decorated: a cell
    // of 120 with an indentation of 20 needs 140.
    if (header()->logicalIndex(0) == column && rootIsDecorated())
        cellWidth += indentation();
    // Only ever widens, so a column the user has drawn wider stays as it is.
    if (columnWidth(column) < cellWidth)
        setColumnWidth(column, cellWidth);
}

// Cells beyond the last column are dropped and missing ones stay blank: with three columns
// "a\tb\tc\td" gives a, b, c. A list without columns counts as having one. The caller must add the
// row or delete it.
QTreeWidgetItem* ZlList::makeRow(const QString& tabText) const
{
    const int columns = qMax(1, columnCount());
    QStringList cells = tabText.split(QLatin1Char('\t'));
    if (cells.size() > columns)
        cells = cells.mid(0, columns);
    return new QTreeWidgetItem(cells);  // owned by the list once added
}

void ZlList::AddItem(const QString& tabText) { AddItems({tabText}); }

void ZlList::AddItems(const QStringList& tabTexts)
{
    QList<QTreeWidgetItem*> rows;
    rows.reserve(tabTexts.size());
    for (const QString& text : tabTexts)
        rows.append(makeRow(text));
    if (!keepSorted_ || keys_.isEmpty()) {
        addTopLevelItems(rows);
        return;
    }
    placeSorted(rows);
}

void ZlList::InsertItem(int row, const QString& tabText)
{
    // A row outside the list means the end: in a list of 5, both -1 and 9 become 5.
    if (row < 0 || row > ListCount())
        row = ListCount();
    insertTopLevelItem(row, makeRow(tabText));
}

void ZlList::setSortedCaseBlind(bool sorted)
{
    // The keys must be in place before setKeepSorted, which sorts at once. Switching off leaves
    // them stored, so a later Sort() still uses them.
    if (sorted)
        setSortKeys({SortKey{0, Compare::Text, false}});
    setKeepSorted(sorted);
}

namespace {

// Wall-clock order: the day and the time of day, with no time zone asked
// (a local date's zone look-up, once per cell, cost seconds on a long list).
double dateKey(const QString& text)
{
    const QString t = text.trimmed();
    QDate date;
    QTime time;
    // The quick path for text shaped like "1970-01-02 00:00:01": ten characters of date, a blank,
    // eight of time. Any other shape, or a part that does not parse, goes to the regional parser.
    if (t.size() == 19 && t[10] == QLatin1Char(' ')) {
        date = QDate::fromString(t.left(10), Qt::ISODate);
        time = QTime::fromString(t.mid(11), QStringLiteral("HH:mm:ss"));
    }
    if (!date.isValid() || !time.isValid()) {
        const QDateTime when = mdlZLCommon::ParseLocalDateTime(t);
        // Unreadable and empty cells share the lowest key: first when ascending, last when
        // descending.
        if (!when.isValid())
            return -std::numeric_limits<double>::infinity();
        date = when.date();
        time = when.time();
    }
    // Milliseconds counted from Julian day 0: "1970-01-02 00:00:01" is day 2440589, giving
    // 210866889601000, which a double still holds exactly.
    return double(date.toJulianDay()) * 86400000.0 + double(time.msecsSinceStartOfDay());
}

}  // namespace

// The first key that differs decides. With column 0 as text and column 1 as descending number,
// "abc", 9 comes before "Abc", 5: the texts tie without regard to case, then the larger number
// wins. Full equality answers false, as the standard algorithms require.
bool ZlList::before(const QTreeWidgetItem* a, const QTreeWidgetItem* b) const
{
    for (const SortKey& key : keys_) {
        const QString x = a->text(key.column), y = b->text(key.column);
        int order = 0;
        switch (key.compare) {
        case Compare::Text:
            order = x.compare(y, Qt::CaseInsensitive);
            break;
        case Compare::Number: {
            const double p = Val(x), q = Val(y);
            order = p < q ? -1 : (p > q ? 1 : 0);
            break;
        }
        case Compare::DateTime: {
            const double p = dateKey(x), q = dateKey(y);
            // Compared, not subtracted: two unreadable dates are both minus infinity, and their
            // difference would be NaN.
            order = p < q ? -1 : (p > q ? 1 : 0);
            break;
        }
        }
        if (order != 0)
            return key.descending ? order > 0 : order < 0;
    }
    return false;
}

namespace {

// A row with its sort values read once, so that a sort of many rows parses
// each date and number one time only.
struct Decorated {
    QTreeWidgetItem* item;
    // Slot k belongs to key k; a Text key leaves its slot unused, as text is compared straight
    // from the item. setSortKeys caps the number of keys, which keeps k inside the array.
    std::array<double, ZlList::MaxSortKeys> value{};
};

}  // namespace

// Must order rows exactly as before() does, since placeSorted merges this result by before();
// change the two together.
QList<QTreeWidgetItem*> ZlList::sortedByKeys(const QList<QTreeWidgetItem*>& rows) const
{
    std::vector<Decorated> decorated;
    decorated.reserve(size_t(rows.size()));
    for (QTreeWidgetItem* item : rows) {
        Decorated d{item};
        for (int k = 0; k < keys_.size(); ++k) {
            const QString cell = item->text(keys_[k].column);
            if (keys_[k].compare == Compare::Number)
                d.value[size_t(k)] = Val(cell);
            else if (keys_[k].compare == Compare::DateTime)
                d.value[size_t(k)] = dateKey(cell);
        }
        decorated.push_back(d);
    }
    // Stable, so rows equal in every key keep the order they came in.
    std::stable_sort(decorated.begin(), decorated.end(), [this](const Decorated& a, const Decorated& b) {
        for (int k = 0; k < keys_.size(); ++k) {
            const SortKey& key = keys_[k];
            int order;
            if (key.compare == Compare::Text) {
                order = a.item->text(key.column).compare(b.item->text(key.column), Qt::CaseInsensitive);
            } else {
                const double p = a.value[size_t(k)], q = b.value[size_t(k)];
                order = p < q ? -1 : (p > q ? 1 : 0);
            }
            if (order != 0)
                return key.descending ? order > 0 : order < 0;
        }
        return false;
    });
    QList<QTreeWidgetItem*> sorted;
    sorted.reserve(rows.size());
    for (const Decorated& d : decorated)
        sorted.append(d.item);
    return sorted;
}

// Both ways below rely on the rows already in the list being in key order.
void ZlList::placeSorted(QList<QTreeWidgetItem*> rows)
{
    const auto less = [this](QTreeWidgetItem* a, QTreeWidgetItem* b) { return before(a, b); };
    // One row into 1000 costs about ten comparisons this way, without taking the whole list out
    // and putting it back.
    if (rows.size() <= 8 && ListCount() > 64) {
        // A few rows into a long list: each goes after the last row that
        // does not sort after it.
        for (QTreeWidgetItem* row : rows) {
            int lo = 0, hi = ListCount();
            while (lo < hi) {
                const int mid = (lo + hi) / 2;
                // Moves left only when the new row sorts strictly before mid. For a new 3 in 1, 3,
                // 3, 5: mid 2 gives lo 3, mid 3 gives hi 3, so it lands at 3, behind its equals.
                if (before(row, topLevelItem(mid)))
                    hi = mid;
                else
                    lo = mid + 1;
            }
            insertTopLevelItem(lo, row);
        }
        return;
    }
    // Many rows: one merge of the kept rows with the sorted new ones, the
    // kept rows first among equals.
    QTreeWidgetItem* keepCurrent = currentItem();
    QList<QTreeWidgetItem*> kept = invisibleRootItem()->takeChildren();
    rows = sortedByKeys(rows);
    QList<QTreeWidgetItem*> all;
    all.reserve(kept.size() + rows.size());
    // On a tie std::merge takes from the first range, so the kept rows have to be passed first.
    std::merge(kept.begin(), kept.end(), rows.begin(), rows.end(), std::back_inserter(all), less);
    addTopLevelItems(all);
    if (keepCurrent)
        setCurrentItem(keepCurrent, 0, QItemSelectionModel::NoUpdate);
}

// Keys for columns that do not exist, and those beyond MaxSortKeys, are dropped: with three
// columns, column 3 is ignored. The rows do not move here, so follow with Sort() or
// setKeepSorted(true) before adding to a list kept sorted.
void ZlList::setSortKeys(const QList<SortKey>& keys)
{
    keys_.clear();
    for (const SortKey& key : keys)
        if (key.column >= 0 && key.column < qMax(1, columnCount()) && keys_.size() < MaxSortKeys)
            keys_.append(key);
}

void ZlList::Sort()
{
    if (keys_.isEmpty() || ListCount() < 2)
        return;
    // Taking the rows out makes the view lose its current item, so it is remembered and set again;
    // NoUpdate keeps that from changing the selection.
    QTreeWidgetItem* keepCurrent = currentItem();
    QList<QTreeWidgetItem*> rows = invisibleRootItem()->takeChildren();
    addTopLevelItems(sortedByKeys(rows));
    if (keepCurrent)
        setCurrentItem(keepCurrent, 0, QItemSelectionModel::NoUpdate);
}

void ZlList::setKeepSorted(bool keep)
{
    // Switching on sorts what is there, which gives placeSorted the ordered list it starts from.
    keepSorted_ = keep;
    if (keep)
        Sort();
}

// Only draws the arrow in the heading; with Qt's sorting off, no row moves. A column out of range,
// such as -1, takes the arrow away.
void ZlList::setSortMark(int column, bool descending)
{
    if (column < 0 || column >= columnCount()) {
        header()->setSortIndicatorShown(false);
        header()->setSortIndicator(-1, Qt::AscendingOrder);
        return;
    }
    header()->setSortIndicatorShown(true);
    header()->setSortIndicator(column, descending ? Qt::DescendingOrder : Qt::AscendingOrder);
}

int ZlList::sortMarkColumn() const
{
    return header()->isSortIndicatorShown() ? header()->sortIndicatorSection() : -1;
}

// Exact match on the first column, case included; the first of several equal rows wins, and -1
// means none.
int ZlList::FindRow(const QString& text) const
{
    for (int i = 0; i < ListCount(); ++i)
        if (topLevelItem(i)->text(0) == text)
            return i;
    return -1;
}

void ZlList::RemoveRow(int row)
{
    // takeTopLevelItem hands the item over to the caller, so it must be deleted here.
    if (row >= 0 && row < ListCount())
        delete takeTopLevelItem(row);
}

int ZlList::ListIndex() const
{
    const auto* item = currentItem();
    return item ? indexOfTopLevelItem(const_cast<QTreeWidgetItem*>(item)) : -1;
}

void ZlList::setListIndex(int index)
{
    if (index < 0 || index >= ListCount()) {
        setCurrentItem(nullptr);
        clearSelection();
        return;
    }
    // In a list of many the current row moves without touching the others'
    // selection, as the forms set the flags themselves.
    const auto flags = selectionMode() == QAbstractItemView::ExtendedSelection ? QItemSelectionModel::NoUpdate
                                                                               : QItemSelectionModel::ClearAndSelect;
    setCurrentItem(topLevelItem(index), 0, flags);
    scrollToItem(topLevelItem(index));
}

QString ZlList::Cell(int row, int column) const
{
    // topLevelItem gives null for a row out of range, which ends as an empty string.
    const auto* item = topLevelItem(row);
    return item && column >= 0 && column < columnCount() ? item->text(column) : QString();
}

QString ZlList::RowText(int row) const
{
    QStringList cells;
    for (int c = 0; c < columnCount(); ++c)
        cells << Cell(row, c);
    return cells.join(QLatin1Char('\t'));
}

void ZlList::setMultiSelect(bool many)
{
    setSelectionMode(many ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
}

bool ZlList::IsSelected(int row) const
{
    const auto* item = topLevelItem(row);
    return item && item->isSelected();
}

void ZlList::setSelected(int row, bool selected)
{
    if (auto* item = topLevelItem(row))
        item->setSelected(selected);
}

int ZlList::SelCount() const { return int(selectedItems().size()); }

QList<int> ZlList::SelectedRows() const
{
    QList<int> rows;
    for (int i = 0; i < ListCount(); ++i)
        if (topLevelItem(i)->isSelected())
            rows.append(i);
    return rows;
}

int ZlList::HeaderColumnAt(const QPoint& globalPos) const
{
    const QWidget* headings = header()->viewport();
    if (header()->isHidden())
        return -1;
    const QPoint local = headings->mapFromGlobal(globalPos);
    if (!headings->rect().contains(local))
        return -1;
    // The logical column, which stays the same when the user drags headings about; -1 when the
    // point lies beyond the last one.
    return header()->logicalIndexAt(local.x());
}

bool ZlList::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == header()->viewport() && event->type() == QEvent::MouseButtonRelease) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        // The point is global, so a handler can pass it to HeaderColumnAt to tell a heading from a
        // row. The event still goes on to the header.
        emit MouseUp(mouse->button(), mouse->globalPosition().toPoint());
    }
    return QTreeWidget::eventFilter(watched, event);
}

void ZlList::mouseReleaseEvent(QMouseEvent* event)
{
    // The base class goes first, so that handlers of MouseUp find its work on the release,
    // selection included, already done.
    QTreeWidget::mouseReleaseEvent(event);
    emit MouseUp(event->button(), event->globalPosition().toPoint());
}
