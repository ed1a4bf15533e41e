// Clicks on the rows of a client list as a user makes them: the row brought
// into view, then a press and a release of the left button over its middle
// (Shift or other keys as asked). RowOfKey finds a row by its key column.
#pragma once

#include "shared/widgets/ZlList.h"

#include <QTest>

inline int RowOfKey(const ZlList& list, const QString& key)
{
    for (int i = 0; i < list.ListCount(); ++i)
        if (list.Cell(i, 1) == key)
            return i;
    return -1;
}

inline QPoint RowCentre(ZlList& list, int row)
{
    QTreeWidgetItem* item = list.topLevelItem(row);
    list.scrollToItem(item);
    return list.visualItemRect(item).center();
}

inline void ClickRow(ZlList& list, int row, Qt::KeyboardModifiers mods = {})
{
    QTest::mouseClick(list.viewport(), Qt::LeftButton, mods, RowCentre(list, row));
}

// Clicks the row with this key; false when the list has none.
inline bool ClickKey(ZlList& list, const QString& key, Qt::KeyboardModifiers mods = {})
{
    const int row = RowOfKey(list, key);
    if (row < 0)
        return false;
    ClickRow(list, row, mods);
    return true;
}
