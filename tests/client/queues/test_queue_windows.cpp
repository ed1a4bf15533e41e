// The pending, sent and failed windows on both engines: which rows each
// lists and how a row reads, the sorts through the shared CurrentSort,
// Cancel, Copy into the send window, Resend, and the way back to the send
// window when one closes.
#include "QueueFixture.h"

#include "client/queues/bad_form.h"
#include "client/queues/pending_form.h"
#include "client/queues/sent_form.h"
#include "client/send/SendOptions.h"
#include "client/send/frmFailureWarning.h"

namespace {

// Checks three windows that show the same table filtered by the client's open transactions and by
// the sent and error flags. Each test writes its rows, opens a window, works its buttons or
// headers, and then compares the list, the table and the send window. The tests change state that
// outlives a window, such as CurrentSort, OpenTransactions and SendOptions, so the order of steps
// within a test matters. Some rows are changed behind an open window to show what a button does
// with a list that is out of date.
class QueueWindows : public QueueFixture {
protected:
    // The CASE gives 1 or 0 as text whichever way an engine returns a boolean. A Null flag would
    // read as 0 too.
    QString flag(const QString& column, qint64 id)
    {
        return rawValue(QStringLiteral("SELECT CASE WHEN \"%1\" THEN 1 ELSE 0 END FROM \"messages\" WHERE "
                                       "\"message_id\" = %2")
                            .arg(column)
                            .arg(id));
    }
};

TEST_P(QueueWindows, EachWindowListsItsRowsOfTheOpenTransactionsOnOneLine)
{
    openTransaction(7);
    openTransaction(8);
    Row r;
    r.transaction = 7;
    // A tab is shown as four spaces, and the carriage return and the line feed as one space each,
    // which gives AB, four spaces, C, two spaces, D.
    r.message = QStringLiteral("AB\tC\r\nD");
    r.requested = QStringLiteral("2024-05-08 12:00:00");
    addRow(r);
    r.user = QStringLiteral("bob");
    // A pin of blanks only is left out, so the row reads bob. The pin of the next row is shown
    // untrimmed after the colon, as in carol: 55 with its blanks.
    r.pin = QStringLiteral("   ");
    // A backslash with three digits is a decimal character code, so \065 becomes A. \06 has too
    // few digits and \abc has none, and both stay as they are.
    r.message = QStringLiteral("\\065x \\06 \\abc");
    // Midnight is shown as the date alone, and its day number is the whole number 45420; noon of
    // the same day is 45420.5.
    r.requested = QStringLiteral("2024-05-08 00:00:00");
    addRow(r);
    r.user = QStringLiteral("carol");
    r.pin = QStringLiteral(" 55 ");
    // The message still holds bob's text but is written as Null, and must be listed as empty.
    r.nullMessage = true;
    r.transaction = 8;
    addRow(r);
    Row sent;
    sent.transaction = 8;
    sent.sent = true;
    addRow(sent);  // delivered, its sent time missing
    // The copy keeps the sent flag, so a failed row has both flags set. It belongs in the failed
    // window and must stay out of the sent one.
    Row failed = sent;
    failed.error = true;
    failed.message = QStringLiteral("failed");
    addRow(failed);
    Row other;
    other.transaction = 9;  // not this client's open transaction
    addRow(other);

    auto* pending = open<zlc::pending_form>(QStringLiteral("pending_form"));
    ASSERT_NE(pending, nullptr);
    EXPECT_EQ(pending->windowTitle(), QStringLiteral("Pending Messages"));
    const ZlList& list = pending->Status_Grid;
    // bob's midnight comes before alice's noon within transaction 7 although his row was written
    // later. carol comes last in spite of her midnight, because her transaction 8 was opened
    // second.
    ASSERT_EQ(list.ListCount(), 3);
    // Grouped by transaction in OpenTransactions' order, each by time.
    const QStringList expected[] = {
        {QString(), QStringLiteral("2024-05-08"), QStringLiteral("bob"), QStringLiteral("Ax \\06 \\abc"),
         QStringLiteral("45420")},
        {QString(), QStringLiteral("2024-05-08 12:00:00"), QStringLiteral("alice"), QStringLiteral("AB    C  D"),
         QStringLiteral("45420.5")},
        {QString(), QStringLiteral("2024-05-08"), QStringLiteral("carol: 55 "), QString(), QStringLiteral("45420")},
    };
    for (int i = 0; i < 3; ++i)
        for (int c = 1; c < 5; ++c)
            EXPECT_EQ(list.Cell(i, c), expected[i][c]) << "row " << i << " column " << c;
    // The hidden column holds the requested time as a day number.
    EXPECT_TRUE(list.isColumnHidden(4));
    // The last row is the current one, yet no row is selected, so a button pressed right after
    // opening has no selected row to act on.
    EXPECT_EQ(list.ListIndex(), 2);
    EXPECT_TRUE(list.selectedItems().isEmpty());
    screenshot(pending, QStringLiteral("pending_form"));
    pending->QWidget::close();

    auto* sentForm = open<zlc::sent_form>(QStringLiteral("sent_form"));
    ASSERT_NE(sentForm, nullptr);
    ASSERT_EQ(sentForm->Status_Grid.ListCount(), 1);
    EXPECT_EQ(sentForm->Status_Grid.Cell(0, 1), QString());
    // A missing sent time shows as empty text and has the day number 0.
    EXPECT_EQ(sentForm->Status_Grid.Cell(0, 4), QStringLiteral("0"));
    EXPECT_EQ(sentForm->Status_Grid.headerItem()->text(1), QStringLiteral("Sent"));
    screenshot(sentForm, QStringLiteral("sent_form"));
    sentForm->QWidget::close();

    auto* bad = open<zlc::bad_form>(QStringLiteral("bad_form"));
    ASSERT_NE(bad, nullptr);
    EXPECT_EQ(column(bad->Status_Grid, 3), QStringList{QStringLiteral("failed")});
    screenshot(bad, QStringLiteral("bad_form"));
    bad->QWidget::close();
    EXPECT_TRUE(prompt->drained());
}

// A click on the column sorted last turns its direction, and a click on another column starts it
// ascending. The state is only the name in CurrentSort, which all the windows share.
TEST_P(QueueWindows, HeaderClicksSortByTheSharedLastSort)
{
    openTransaction(1);
    Row r;
    // By message the order is the reverse of the order by name, while by time it is the same as by
    // name. The rows are written in neither order.
    for (auto [user, text, when] : {std::tuple{"bob", "b", "2024-05-08 10:00:00"},
                                    std::tuple{"Alice", "c", "2024-05-08 09:00:00"},
                                    std::tuple{"carol", "a", "2024-05-08 11:00:00"}}) {
        r.user = QLatin1String(user);
        r.message = QLatin1String(text);
        r.requested = QLatin1String(when);
        addRow(r);
    }
    auto* pending = open<zlc::pending_form>(QStringLiteral("pending_form"));
    ASSERT_NE(pending, nullptr);
    ZlList& list = pending->Status_Grid;
    struct Click {
        int column;
        const char* sort;  // CurrentSort afterwards
        const char* users; // the Sent To column afterwards
    };
    // The clicks build on one another. The click on column 0 leaves CurrentSort alone, so the next
    // one on column 1 still finds it ascending and turns it.
    const Click clicks[] = {
        {2, "SortByToAscending", "Alice,bob,carol"},          // text keys are case-blind
        {2, "SortByToDescending", "carol,bob,Alice"},
        {2, "SortByToAscending", "Alice,bob,carol"},
        {3, "SortByMessageAscending", "carol,bob,Alice"},
        {1, "SortByRequestedAscending", "Alice,bob,carol"},
        {0, "SortByRequestedAscending", "Alice,bob,carol"},   // Message Id: nothing
        {1, "SortByRequestedDescending", "carol,bob,Alice"},
    };
    for (const Click& c : clicks) {
        // Gives each sort a selection to clear; without it the check for an empty selection below
        // would prove nothing.
        list.topLevelItem(1)->setSelected(true);
        clickHeader(list, c.column);
        EXPECT_EQ(QCNet::CurrentSort, QLatin1String(c.sort)) << c.column;
        EXPECT_EQ(column(list, 2).join(QLatin1Char(',')), QLatin1String(c.users)) << c.sort;
        // Column 0 does not sort, so the selection made above is not expected to go.
        if (c.column > 0) {
            EXPECT_EQ(list.ListIndex(), 0);
            EXPECT_TRUE(list.selectedItems().isEmpty());
        }
    }
    // The last click left the order descending. Setting it to ascending makes the first click in
    // the next window turn it to descending.
    pending->SortByRequestedAscending();
    pending->QWidget::close();
    // The direction carries over to the next window: descending first.
    Row s = r;
    s.sent = true;
    s.sentAt = QStringLiteral("2024-05-08 12:00:00");
    addRow(s);
    s.sentAt.clear();
    s.user = QStringLiteral("dave");
    addRow(s);
    auto* sentForm = open<zlc::sent_form>(QStringLiteral("sent_form"));
    ASSERT_NE(sentForm, nullptr);
    // The column is headed Sent in this window but uses the same sort name as Requested, which is
    // how the direction carries over.
    clickHeader(sentForm->Status_Grid, 1);
    EXPECT_EQ(QCNet::CurrentSort, QStringLiteral("SortByRequestedDescending"));
    EXPECT_EQ(column(sentForm->Status_Grid, 2), (QStringList{QStringLiteral("carol"), QStringLiteral("dave")}));
    clickHeader(sentForm->Status_Grid, 1);
    // A missing sent time is the earliest.
    EXPECT_EQ(sentForm->Status_Grid.Cell(0, 2), QStringLiteral("dave"));
    sentForm->QWidget::close();
}

// Cancel turns a waiting row into a failed one, provided it is still waiting when the button is
// pressed and not just when the list was read.
TEST_P(QueueWindows, CancelWithdrawsTheSelectedRowsOnlyWithoutTheFailureWarning)
{
    openTransaction(3);
    Row r;
    r.transaction = 3;
    QList<qint64> ids;
    for (const char* user : {"alice", "bob", "carol", "dave"}) {
        r.user = QLatin1String(user);
        r.lock = r.user == QLatin1String("bob");  // held by a connector
        ids << addRow(r);
    }
    // The warning is switched on and the counters are read once beforehand, so the two rows that
    // Cancel adds to Bad are a rise that could bring the warning up.
    QCNet::Settings.WarningPopup = true;
    send->update_counters();
    auto* pending = open<zlc::pending_form>(QStringLiteral("pending_form"));
    ASSERT_NE(pending, nullptr);
    ASSERT_EQ(pending->Status_Grid.ListCount(), 4);
    // alice and bob side by side, and dave; carol between stays. Dave is
    // delivered after the list was read.
    select(pending->Status_Grid, {0, 1, 3});
    // The open list still shows dave as waiting, and he is among the selected rows.
    rawExec(QStringLiteral("UPDATE \"messages\" SET \"sent\" = TRUE, \"date_time_sent\" = '2024-05-08 13:00:00' WHERE "
                           "\"user\" = 'dave'"));
    QTest::mouseClick(&pending->Command1, Qt::LeftButton);
    // A cancelled row has sent, scheduled and error all set, is unlocked even if a connector held
    // it, and gets one and the same time as date_time_sent and last_try.
    for (qint64 id : {ids[0], ids[1]}) {
        EXPECT_EQ(flag(QStringLiteral("sent"), id), QStringLiteral("1"));
        EXPECT_EQ(flag(QStringLiteral("scheduled"), id), QStringLiteral("1"));
        EXPECT_EQ(flag(QStringLiteral("error"), id), QStringLiteral("1"));
        EXPECT_EQ(flag(QStringLiteral("lock"), id), QStringLiteral("0"));
        EXPECT_NE(value(QStringLiteral("date_time_sent"), id), QString());
        EXPECT_EQ(value(QStringLiteral("date_time_sent"), id), value(QStringLiteral("last_try"), id));
    }
    EXPECT_EQ(flag(QStringLiteral("error"), ids[2]), QStringLiteral("0"));
    // dave was selected but delivered in the meantime, so he is not marked as failed and keeps his
    // delivery time.
    EXPECT_EQ(flag(QStringLiteral("error"), ids[3]), QStringLiteral("0"));
    EXPECT_TRUE(value(QStringLiteral("date_time_sent"), ids[3]).startsWith(QStringLiteral("2024-05-08")));
    // The list has been read again: the cancelled rows and the delivered one are gone, and only
    // carol is left.
    EXPECT_EQ(column(pending->Status_Grid, 2), QStringList{QStringLiteral("carol")});
    // No failure warning was asked for: the scripted prompt fails on one.
    EXPECT_EQ(send->sbrCounters.PanelText(4), QStringLiteral("Bad:  2"));
    pending->QWidget::close();
    EXPECT_TRUE(prompt->drained());
}

TEST_P(QueueWindows, CopyTakesTheFirstSelectedRowIntoTheSendWindow)
{
    openTransaction(4);
    struct Case {
        const char* window;
        bool sent, error;
        bool keepsDueTime;
    };
    // The flags decide which window lists the rows. Only a copy from the pending window keeps the
    // due time switched on.
    const Case cases[] = {{"pending_form", false, false, true},
                          {"sent_form", true, false, false},
                          {"bad_form", true, true, false}};
    for (const Case& c : cases) {
        // Each case starts from an empty table, so the window lists just the two rows written
        // below and row 0 is bob.
        rawExec(QStringLiteral("DELETE FROM \"messages\""));
        Row r;
        r.transaction = 4;
        r.sent = c.sent;
        r.error = c.error;
        r.sentAt = QStringLiteral("2024-05-08 12:00:00");
        r.requested = QStringLiteral("2030-01-02 03:04:05");
        r.user = QStringLiteral("bob");
        r.message = QStringLiteral("copy me");
        addRow(r);
        r.user = QStringLiteral("carol");
        addRow(r);
        // Recipients and options left by the case before would otherwise hide a copy that set
        // nothing.
        send->ClearSelectedRecipients();
        zlc::SendOptions = zlc::SendOptionsRecord{};
        // The window's type changes with the case, so it is opened as a plain QWidget and cast to
        // the base the three windows share. The cast is unchecked, so the names must be those of
        // such windows; a null pointer stays null and is caught below.
        auto* window = static_cast<zlc::TransactionListWindow*>(open<QWidget>(QLatin1String(c.window)));
        ASSERT_NE(window, nullptr) << c.window;
        select(window->Status_Grid, {0, 1});
        // Copy closes the window, which may delete it. The guarded pointer turns null in that
        // case, and the posted deletions are run before it is looked at.
        QPointer<QWidget> alive(window);
        QTest::mouseClick(&window->btnEdit, Qt::LeftButton);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(alive.isNull() || !alive->isVisible()) << c.window;
        ASSERT_EQ(send->picked.ListCount(), 1) << c.window;
        EXPECT_EQ(send->picked.Cell(0, 1), QStringLiteral("bob"));
        EXPECT_EQ(send->message.toPlainText(), QStringLiteral("copy me"));
        // SendTime is filled from the row in every case; the flag alone tells whether it applies.
        EXPECT_EQ(zlc::SendOptions.SendTimeSet, c.keepsDueTime) << c.window;
        EXPECT_EQ(zlc::SendOptions.SendTime, QDateTime(QDate(2030, 1, 2), QTime(3, 4, 5)));
        EXPECT_TRUE(zlc::SendOptions.RepeatSet);
        EXPECT_TRUE(zlc::SendOptions.OptionsApplied);
        EXPECT_TRUE(send->isEnabled());
    }
    EXPECT_TRUE(prompt->drained());
}

// Resend writes new rows and leaves the transaction of the old ones unused. Each new row gets a
// number of its own, which is added to OpenTransactions.
TEST_P(QueueWindows, ResendQueuesEachSelectedRowUnderItsOwnTransaction)
{
    openTransaction(5);
    Row r;
    r.transaction = 5;
    r.sent = r.error = true;
    // The failed window goes by transaction and not by station, so these rows are listed although
    // the client's station is 10.
    r.station = 44;
    QList<qint64> ids;
    for (const char* user : {"alice", "bob", "carol"}) {
        r.user = QLatin1String(user);
        r.pin = QStringLiteral("P") + r.user;
        // bob's message is Null in the old row, and the new row must hold a text that is not Null.
        r.nullMessage = r.user == QLatin1String("bob");
        ids << addRow(r);
    }
    auto* bad = open<zlc::bad_form>(QStringLiteral("bad_form"));
    ASSERT_NE(bad, nullptr);
    ASSERT_EQ(bad->Status_Grid.ListCount(), 3);
    select(bad->Status_Grid, {0, 1, 2});
    rawExec(QStringLiteral("DELETE FROM \"messages\" WHERE \"user\" = 'carol'"));  // gone since the read
    QTest::mouseClick(&bad->Command2, Qt::LeftButton);
    // New rows are found by ids above carol's, the highest written so far. This relies on her id
    // not being given out again after her row is deleted.
    QSqlQuery q(raw());
    ASSERT_TRUE(q.exec(QStringLiteral("SELECT \"user\", \"pin\", \"message\", \"transaction\", \"station\", "
                                      "\"original_recipient\", \"last_recipient\", \"frm\" FROM \"messages\" WHERE "
                                      "\"message_id\" > %1 ORDER BY \"message_id\"")
                           .arg(ids.last())));
    QStringList users;
    QSet<QString> transactions;
    while (q.next()) {
        users << q.value(0).toString();
        EXPECT_EQ(q.value(1).toString(), QStringLiteral("P") + q.value(0).toString());
        EXPECT_FALSE(q.value(2).isNull());
        transactions << q.value(3).toString();
        EXPECT_EQ(q.value(4).toInt(), 10);  // this client's station
        EXPECT_EQ(q.value(5).toString(), q.value(0).toString());
        EXPECT_EQ(q.value(6).toString(), q.value(0).toString());
        EXPECT_EQ(q.value(7).toString(), QStringLiteral("desk"));
        EXPECT_GE(QCNet::OpenTransactions.GetIndexByName(q.value(3).toString()), 0);
    }
    EXPECT_EQ(users, (QStringList{QStringLiteral("alice"), QStringLiteral("bob")}));
    // Two rows with two different numbers, so the resent messages do not share a transaction.
    EXPECT_EQ(transactions.size(), 2);
    EXPECT_FALSE(transactions.contains(QStringLiteral("5")));
    EXPECT_EQ(send->sbrCounters.PanelText(2), QStringLiteral("Pend:  0"));
    bad->QWidget::close();
}

// While a queue window is open the send window is disabled and its timer stands still; closing
// must bring both back.
TEST_P(QueueWindows, ClosingGivesTheSendWindowBackWithAPollAtOnce)
{
    auto* pending = open<zlc::pending_form>(QStringLiteral("pending_form"));
    ASSERT_NE(pending, nullptr);
    EXPECT_FALSE(send->isEnabled());
    EXPECT_FALSE(send->repeat_timer.isActive());
    // No row was written, so the list is empty and its current index is -1.
    EXPECT_EQ(pending->Status_Grid.ListCount(), 0);
    EXPECT_EQ(pending->Status_Grid.ListIndex(), -1);
    QTest::keyClick(pending, Qt::Key_Return);  // Close is the default button
    EXPECT_TRUE(send->isEnabled());
    EXPECT_TRUE(send->repeat_timer.isActive());
    // Ten milliseconds, so the first poll follows the closing almost immediately.
    EXPECT_EQ(send->repeat_timer.interval(), 10);
}

ZL_DB_ENGINES(QueueWindows);

}  // namespace
