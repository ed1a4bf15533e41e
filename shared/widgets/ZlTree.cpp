/*
 * Keeps a hash from text key to item beside the widget's own item tree. An added item also carries
 * its key in a data role, so the hash leads from key to item and the role leads back; adding,
 * renaming and removing must change both together. The node properties look their item up through
 * Need, which throws for an unknown key, while a missing relation comes back as an empty key.
 * Adding a node or changing its text ends in PlaceSorted, which keeps a sorted parent's children
 * in order.
 */
#include "shared/widgets/ZlTree.h"

#include "shared/log/ZlError.h"
#include "shared/widgets/ZlImageLists.h"
#include "shared/widgets/ZlTwips.h"

#include <QMouseEvent>

namespace {

constexpr int KeyRole = Qt::UserRole;
constexpr int TagRole = Qt::UserRole + 1;
constexpr int ImageRole = Qt::UserRole + 2;
constexpr int SortedRole = Qt::UserRole + 3;

// Strict order: for "abc" and "ABC" neither comes before the other, which both the stable sort and
// PlaceSorted rely on to keep equal texts in their order.
bool TextBefore(const QTreeWidgetItem* a, const QTreeWidgetItem* b)
{
    return a->text(0).compare(b->text(0), Qt::CaseInsensitive) < 0;
}

}  // namespace

ZlTree::ZlTree(QWidget* parent) : QTreeWidget(parent)
{
    setHeaderHidden(true);
    setColumnCount(1);
    // Without tracking, Qt delivers moves only while a button is held, and MouseMove would stay
    // silent on plain hovering.
    setMouseTracking(true);
    connect(this, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* item) { emit Expand(Key(item)); });
    connect(this, &QTreeWidget::itemCollapsed, this, [this](QTreeWidgetItem* item) { emit Collapse(Key(item)); });
}

QIcon ZlTree::ImageList1(int index) { return ZlImageLists::TreeImage(index); }

// The hash yields null for an unknown key; turning that into an exception here lets callers use
// the result unchecked.
QTreeWidgetItem* ZlTree::Need(const QString& key) const
{
    QTreeWidgetItem* item = items_.value(key);
    if (!item)
        throw ZlError(35601, QStringLiteral("Element not found"), QStringLiteral("ZlTree"));
    return item;
}

QTreeWidgetItem* ZlTree::Item(const QString& key) const { return items_.value(key); }

// A null item gives an empty key, so callers can pass on a missing parent, sibling or current item
// directly.
QString ZlTree::Key(const QTreeWidgetItem* item) const
{
    return item ? item->data(0, KeyRole).toString() : QString();
}

// Both throwing checks come before the allocation, so a failed call leaks nothing and leaves the
// tree unchanged.
QTreeWidgetItem* ZlTree::Add(const QString& relativeKey, int relationship, const QString& key)
{
    (void)relationship;  // the system adds every node as a child (tvwChild)
    if (items_.contains(key))
        throw ZlError(35602, QStringLiteral("Key is not unique in collection"), QStringLiteral("ZlTree"));
    QTreeWidgetItem* parent = relativeKey.isEmpty() ? nullptr : Need(relativeKey);
    auto* item = new QTreeWidgetItem;  // owned by its parent or the control
    item->setData(0, KeyRole, key);
    if (parent)
        parent->addChild(item);
    else
        addTopLevelItem(item);
    items_.insert(key, item);
    // The text is still empty here, so under a sorted parent the node lands ahead of all siblings
    // that have text; SetText later moves it to its real place.
    PlaceSorted(item);
    return item;
}

// Drops the whole subtree from the hash, children first. It reads keys from the items, so it must
// run before they are deleted, or the hash would keep dangling pointers.
void ZlTree::Forget(QTreeWidgetItem* item)
{
    for (int i = 0; i < item->childCount(); ++i)
        Forget(item->child(i));
    items_.remove(Key(item));
}

void ZlTree::Remove(const QString& key)
{
    QTreeWidgetItem* item = Need(key);
    Forget(item);
    delete item;  // QTreeWidgetItem detaches itself from its parent and deletes its children
}

void ZlTree::Clear()
{
    // Emptied first, so no lookup made while the items are being deleted can return one of them.
    items_.clear();
    clear();
}

QString ZlTree::Text(const QString& key) const { return Need(key)->text(0); }

void ZlTree::SetText(const QString& key, const QString& text)
{
    QTreeWidgetItem* item = Need(key);
    item->setText(0, text);
    PlaceSorted(item);
}

void ZlTree::SetKey(const QString& key, const QString& newKey)
{
    QTreeWidgetItem* item = Need(key);
    // Tested before the duplicate check, which would otherwise find the node's own key and throw.
    if (newKey == key)
        return;
    if (items_.contains(newKey))
        throw ZlError(35602, QStringLiteral("Key is not unique in collection"), QStringLiteral("ZlTree"));
    items_.remove(key);
    item->setData(0, KeyRole, newKey);
    items_.insert(newKey, item);
}

int ZlTree::Image(const QString& key) const { return Need(key)->data(0, ImageRole).toInt(); }

void ZlTree::SetImage(const QString& key, int image)
{
    QTreeWidgetItem* item = Need(key);
    // The number is stored beside the icon because Image reads it back from there; a node never
    // given one reports 0.
    item->setData(0, ImageRole, image);
    item->setIcon(0, ImageList1(image));
}

