// The scheduled window on both engines: the station's unrouted rows, Delete
// of the selected rows, Edit holding a row in the send window (and leaving
// one the scheduler took meanwhile), and Copy.
#include "QueueFixture.h"

#include "client/queues/sched_form.h"
#include "client/send/SendOptions.h"

namespace {

// Works the list of waiting messages with sorting, selection and its buttons, then reads the
// effect from the flags in the messages table and from the send window. due() builds a waiting row
// and flags() gives back the state of one as three letters. Several tests change a row by SQL
// after the list was filled, so the window acts on a state that no longer holds. Edit and Copy
// hand their message over to the send window, whose picks and options are shared state and outlast
// the form.
class SchedWindow : public QueueFixture {
protected:
    // Gives the scheduled, sent and error flags as three characters. "---" is a waiting row, "ST-"
    // a delivered one and "STE" one that was taken out by Delete. A flag that is NULL reads as
    // '-'.
    QString flags(qint64 id)
    {
        return rawValue(QStringLiteral("SELECT CASE WHEN \"scheduled\" THEN 'S' ELSE '-' END || CASE WHEN \"sent\" THEN "
                                       "'T' ELSE '-' END || CASE WHEN \"error\" THEN 'E' ELSE '-' END FROM \"messages\" "
                                       "WHERE \"message_id\" = %1")
                            .arg(id));
    }
    // Builds a row that nobody has routed yet, which is what the window lists. It is not written
    // until the caller passes it to addRow(), so a test can change a field first.
    Row due(const char* user)
    {
        Row r;
        r.user = QLatin1String(user);
        r.scheduled = false;
        r.requested = QStringLiteral("2030-06-01 00:00:00");
        r.message = QStringLiteral("for ") + r.user;
        return r;
    }
};

TEST_P(SchedWindow, ListsTheStationsUnroutedRowsWhoeverWroteThem)
{
    Row r = due("alice");
    r.pin = QStringLiteral("  ");
    r.message = QStringLiteral("one\ttwo\r\nthree");
    addRow(r);
    Row other = due("bob");  // another client of this station
    other.transaction = 99;
    addRow(other);
    struct Hidden {
        qint32 station;
        bool scheduled, sent, error;
    };
    // Each of these rows breaks just one condition: a foreign station, or one of the three flags
    // set. If carol turned up in the list, the condition at fault would be one of these four.
    for (const Hidden& h : {Hidden{11, false, false, false}, Hidden{10, true, false, false},
                            Hidden{10, false, true, false}, Hidden{10, false, false, true}}) {
        Row x = due("carol");
        x.station = h.station;
        x.scheduled = h.scheduled;
        x.sent = h.sent;
        x.error = h.error;
        addRow(x);
    }
    auto* sched = open<zlc::sched_form>(QStringLiteral("sched_form"));
    ASSERT_NE(sched, nullptr);
    EXPECT_EQ(sched->windowTitle(), QStringLiteral("Scheduled Messages"));
    ZlList& list = sched->Status_Grid;
    sched->SortByToAscending();
    EXPECT_EQ(column(list, 2), (QStringList{QStringLiteral("alice"), QStringLiteral("bob")}));
    // A requested time of midnight is shown as the date alone.
    EXPECT_EQ(list.Cell(0, 1), QStringLiteral("2030-06-01"));
    // The tab becomes four spaces and the CR LF pair two, as in the replies list.
    EXPECT_EQ(list.Cell(0, 3), QStringLiteral("one    two  three"));
    EXPECT_EQ(list.headerItem()->text(1), QStringLiteral("Scheduled"));
    screenshot(sched, QStringLiteral("sched_form"));
    // A moved window goes back over the send window on Refresh.
    const QPoint placed = sched->pos();
    sched->move(placed + QPoint(200, 150));
    QTest::mouseClick(&sched->refresh_button, Qt::LeftButton);
    // The move was 350 pixels in Manhattan length. The tolerance of 10 leaves room for small
    // shifts by the window manager without hiding a window that stayed where it was put.
    EXPECT_LT((sched->pos() - placed).manhattanLength(), 10);
    sched->QWidget::close();
    // The send window must be usable again as soon as the form has closed.
    EXPECT_TRUE(send->isEnabled());
    EXPECT_EQ(send->repeat_timer.interval(), 10);
}

TEST_P(SchedWindow, DeleteTakesOnlyTheSelectedRowsOutAndKeepsADeliveredOne)
{
    QList<qint64> ids;
    for (const char* user : {"alice", "bob", "carol"})
        ids << addRow(due(user));
    auto* sched = open<zlc::sched_form>(QStringLiteral("sched_form"));
    ASSERT_NE(sched, nullptr);
    // Sorted by recipient, rows 0, 1 and 2 are alice, bob and carol, the same order as in ids.
    sched->SortByToAscending();
    // Read before the click, since Delete must set the flags without touching last_try.
    const QString lastTry = value(QStringLiteral("last_try"), ids[0]);
    select(sched->Status_Grid, {0, 2});
    // carol is delivered between the read and the click.
    rawExec(QStringLiteral("UPDATE \"messages\" SET \"scheduled\" = TRUE, \"sent\" = TRUE WHERE \"user\" = 'carol'"));
    QTest::mouseClick(&sched->btnDelete, Qt::LeftButton);
    EXPECT_EQ(flags(ids[0]), QStringLiteral("STE"));
    EXPECT_EQ(flags(ids[1]), QStringLiteral("---"));
    // carol's row was selected too, but it was delivered in the meantime, so it must not get the
    // error flag and look like a failed message.
    EXPECT_EQ(flags(ids[2]), QStringLiteral("ST-"));
    EXPECT_EQ(value(QStringLiteral("last_try"), ids[0]), lastTry);
    // The list is read again after Delete, so carol goes as well, though not through the deletion.
    EXPECT_EQ(column(sched->Status_Grid, 2), QStringList{QStringLiteral("bob")});
    // Nothing selected: nothing written, the list refreshed.
    QTest::mouseClick(&sched->btnDelete, Qt::LeftButton);
    EXPECT_EQ(flags(ids[1]), QStringLiteral("---"));
    sched->QWidget::close();
}

TEST_P(SchedWindow, EditHoldsTheRowInTheSendWindowUnlessTheSchedulerTookItMeanwhile)
{
    // routedMeanwhile sets scheduled behind the window's back, notice is the text of the box that
    // follows, and rowLeft tells whether the message is still in the table afterwards.
    struct Case {
        bool routedMeanwhile;
        const char* notice;
        bool rowLeft;
    };
    const Case cases[] = {
        {false, "This message will be held until it is sent again.  Be sure to re-send it even if you don't make any "
                "changes.",
         false},
        {true, "This message has already been queued for delivery and was not held.", true},
    };
    for (const Case& c : cases) {
        rawExec(QStringLiteral("DELETE FROM \"messages\""));
        send->ClearSelectedRecipients();
        // The options are global and the picks belong to the send window, so both are reset.
        // Otherwise the second pass could succeed on what the first one left behind.
        zlc::SendOptions = zlc::SendOptionsRecord{};
        Row r = due("bob");
        r.requested = QStringLiteral("2030-06-01 08:30:00");
        const qint64 id = addRow(r);
        auto* sched = open<zlc::sched_form>(QStringLiteral("sched_form"));
        ASSERT_NE(sched, nullptr);
        select(sched->Status_Grid, {0});
        if (c.routedMeanwhile)
            rawExec(QStringLiteral("UPDATE \"messages\" SET \"scheduled\" = TRUE"));
        prompt->answer(QStringLiteral("Important - Message Held"), ZlAnswer::OK);
        // A double click does what Edit does.
        QTreeWidgetItem* item = sched->Status_Grid.topLevelItem(0);
        // The signal is sent by hand, with the item taken from the list as it is now filled.
        emit sched->Status_Grid.itemDoubleClicked(item, 0);
        ASSERT_FALSE(prompt->boxes.isEmpty());
        EXPECT_EQ(prompt->boxes.last().text, QLatin1String(c.notice));
        // Holding a message means deleting its row, so that it cannot go out while it is being
        // edited. A row already taken by the scheduler has to stay, or a queued message would be
        // lost.
        EXPECT_EQ(rawValue(QStringLiteral("SELECT COUNT(*) FROM \"messages\" WHERE \"message_id\" = %1").arg(id)),
                  c.rowLeft ? QStringLiteral("1") : QStringLiteral("0"));
        // The message arrives in the send window in both cases. Only the notice and the fate of
        // the row differ.
        ASSERT_EQ(send->picked.ListCount(), 1);
        EXPECT_EQ(send->picked.Cell(0, 1), QStringLiteral("bob"));
        EXPECT_EQ(send->message.toPlainText(), QStringLiteral("for bob"));
        EXPECT_TRUE(zlc::SendOptions.SendTimeSet);
        // The requested time of the row becomes the send time of the new message, including its
        // 08:30.
        EXPECT_EQ(zlc::SendOptions.SendTime, QDateTime(QDate(2030, 6, 1), QTime(8, 30)));
        EXPECT_TRUE(send->isEnabled());
    }
    EXPECT_TRUE(prompt->drained());
}

TEST_P(SchedWindow, CopyLeavesTheRowAndEditOfAGoneRowStillClosesWithTheNotice)
{
    const qint64 id = addRow(due("alice"));
    auto* sched = open<zlc::sched_form>(QStringLiteral("sched_form"));
    ASSERT_NE(sched, nullptr);
    select(sched->Status_Grid, {0});
    QTest::mouseClick(&sched->btnCopy, Qt::LeftButton);
    // Copy fills the send window and leaves the waiting row exactly as it was.
    EXPECT_EQ(flags(id), QStringLiteral("---"));
    EXPECT_EQ(send->picked.Cell(0, 1), QStringLiteral("alice"));
    send->ClearSelectedRecipients();
    // Opened afresh for the second half, with the picks cleared first so that alice from the copy
    // cannot be mistaken for a result of Edit.
    sched = open<zlc::sched_form>(QStringLiteral("sched_form"));
    ASSERT_NE(sched, nullptr);
    select(sched->Status_Grid, {0});
    rawExec(QStringLiteral("UPDATE \"messages\" SET \"sent\" = TRUE"));
    prompt->answer(QStringLiteral("Important - Message Held"), ZlAnswer::OK);
    QTest::mouseClick(&sched->btnEdit, Qt::LeftButton);
    // A row that has been sent by now is not loaded at all, whereas one that is merely scheduled
    // still is. The notice comes either way, and the row is not deleted.
    EXPECT_EQ(send->picked.ListCount(), 0);
    EXPECT_EQ(rawValue(QStringLiteral("SELECT COUNT(*) FROM \"messages\"")), QStringLiteral("1"));
    EXPECT_TRUE(prompt->drained());
}

ZL_DB_ENGINES(SchedWindow);

}  // namespace
