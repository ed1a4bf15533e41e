// Finding a settings-tree node by its full path ("Zephlink\...") and
// selecting it as a press on it would (its branch expanded, it current and
// scrolled into view); a path that is not there fails the test.
#pragma once

#include "admin/shell/treeform.h"

#include <gtest/gtest.h>

#include <QTreeWidgetItemIterator>

inline QTreeWidgetItem* NodeAt(zladmin::treeform& form, const QString& path)
{
    for (QTreeWidgetItemIterator it(&form.tree); *it; ++it)
        if (form.tree.FullPath(*it) == path)
            return *it;
    return nullptr;
}

inline QTreeWidgetItem* SelectNode(zladmin::treeform& form, const QString& path)
{
    QTreeWidgetItem* item = NodeAt(form, path);
    EXPECT_NE(item, nullptr) << path.toStdString();
    if (!item)
        return nullptr;
    for (QTreeWidgetItem* p = item->parent(); p; p = p->parent())
        p->setExpanded(true);
    form.tree.setCurrentItem(item);
    form.tree.scrollToItem(item);
    return item;
}
