// Fixture of the carrier pages' tests: the real road to the main window on
// both engines, a page opened as the tree opens it, keys sent to the focused
// control, and the stored carrier and template rows read back as text.
#pragma once

#include "admin/tree/ObjectTreeFixture.h"

#include "admin/carriers/CarrierPage.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QMap>
#include <QSqlRecord>

class CarrierFixture : public ObjectTreeFixture {
protected:
    template <class Page>
    Page* open(const QString& name)
    {
        auto* page = dynamic_cast<Page*>(form->ShowPanel(name));
        EXPECT_NE(page, nullptr) << name.toStdString();
        return page;
    }

    // Opens a node's page as the keyboard does: the node selected, Enter on
    // the focused tree.
    ZlForm* openNode(const QString& key)
    {
        form->tree.SetSelected(key);
        // A tool or dialog window closed before may have taken the activation.
        QApplication::setActiveWindow(zladmin::MainWindow());
        form->tree.setFocus();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        return form->CurrentPanel();
    }

    // Picks a protocol as the user does: the box focused, its entry chosen.
    static void pick(ZlComboBox& box, const QString& text)
    {
        box.setFocus();
        box.setListIndex(box.findText(text));
    }
    static void type(QWidget& field, const QString& text)
    {
        field.setFocus();
        if (auto* line = qobject_cast<QLineEdit*>(&field))
            line->clear();
        if (auto* combo = qobject_cast<QComboBox*>(&field))
            combo->setEditText(QString());
        // QTest types ASCII only; other text goes in as an input method would.
        bool ascii = true;
        for (const QChar c : text)
            ascii = ascii && c.unicode() < 128;
        if (ascii) {
            QTest::keyClicks(QApplication::focusWidget(), text);
        } else {
            QInputMethodEvent commit;
            commit.setCommitString(text);
            QApplication::sendEvent(QApplication::focusWidget(), &commit);
        }
    }
    static void press(Qt::Key key) { QTest::keyClick(QApplication::focusWidget(), key); }

    // The carrier row's columns as text (yes/no as 0/1); empty when none.
    QMap<QString, QString> carrierRow(const QString& carrier)
    {
        return rowByKey(QStringLiteral("SELECT * FROM \"carriers\" WHERE \"carrier\" = ?"), carrier);
    }
    // The columns of the row the query finds by its one bound key, the same way.
    QMap<QString, QString> rowByKey(const QString& sql, const QString& key)
    {
        QMap<QString, QString> row;
        QSqlQuery q(raw());
        q.prepare(sql);
        q.addBindValue(key);
        EXPECT_TRUE(q.exec());
        if (!q.next())
            return row;
        for (int i = 0; i < q.record().count(); ++i) {
            const QVariant v = q.value(i);
            row[q.record().fieldName(i)] =
                v.typeId() == QMetaType::Bool ? QString::number(v.toBool() ? 1 : 0) : v.toString();
        }
        return row;
    }
    QString templateSettings(const QString& carrier)
    {
        QSqlQuery q(raw());
        q.prepare(QStringLiteral("SELECT \"settings\" FROM \"templates\" WHERE \"type\" = 30 AND \"name\" = ?"));
        q.addBindValue(carrier);
        EXPECT_TRUE(q.exec());
        return q.next() ? q.value(0).toString() : QStringLiteral("<none>");
    }
    int count(const QString& table)
    {
        return rawValue(QStringLiteral("SELECT COUNT(*) FROM \"%1\"").arg(table)).toInt();
    }

    // From here on every users row inserted notes in mailbox_probe how many
    // mailbox rows of its key stood by then (an add page writes the mailbox
    // row first).
    void probeMailboxOrder()
    {
        const QString note = QStringLiteral("INSERT INTO mailbox_probe SELECT COUNT(*) FROM mailboxes WHERE "
                                            "zluser = NEW.\"user\";");
        rawExec(QStringLiteral("CREATE TABLE mailbox_probe (n INTEGER)"));
        if (pg()) {
            rawExec(QStringLiteral("CREATE FUNCTION mailbox_probe() RETURNS trigger AS $$ BEGIN ") + note +
                    QStringLiteral(" RETURN NEW; END $$ LANGUAGE plpgsql"));
            rawExec(QStringLiteral("CREATE TRIGGER mailbox_probe AFTER INSERT ON users FOR EACH ROW EXECUTE FUNCTION "
                                   "mailbox_probe()"));
        } else {
            rawExec(QStringLiteral("CREATE TRIGGER mailbox_probe AFTER INSERT ON users BEGIN ") + note +
                    QStringLiteral(" END"));
        }
    }
};

// The same on a database past its first use: one recipient, so that the road
// shows no first-use hint.
class CarrierFixtureInUse : public CarrierFixture {
protected:
    void SetUp() override
    {
        CarrierFixture::SetUp();
        if (HasFatalFailure())
            return;
        user(QStringLiteral("someone"), 'r');
    }
};
