// The settings tree's 24 popup menus and their 83 items, made from one table
// of names and captions: each QMenu and QAction carries its system name as
// objectName, every item is enabled and visible until a node's row hides it,
// and a picked item runs the command registered under its name (the "Not
// Available" box when none is). The items that the login's rights show or
// hide carry their mask in a second table. Unknown names answer nullptr.
#pragma once

#include <QHash>
#include <QMenu>
#include <QObject>

#include <memory>
#include <vector>

class QWidget;

namespace zladmin::tree {

class TreeMenus : public QObject {
    Q_OBJECT
public:
    explicit TreeMenus(QWidget* owner);

    // Sets Visible of the menu's items that the rights decide (New Carrier,
    // New Recipient, New Group, New Display Group by 9, 49, 193, 769);
    // other items keep the flag they have.
    void SetItemVisibility(const QString& menuName);
    // The items of the menu that are visible now, in order.
    QStringList VisibleItems(const QString& menuName) const;

    QMenu* Menu(const QString& name) const;
    QAction* Item(const QString& name) const;
    // Shows the menu through the prompt interface and runs the picked item's
    // command; the picked item's name, "" when none.
    QString Popup(const QString& menuName, const QPoint& globalPos);
    // The menus by name, in the form's order.
    QStringList MenuNames() const;

private:
    std::vector<std::unique_ptr<QMenu>> menus_;
    QHash<QString, QMenu*> menuByName_;
    QHash<QString, QAction*> itemByName_;
};

}  // namespace zladmin::tree