QString ZlTree::Tag(const QString& key) const { return Need(key)->data(0, TagRole).toString(); }

void ZlTree::SetTag(const QString& key, const QString& tag) { Need(key)->setData(0, TagRole, tag); }

bool ZlTree::Bold(const QString& key) const { return Need(key)->font(0).bold(); }

void ZlTree::SetBold(const QString& key, bool bold)
{
    QTreeWidgetItem* item = Need(key);
    QFont font = item->font(0);
    font.setBold(bold);
    item->setFont(0, font);
}

bool ZlTree::Sorted(const QString& key) const { return Need(key)->data(0, SortedRole).toBool(); }

void ZlTree::SetSorted(const QString& key, bool sorted)
{
    QTreeWidgetItem* item = Need(key);
    item->setData(0, SortedRole, sorted);
    // Only direct children are sorted. Switching sorting off leaves them as they stand and merely
    // stops later placing.
    if (sorted)
        SortChildren(item);
}

void ZlTree::SortChildren(QTreeWidgetItem* parent)
{
    // Taking the children out disturbs the view's current item, so it is remembered when it is one
    // of them and set again afterwards.
    const bool current = currentItem() && currentItem()->parent() == parent;
    QTreeWidgetItem* kept = current ? currentItem() : nullptr;
    QList<QTreeWidgetItem*> children = parent->takeChildren();
    std::stable_sort(children.begin(), children.end(), TextBefore);
    parent->addChildren(children);
    if (kept)
        setCurrentItem(kept);
}

// In a sorted parent a node moves to its place by text: after every sibling
// whose text is not greater, so equal texts keep the order they came in.
void ZlTree::PlaceSorted(QTreeWidgetItem* item)
{
    // Top-level nodes have no parent item and therefore stay in the order they were added.
    QTreeWidgetItem* parent = item->parent();
    if (!parent || !parent->data(0, SortedRole).toBool())
        return;
    const bool wasCurrent = currentItem() == item;
    // Expansion belongs to the view and is lost when the item is taken out, so it is read before
    // removal.
    const bool wasExpanded = item->isExpanded();
    parent->removeChild(item);
    int place = 0;
    // With siblings Alpha, Beta, gamma, a node renamed "beta" passes Alpha and the equal Beta,
    // stops at gamma and gets place 2.
    while (place < parent->childCount() && !TextBefore(item, parent->child(place)))
        ++place;
    parent->insertChild(place, item);
    item->setExpanded(wasExpanded);
    if (wasCurrent)
        setCurrentItem(item);
}

bool ZlTree::Expanded(const QString& key) const { return Need(key)->isExpanded(); }

void ZlTree::SetExpanded(const QString& key, bool expanded) { Need(key)->setExpanded(expanded); }

bool ZlTree::Selected(const QString& key) const { return currentItem() == Need(key); }

void ZlTree::SetSelected(const QString& key) { setCurrentItem(Need(key)); }

QString ZlTree::Parent(const QString& key) const { return Key(Need(key)->parent()); }

QString ZlTree::Child(const QString& key) const
{
    QTreeWidgetItem* item = Need(key);
    return item->childCount() ? Key(item->child(0)) : QString();
}

QString ZlTree::Next(const QString& key) const
{
    QTreeWidgetItem* item = Need(key);
    QTreeWidgetItem* parent = item->parent();
    const int index = parent ? parent->indexOfChild(item) : indexOfTopLevelItem(item);
    // Past the last sibling both lookups return null, which Key turns into "".
    QTreeWidgetItem* next = parent ? parent->child(index + 1) : topLevelItem(index + 1);
    return Key(next);
}

int ZlTree::Children(const QString& key) const { return Need(key)->childCount(); }

QStringList ZlTree::ChildKeys(const QString& key) const
{
    QTreeWidgetItem* item = Need(key);
    QStringList keys;
    for (int i = 0; i < item->childCount(); ++i)
        keys << Key(item->child(i));
    return keys;
}

QString ZlTree::FullPath(const QTreeWidgetItem* item) const
{
    // Climbs from the node to the top, prepending each text; a null item gives an empty path.
    QStringList texts;
    for (; item; item = item->parent())
        texts.prepend(item->text(0));
    return texts.join(QLatin1Char('\\'));
}

QString ZlTree::FullPath(const QString& key) const { return FullPath(Need(key)); }

QString ZlTree::SelectedItem() const { return Key(currentItem()); }

QString ZlTree::HitTest(int xTwips, int yTwips) const
{
    const QPoint point = ZlTwips::Point(xTwips, yTwips);
    return Key(itemAt(point));
}

void ZlTree::mouseMoveEvent(QMouseEvent* event)
{
    QTreeWidget::mouseMoveEvent(event);
    const QPoint p = event->position().toPoint();
    // Positions are those of the viewport, as itemAt expects, so a handler can hand these twips to
    // HitTest: at scale 1, pixel 100 becomes 1500 twips and converts back to 100.
    emit MouseMove(event->buttons(), event->modifiers(), ZlTwips::FromPixels(p.x()), ZlTwips::FromPixelsY(p.y()));
}
