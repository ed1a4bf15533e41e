#include "shared/widgets/ZlList.h"

#include <QHeaderView>

#include <algorithm>

ZlList::ZlList(QWidget* parent) : QTreeWidget(parent)
{
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setAllColumnsShowFocus(true);
}

void ZlList::setColumns(const QStringList& headings)
{
    setColumnCount(headings.size());
    setHeaderLabels(headings);
}

void ZlList::AddItem(const QString& tabText) { AddItems({tabText}); }

void ZlList::AddItems(const QStringList& tabTexts)
{
    QList<QTreeWidgetItem*> rows;
    rows.reserve(tabTexts.size());
    const int columns = qMax(1, columnCount());
    for (const QString& text : tabTexts) {
        QStringList cells = text.split(QLatin1Char('\t'));
        if (cells.size() > columns)
            cells = cells.mid(0, columns);
        rows.append(new QTreeWidgetItem(cells));  // owned by the list once added
    }
    if (!sorted_) {
        addTopLevelItems(rows);
        return;
    }
    const auto before = [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; };
    if (ListCount() == 0) {
        std::stable_sort(rows.begin(), rows.end(),
                         [&](QTreeWidgetItem* a, QTreeWidgetItem* b) { return before(a->text(0), b->text(0)); });
        addTopLevelItems(rows);
        return;
    }
    for (QTreeWidgetItem* row : rows) {
        // The first place whose text sorts after the new one.
        int lo = 0, hi = ListCount();
        while (lo < hi) {
            const int mid = (lo + hi) / 2;
            if (before(row->text(0), topLevelItem(mid)->text(0)))
                hi = mid;
            else
                lo = mid + 1;
        }
        insertTopLevelItem(lo, row);
    }
}

int ZlList::FindRow(const QString& text) const
{
    for (int i = 0; i < ListCount(); ++i)
        if (topLevelItem(i)->text(0) == text)
            return i;
    return -1;
}

void ZlList::RemoveRow(int row)
{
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
    setCurrentItem(topLevelItem(index));
}

QString ZlList::Cell(int row, int column) const
{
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
