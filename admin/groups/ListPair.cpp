#include "admin/groups/ListPair.h"

#include <QKeyEvent>
#include <QMouseEvent>

namespace zladmin::groups {

ListPair::ListPair(ZlList& left, ZlList& right, QObject* parent) : QObject(parent), left_(left), right_(right)
{
    for (ZlList* list : {&left, &right}) {
        list->setColumns({QString()});
        list->setHeaderHidden(true);
        list->setSortedCaseBlind(true);
        list->installEventFilter(this);
        list->viewport()->installEventFilter(this);
    }
}

QStringList ListPair::Entries(const ZlList& list)
{
    QStringList entries;
    for (int i = 0; i < list.ListCount(); ++i)
        entries << list.Cell(i, 0);
    return entries;
}

void ListPair::Move(ZlList& from, ZlList& to)
{
    const int row = from.ListIndex();
    if (row < 0)
        return;
    to.AddItem(from.Cell(row, 0));
    from.RemoveRow(row);
    from.setListIndex(from.ListCount() > 0 ? qMin(row, from.ListCount() - 1) : -1);
    emit moved();
}

void ListPair::MoveAll(ZlList& from, ZlList& to)
{
    const QStringList entries = Entries(from);
    from.Clear();
    to.AddItems(entries);
}

bool ListPair::eventFilter(QObject* watched, QEvent* event)
{
    ZlList* list = watched == &left_ || watched == left_.viewport()     ? &left_
                   : watched == &right_ || watched == right_.viewport() ? &right_
                                                                        : nullptr;
    if (!list)
        return QObject::eventFilter(watched, event);
    ZlList& other = list == &left_ ? right_ : left_;
    switch (event->type()) {
    case QEvent::KeyPress: {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (static_cast<QKeyEvent*>(event)->modifiers() & Qt::ControlModifier)
            break;
        if (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter) {
            Move(*list, other);
            return true;
        }
        break;
    }
    case QEvent::MouseButtonPress: {
        if (watched != list->viewport())
            break;
        auto* mouse = static_cast<QMouseEvent*>(event);
        list->setFocus();
        if (mouse->button() != Qt::LeftButton)
            return true;
        // The press picks the entry under the pointer, then moves it.
        if (QTreeWidgetItem* item = list->itemAt(mouse->position().toPoint()))
            list->setCurrentItem(item);
        Move(*list, other);
        return true;
    }
    case QEvent::MouseButtonDblClick:
        if (watched != list->viewport())
            break;
        Move(*list, other);
        return true;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace zladmin::groups
