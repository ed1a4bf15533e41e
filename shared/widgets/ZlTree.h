// The tree control of the desktop programs: a QTreeWidget whose nodes are
// addressed by a unique text key, as the administration program builds and
// walks its settings tree. It offers Add (relative key, relation 4 = child),
// the node properties by key, FullPath joined by "\", HitTest in twips, one
// control-wide tool tip and the Expand event. A key already in use throws
// ZlError 35602, a key not in the tree ZlError 35601.
#pragma once

#include <QHash>
#include <QIcon>
#include <QTreeWidget>

class ZlTree : public QTreeWidget {
    Q_OBJECT
public:
    static constexpr int tvwChild = 4;
    // The number of node pictures of ImageList1 (indexes 1 to 31).
    static constexpr int ImageCount = 31;

    explicit ZlTree(QWidget* parent = nullptr);

    // Adds a node with key under relativeKey (relation tvwChild); an empty
    // relativeKey adds it at the top level. The node has no text yet.
    QTreeWidgetItem* Add(const QString& relativeKey, int relationship, const QString& key);
    // Removes the node and all its children.
    void Remove(const QString& key);
    void Clear();
    bool Exists(const QString& key) const { return items_.contains(key); }
    int Count() const { return int(items_.size()); }

    QTreeWidgetItem* Item(const QString& key) const;
    QString Key(const QTreeWidgetItem* item) const;

    QString Text(const QString& key) const;
    void SetText(const QString& key, const QString& text);
    // Gives the node another key (a renamed object); raises as Add when
    // newKey is taken.
    void SetKey(const QString& key, const QString& newKey);
    int Image(const QString& key) const;
    void SetImage(const QString& key, int image);
    QString Tag(const QString& key) const;
    void SetTag(const QString& key, const QString& tag);
    bool Bold(const QString& key) const;
    void SetBold(const QString& key, bool bold);
    // A sorted node keeps its children in case-blind text order, also for
    // children added or renamed later.
    bool Sorted(const QString& key) const;
    void SetSorted(const QString& key, bool sorted);
    bool Expanded(const QString& key) const;
    void SetExpanded(const QString& key, bool expanded);
    bool Selected(const QString& key) const;
    void SetSelected(const QString& key);

    // Keys of the related nodes; "" where there is none.
    QString Parent(const QString& key) const;
    QString Child(const QString& key) const;
    QString Next(const QString& key) const;
    int Children(const QString& key) const;
    QStringList ChildKeys(const QString& key) const;

    // The texts from the top-level node down to this one, joined by "\".
    QString FullPath(const QString& key) const;
    QString FullPath(const QTreeWidgetItem* item) const;
    // The key of the current node; "" when none.
    QString SelectedItem() const;
    // The key of the node under a point in twips of the control; "" when none.
    QString HitTest(int xTwips, int yTwips) const;

    // The control-wide tip, rewritten by whoever handles mouse moves.
    QString ToolTipText() const { return toolTip(); }
    void SetToolTipText(const QString& text) { setToolTip(text); }

    // The picture of ImageList1 with a 1-based index; a null icon outside 1..31.
    static QIcon ImageList1(int index);

signals:
    // After a node was expanded; a handler vetoes by collapsing it again.
    void Expand(const QString& key);
    // After a node was collapsed.
    void Collapse(const QString& key);
    void MouseMove(Qt::MouseButtons buttons, Qt::KeyboardModifiers shift, int xTwips, int yTwips);

protected:
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    QTreeWidgetItem* Need(const QString& key) const;
    void Forget(QTreeWidgetItem* item);
    void PlaceSorted(QTreeWidgetItem* item);
    void SortChildren(QTreeWidgetItem* parent);

    QHash<QString, QTreeWidgetItem*> items_;
};
