// Fixture of the panel pages' tests: the object tree of ObjectTreeFixture
// with nodes chosen as a user does (a release of the mouse on the node, or
// Enter on it), so that the tree's dispatch unloads the page before and
// loads the page for the node; the shown panel as its own class; the rows a
// page stored and the message queue read back as text.
#pragma once

#include "admin/tree/NodeSelect.h"
#include "admin/tree/ObjectTreeFixture.h"

#include <QSqlRecord>

#include <cstdlib>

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
    // The page shown afresh: the same node chosen again only brings it back.
    template <class Page>
    Page* reopen(const QString& path)
    {
        open<ZlForm>(QStringLiteral("Interfaces\\Global\\Status"));
        return open<Page>(path);
    }
    // The window's centre on its owner's, as the window shows (a side held
    // at 0 aside); the offset as text when it is not. The place is taken
    // before the window has its frame, so the frame's width is allowed.
    static ::testing::AssertionResult CentredOver(const QWidget& window, const QWidget& owner)
    {
        const QRect w = window.frameGeometry(), o = owner.frameGeometry();
        const int dx = (w.left() + w.width() / 2) - (o.left() + o.width() / 2);
        const int dy = (w.top() + w.height() / 2) - (o.top() + o.height() / 2);
        const int mx = (w.width() - window.width()) / 2 + 1, my = (w.height() - window.height()) / 2 + 1;
        if ((std::abs(dx) <= mx || w.left() == 0) && (std::abs(dy) <= my || w.top() == 0))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << window.objectName().toStdString() << " is off the centre of "
                                             << owner.objectName().toStdString() << " by " << dx << "," << dy;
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

    // The queue in queue order as "user|frm|message" lines, as the
    // administration program's own connection reads it (a raw SQLite
    // connection left open would hold the writer back).
    QStringList queuedMessages()
    {
        QStringList out;
        auto rs = mdlZLAdmin::AdminDb->OpenRecordset(
            QStringLiteral("SELECT \"user\", \"frm\", \"message\" FROM \"messages\" ORDER BY \"message_id\""));
        for (; !rs->Eof(); rs->MoveNext())
            out << rs->Fields(0).toText() + QLatin1Char('|') + rs->Fields(1).toText() + QLatin1Char('|') +
                       rs->Fields(2).toText();
        return out;
    }
    // Each row of the query as its cells joined by "|" (yes/no as 0/1).
    QStringList rows(const QString& sql)
    {
        QStringList out;
        QSqlQuery q(raw(QStringLiteral("reader")));
        EXPECT_TRUE(q.exec(sql)) << sql.toStdString();
        while (q.next())
            out << cells(q);
        return out;
    }
    // The first row the same way; "(none)" when there is none.
    QString value(const QString& sql)
    {
        QSqlQuery q(raw(QStringLiteral("reader")));
        EXPECT_TRUE(q.exec(sql)) << sql.toStdString();
        if (!q.next())
            return QStringLiteral("(none)");
        return cells(q);
    }

private:
    static QString cells(const QSqlQuery& q)
    {
        QStringList cells;
        for (int i = 0; i < q.record().count(); ++i)
            cells << (q.value(i).typeId() == QMetaType::Bool ? QString::number(int(q.value(i).toBool()))
                                                             : q.value(i).toString());
        return cells.join(QLatin1Char('|'));
    }
};
