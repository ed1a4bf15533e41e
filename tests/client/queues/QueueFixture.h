// Fixture of the queue window tests: the client's road run to the send window
// on a fresh database of either engine, a few recipients, queue rows written
// as the other programs leave them, and the opened windows caught through the
// scripted prompt and left open for the test.
#pragma once

#include "client/SendWindowFixture.h"

#include "client/queues/QueueListWindow.h"

#include <QHeaderView>
#include <QSqlError>
#include <QSqlQuery>
#include <QSet>

// Writes rows straight into the messages table over the raw connection, then looks at them through
// a window opened by the client's own code. A test calls openTransaction and addRow first and open
// after them, because the list is read while the window loads. column, clickHeader and select work
// on the list in its present order, and value reads the table again to show what a button changed.
class QueueFixture : public SendWindowFixture {
protected:
    // The defaults describe one waiting message of the client's own station, 10: scheduled,
    // neither sent nor failed, and not locked. sent and error together make a failed row.
    struct Row {
        QString user = QStringLiteral("alice");
        QString pin;
        QString message = QStringLiteral("hello");
        qint32 transaction = 1;
        bool scheduled = true, sent = false, error = false, lock = false;
        QString requested = QStringLiteral("2024-05-08 12:00:00");
        QString sentAt;  // "" Null
        qint32 station = 10;
        QString frm = QStringLiteral("desk");
        QString carrier = QStringLiteral("eml");
        bool nullMessage = false;
    };

    void addRecipients() override
    {
        for (auto [key, name] : {std::pair{"alice", "Alice Able"}, std::pair{"bob", "Bob Baker"},
                                 std::pair{"carol", "Carol Cole"}})
            rawExec(QStringLiteral("INSERT INTO \"users\" (\"user\", \"full_name\", \"gui_service\") VALUES ('%1', "
                                   "'%2', TRUE)")
                        .arg(QLatin1String(key), QLatin1String(name)));
    }

    // The row's message_id.
    qint64 addRow(const Row& r)
    {
        QSqlQuery q(raw());
        // The four flags enter the statement as literals through %1 to %4. The other values are
        // bound by position, so the calls below must keep the order of the question marks.
        const auto b = [](bool v) { return v ? QStringLiteral("TRUE") : QStringLiteral("FALSE"); };
        q.prepare(QStringLiteral("INSERT INTO \"messages\" (\"user\", \"pin\", \"message\", \"transaction\", "
                                 "\"scheduled\", \"sent\", \"error\", \"lock\", \"date_time_requested\", "
                                 "\"date_time_sent\", \"station\", \"frm\", \"carrier\", \"repeat_stop\", "
                                 "\"repeat_interval\", \"last_try\") VALUES (?, ?, ?, ?, %1, %2, %3, %4, ?, ?, ?, ?, ?, "
                                 "?, 0, ?)")
                      .arg(b(r.scheduled), b(r.sent), b(r.error), b(r.lock)));
        q.addBindValue(r.user);
        q.addBindValue(r.pin);
        q.addBindValue(r.nullMessage ? QVariant(QMetaType(QMetaType::QString)) : QVariant(r.message));
        q.addBindValue(r.transaction);
        q.addBindValue(r.requested);
        q.addBindValue(r.sentAt.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(r.sentAt));
        q.addBindValue(r.station);
        q.addBindValue(r.frm);
        q.addBindValue(r.carrier);
        // The requested time is bound twice more, for repeat_stop and then last_try;
        // repeat_interval between them is the literal 0.
        q.addBindValue(r.requested);
        q.addBindValue(r.requested);
        // ASSERT cannot be used in a function that returns a value. After a failed insert the id
        // returned below would be an older row's.
        EXPECT_TRUE(q.exec()) << q.lastError().text().toStdString();
        return rawValue(QStringLiteral("SELECT MAX(\"message_id\") FROM \"messages\"")).toLongLong();
    }

    // The key is the number as text, the form in which GetIndexByName looks it up. Rows of a
    // transaction not added here stay out of the pending, sent and failed lists.
    void openTransaction(qint32 n) { QCNet::OpenTransactions.AddUnique(QString::number(n), VbValue(true), 0); }

    // Opens a window by name as the send window's openers do and keeps it.
    template <class Window>
    Window* open(const QString& name)
    {
        Window* window = nullptr;
        // Stays null if the window that appears is not of the requested type, so callers check the
        // result.
        prompt->onWindow(name, [&](QWidget& w) { window = qobject_cast<Window*>(&w); });
        QCNet::DisableSendForm();
        QCNet::OpenWindow(name);
        return window;
    }

    static QStringList column(const ZlList& list, int c)
    {
        QStringList out;
        for (int i = 0; i < list.ListCount(); ++i)
            out << list.Cell(i, c);
        return out;
    }

    static void clickHeader(ZlList& list, int c)
    {
        QHeaderView* h = list.header();
        // The middle of the section keeps the click off the resize handles at its edges, and the
        // viewport position allows for scrolling.
        const QPoint p(h->sectionViewportPosition(c) + h->sectionSize(c) / 2, h->height() / 2);
        QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, p);
    }

    static void select(ZlList& list, const QList<int>& rows)
    {
        // setSelected adds to what is already selected, so the old selection has to go first. The
        // rows are present positions and must exist.
        list.clearSelection();
        for (int r : rows)
            list.topLevelItem(r)->setSelected(true);
    }

    QString value(const QString& column, qint64 id)
    {
        return rawValue(QStringLiteral("SELECT \"%1\" FROM \"messages\" WHERE \"message_id\" = %2").arg(column).arg(id));
    }
};
