// The two sorted lists of the membership pages: an entry moves from one to
// the other on a left press, a double click, Space or Enter, the list left
// selecting the entry now at the same place (or its new last one); another
// button only focuses the list. moved() follows every move; nothing fails.
#pragma once

#include "shared/widgets/ZlList.h"

#include <QObject>

namespace zladmin::groups {

class ListPair : public QObject {
    Q_OBJECT
public:
    ListPair(ZlList& left, ZlList& right, QObject* parent);

    // The selected entry of from moved to to; nothing when none is selected.
    void Move(ZlList& from, ZlList& to);
    // Every entry of from moved to to.
    void MoveAll(ZlList& from, ZlList& to);
    static QStringList Entries(const ZlList& list);

signals:
    void moved();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    ZlList& left_;
    ZlList& right_;
};

}  // namespace zladmin::groups
