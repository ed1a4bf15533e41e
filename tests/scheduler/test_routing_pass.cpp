// The routing pass on both engines: what is selected, the carrier probe, the
// hold gate, the plain routing result with its log lines, the desktop
// client's lines, and the time budget and midnight end of a pass.
#include "RoutingFixture.h"

namespace {

// Adds nothing to the fixture, but the separate name gives these tests a suite of their own to
// instantiate for the engines.
class RoutingPassTest : public RoutingTest {};

TEST_P(RoutingPassTest, NoDueRowWritesNothing)
{
    addUser(QStringLiteral("alice"), QStringLiteral("C"));
    // Due means due by the corrected clock: a request 60 s ahead of it stays out of the pass, and
    // not even a log line is written.
    const qint32 later = addMessage(QStringLiteral("alice"),
                                    {QStringLiteral("date_time_requested='%1'").arg(dt(clock_.corrected().addSecs(60)))});
    EXPECT_FALSE(routing().schedule_messages());
    EXPECT_FALSE(flag(later, "scheduled"));
    EXPECT_TRUE(log().isEmpty());
}

// Four reasons why a row is passed over without any trace: no users row, a mail-only user, a user
// with a NULL carrier, and a NULL carrier in the message itself.
TEST_P(RoutingPassTest, UnknownOrMailOnlyRecipientsAndNullCarriersAreNeverSelected)
{
    addUser(QStringLiteral("mailonly"), QStringLiteral("C"), {QStringLiteral("email_only=TRUE")});
    addUser(QStringLiteral("nullcarrier"), QStringLiteral("C"));
    exec(QStringLiteral("UPDATE \"users\" SET \"carrier\" = NULL WHERE \"user\" = 'nullcarrier'"));
    addUser(QStringLiteral("alice"), QStringLiteral("C"));
    const qint32 ghost = addMessage(QStringLiteral("ghost"));
    const qint32 mailOnly = addMessage(QStringLiteral("mailonly"));
    const qint32 userNull = addMessage(QStringLiteral("nullcarrier"));
    // alice is a valid recipient, so the NULL carrier of the row is all that keeps this one out.
    const qint32 rowNull = addMessage(QStringLiteral("alice"), {QStringLiteral("carrier=NULL")});
    // The second pass shows that the first did not change the rows in a way that lets them in
    // later.
    for (int pass = 0; pass < 2; ++pass)
        EXPECT_FALSE(routing().schedule_messages());
    for (qint32 id : {ghost, mailOnly, userNull, rowNull}) {
        EXPECT_FALSE(flag(id, "scheduled")) << id;
        // Routing writes the recipient's priority into the row, so an untouched 100 confirms that
        // none of these was routed.
        EXPECT_EQ(number(id, "priority"), 100) << id;
    }
    EXPECT_TRUE(field(rowNull, "carrier").isNull());
}

TEST_P(RoutingPassTest, PlainRowGetsRecipientsCarrierAndPriority)
{
    addUser(QStringLiteral("alice"), QStringLiteral("C"), {QStringLiteral("priority=5")});
    // The row starts with sent already TRUE. It is routed all the same, and the flag is still set
    // afterwards.
    const qint32 id = addMessage(QStringLiteral("alice"), {QStringLiteral("carrier='D'"), QStringLiteral("sent=TRUE")});
    EXPECT_FALSE(routing().schedule_messages());
    EXPECT_TRUE(flag(id, "scheduled"));
    EXPECT_EQ(text(id, "carrier"), QStringLiteral("C"));
    EXPECT_EQ(number(id, "priority"), 5);
    EXPECT_TRUE(logged(QStringLiteral("Message scheduled for Recipient: alice  Sender: bob")));
    // Nothing else of the row changes.
    EXPECT_TRUE(flag(id, "sent"));
    EXPECT_FALSE(flag(id, "error"));
    EXPECT_TRUE(gui_.isEmpty());
}

// For a local recipient the sender's carrier is appended after a blank, "C" and "D" giving "C D".
// An empty sender's carrier must leave no trailing blank, so the second row reads just "C".
TEST_P(RoutingPassTest, LocalRecipientKeepsTheSendersCarrierBehindItsOwn)
{
    addUser(QStringLiteral("loc"), QStringLiteral("C"), {QStringLiteral("local=TRUE")});
    const qint32 withD = addMessage(QStringLiteral("loc"), {QStringLiteral("carrier='D'")});
    const qint32 empty = addMessage(QStringLiteral("loc"), {QStringLiteral("carrier=''"), QStringLiteral("transaction=5")});
    routing().schedule_messages();
    EXPECT_EQ(text(withD, "carrier"), QStringLiteral("C D"));
    EXPECT_EQ(text(empty, "carrier"), QStringLiteral("C"));
}

// The pin stands in for the user name in the log, in the client's line and in the list of recent
// transactions, where the name is built as transaction, bar, recipient.
TEST_P(RoutingPassTest, AdHocRecipientIsNamedByItsPin)
{
    addUser(QStringLiteral("adhoc"), QStringLiteral("C"), {QStringLiteral("ad_hoc=TRUE")});
    addMessage(QStringLiteral("adhoc"), {QStringLiteral("pin='5551234'"), QStringLiteral("station=12")});
    routing().schedule_messages();
    EXPECT_TRUE(logged(QStringLiteral("Message scheduled for Recipient: 5551234  Sender: bob")));
    ASSERT_EQ(gui_.size(), 2);
    EXPECT_EQ(gui_[1], QStringLiteral("general|monitor/disk|general|Message accepted. Station: 12 Recipient: 5551234 "
                                      "Sender: bob Message: Server down"));
    EXPECT_EQ(routing().RecentTransactions.GetNameByIndex(1), QStringLiteral("0|5551234"));
}

TEST_P(RoutingPassTest, DesktopStationsGetTwoClientLines)
{
    struct Case {
        int station;
        int lines;
    };
    addUser(QStringLiteral("alice"), QStringLiteral("C"));
    int transaction = 1;
    // Stations 10 and 25 produce the two client lines, 9 and 0 none. Each case takes a new
    // transaction number so that the repeated messages to alice differ.
    for (const Case c : {Case{10, 2}, Case{9, 0}, Case{0, 0}, Case{25, 2}}) {
        // The size check counts the lines of one case only, so those of the case before are
        // dropped.
        gui_.clear();
        addMessage(QStringLiteral("alice"),
                   {QStringLiteral("station=%1").arg(c.station), QStringLiteral("transaction=%1").arg(transaction++),
                    QStringLiteral("message='a\tb\r\nc'")});
        routing().schedule_messages();
        ASSERT_EQ(gui_.size(), c.lines) << c.station;
        if (c.lines) {
            EXPECT_EQ(gui_[0], QStringLiteral("general|monitor|good|"));
            // The tab and the line break each show as one blank.
            EXPECT_TRUE(gui_[1].endsWith(QStringLiteral(" Message: a b c"))) << gui_[1].toStdString();
        }
    }
}

// Start 22:00 is later than stop 06:00, so the hold runs over midnight. Both ends are open:
// 22:00:00 is still routed and 22:00:01 held, 05:59:59 is held and 06:00:00 routed.
TEST_P(RoutingPassTest, HoldWindowAcrossMidnight)
{
    addUser(QStringLiteral("night"), QStringLiteral("C"),
            {QStringLiteral("hold=TRUE"), QStringLiteral("hold_start='%1'").arg(tod(QTime(22, 0))),
             QStringLiteral("hold_stop='%1'").arg(tod(QTime(6, 0)))});
    struct Case {
        QTime now;
        bool routed;
    };
    int transaction = 1;
    for (const Case c : {Case{QTime(23, 0), false}, Case{QTime(3, 0), false}, Case{QTime(5, 59, 59), false},
                         Case{QTime(6, 0, 0), true}, Case{QTime(7, 0), true}, Case{QTime(22, 0, 0), true},
                         Case{QTime(22, 0, 1), false}}) {
        clock_.local = QDateTime(QDate(2024, 5, 13), c.now);
        const qint32 id = addMessage(QStringLiteral("night"), {QStringLiteral("transaction=%1").arg(transaction++)});
        routing().schedule_messages();
        EXPECT_EQ(flag(id, "scheduled"), c.routed) << c.now.toString().toStdString();
        // A held row stays due and would be routed by a later case whose time lies outside the
        // window, so it is removed here.
        if (!c.routed)
            exec(QStringLiteral("DELETE FROM \"messages\" WHERE \"message_id\" = ?"), {id});
    }
}

// A hold only postpones. The row keeps its carrier "X", and the same row is routed once the clock
// reaches the stop time.
TEST_P(RoutingPassTest, HeldRowIsLeftExactlyAsItWas)
{
    addUser(QStringLiteral("day"), QStringLiteral("C"),
            {QStringLiteral("hold=TRUE"), QStringLiteral("hold_start='%1'").arg(tod(QTime(9, 0))),
             QStringLiteral("hold_stop='%1'").arg(tod(QTime(17, 0)))});
    const qint32 id = addMessage(QStringLiteral("day"), {QStringLiteral("carrier='X'")});
    routing().schedule_messages();
    EXPECT_FALSE(flag(id, "scheduled"));
    EXPECT_EQ(text(id, "carrier"), QStringLiteral("X"));
    // 17:00:00 is the stop itself, the first second at which the hold no longer applies.
    clock_.local = QDateTime(QDate(2024, 5, 13), QTime(17, 0, 0));
    routing().schedule_messages();
    EXPECT_TRUE(flag(id, "scheduled"));
}

// Equal start and stop behave like a window over midnight: a time after 12:00:00 or before it is
// held, and only the exact second is free.
TEST_P(RoutingPassTest, HoldStartEqualToStopHoldsAllButThatSecond)
{
    addUser(QStringLiteral("always"), QStringLiteral("C"),
            {QStringLiteral("hold=TRUE"), QStringLiteral("hold_start='%1'").arg(tod(QTime(12, 0))),
             QStringLiteral("hold_stop='%1'").arg(tod(QTime(12, 0)))});
    int transaction = 1;
    // Noon comes last because held rows are not deleted here. The call at noon may route them as
    // well, after each has been checked.
    for (const QTime t : {QTime(0, 0), QTime(11, 59, 59), QTime(12, 0, 1), QTime(23, 59, 59), QTime(12, 0, 0)}) {
        clock_.local = QDateTime(QDate(2024, 5, 13), t);
        const qint32 id = addMessage(QStringLiteral("always"), {QStringLiteral("transaction=%1").arg(transaction++)});
        routing().schedule_messages();
        EXPECT_EQ(flag(id, "scheduled"), t == QTime(12, 0, 0)) << t.toString().toStdString();
    }
}

// The return value tells the caller whether the pass was cut short: true while rows may be left,
// false once it ran to its end.
TEST_P(RoutingPassTest, TimeBudgetStopsAfterTheRowInHand)
{
    addUser(QStringLiteral("alice"), QStringLiteral("C"));
    for (int i = 0; i < 6; ++i)
        addMessage(QStringLiteral("alice"), {QStringLiteral("transaction=%1").arg(i + 1)});
    // Each reading of the monotonic clock moves it 1.1 s on: the budget of
    // 5 s is spent after a few rows.
    clock_.msPerReading = 1100;
    EXPECT_TRUE(routing().schedule_messages());
    // The exact number depends on how often the clock is read per row: five readings make 5.5 s.
    // Only the bounds are fixed, at least one row and fewer than all six.
    const qint32 routed = count(QStringLiteral("\"scheduled\" = TRUE"));
    EXPECT_GE(routed, 1);
    EXPECT_LT(routed, 6);
    clock_.msPerReading = 0;
    // With the clock at rest the next call takes up the remaining rows, so an early stop loses
    // none.
    EXPECT_FALSE(routing().schedule_messages());
    EXPECT_EQ(count(QStringLiteral("\"scheduled\" = TRUE")), 6);
}

// A change of date ends the pass even though the time budget is untouched. The second row is left
// for the next call.
TEST_P(RoutingPassTest, MidnightEndsThePass)
{
    addUser(QStringLiteral("alice"), QStringLiteral("C"));
    addMessage(QStringLiteral("alice"), {QStringLiteral("transaction=1")});
    addMessage(QStringLiteral("alice"), {QStringLiteral("transaction=2")});
    clock_.local = QDateTime(QDate(2024, 5, 13), QTime(23, 59, 59));
    // The first row moves the local clock past midnight.
    bool moved = false;
    // The client hook serves as a way into the middle of the pass: on its first call it moves
    // 23:59:59 on by 2 s to 00:00:01 of the next day. The flag keeps later calls from moving the
    // clock again.
    routing().GUILogIt = [&](const QString&, const QString&, const QString&, const QString&) {
        if (!moved)
            clock_.local = clock_.local.addSecs(2);
        moved = true;
    };
    // Station 10 is one that sends client lines; without it the hook would not be called and the
    // date would not change.
    exec(QStringLiteral("UPDATE \"messages\" SET \"station\" = 10"));
    EXPECT_TRUE(routing().schedule_messages());
    EXPECT_EQ(count(QStringLiteral("\"scheduled\" = TRUE")), 1);
}

ZL_DB_ENGINES(RoutingPassTest);

}  // namespace
