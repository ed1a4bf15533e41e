// Fixture of the panel pages' tests: the object tree of ObjectTreeFixture
// with nodes chosen as a user does (a release of the mouse on the node, or
// Enter on it), so that the tree's dispatch unloads the page before and
// loads the page for the node; the shown panel as its own class.
#pragma once

#include "admin/tree/NodeSelect.h"
#include "admin/tree/ObjectTreeFixture.h"

class PanelFixture : public ObjectTreeFixture {
protected:
    // The page the node shows, chosen by the mouse (or Enter with byKey).
    template <class Page>
    Page* open(const QString& path, bool byKey = false)
    {
        QTreeWidgetItem* item = SelectNode(*form, QStringLiteral("Zephlink\\") + path);
        if (!item)
            return nullptr;
        if (byKey) {
            form->tree.setFocus();
            QTest::keyClick(&form->tree, Qt::Key_Return);
        } else {
            QTest::mouseRelease(form->tree.viewport(), Qt::LeftButton, Qt::NoModifier,
                                form->tree.visualItemRect(item).center());
        }
        QCoreApplication::processEvents();
        return qobject_cast<Page*>(form->CurrentPanel());
    }
    // Keys as a user types them: to the widget that has the focus.
    static void typeKeys(const QString& text) { QTest::keyClicks(QApplication::focusWidget(), text); }
    static void pressKey(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(QApplication::focusWidget(), key, modifiers);
    }
    // Focus into the widget, its text replaced by typing.
    static void retype(QWidget& widget, const QString& text)
    {
        widget.setFocus();
        QWidget* target = QApplication::focusWidget();
        QTest::keyClick(target, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(target, Qt::Key_Delete);
        QTest::keyClicks(target, text);
    }
};
