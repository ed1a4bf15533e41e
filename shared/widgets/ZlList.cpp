#include "shared/widgets/ZlList.h"

#include <QHeaderView>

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
    addTopLevelItems(rows);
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
