// Duplicate suppression and repeating messages on both engines: one send
// reaches a recipient once, keys age out after the third change of minute,
// exact names, the forward-through recipient, a lone row whose key is
// remembered; the next occurrence of a repeating message on its grid.
#include "RoutingFixture.h"

namespace {

class RoutingDuplicatesTest : public RoutingTest {};

TEST_P(RoutingDuplicatesTest, SecondRowOfOneSendIsDeletedWithItsMailSilently)
{
    addUser(QStringLiteral("M"), QStringLiteral("testc"));
    writeFile(dbDir() + QStringLiteral("MailIn/two.pro"), "x\r\n");
    const qint32 first = addMessage(QStringLiteral("M"), {QStringLiteral("transaction=900")});
    const qint32 second =
        addMessage(QStringLiteral("M"), {QStringLiteral("transaction=900"), QStringLiteral("mail_file='two.pro'")});
    routing().schedule_messages();
    EXPECT_TRUE(flag(first, "scheduled"));
    EXPECT_EQ(count(QStringLiteral("\"message_id\" = ?"), {second}), 0);
    EXPECT_TRUE(mailIn().isEmpty());
    EXPECT_EQ(log().size(), 1);  // only the first row's line
    EXPECT_TRUE(mailOut().isEmpty());
}

TEST_P(RoutingDuplicatesTest, KeysLiveForTwoToThreeChangesOfMinute)
{
    addUser(QStringLiteral("M"), QStringLiteral("testc"));
    struct Case {
        int agings;
        bool deleted;
    };
    for (const Case c : {Case{0, true}, Case{1, true}, Case{2, true}, Case{3, false}}) {
        SCOPED_TRACE(c.agings);
        exec(QStringLiteral("DELETE FROM \"messages\""));
        routing().RecentTransactions.Clear();
        const qint32 first = addMessage(QStringLiteral("M"), {QStringLiteral("transaction=7")});
        routing().schedule_messages();
        ASSERT_TRUE(flag(first, "scheduled"));
        for (int i = 0; i < c.agings; ++i)
            routing().IncTransLife();
        const qint32 again = addMessage(QStringLiteral("M"), {QStringLiteral("transaction=7")});
        routing().schedule_messages();
        EXPECT_EQ(count(QStringLiteral("\"message_id\" = ?"), {again}), c.deleted ? 0 : 1);
    }
}

TEST_P(RoutingDuplicatesTest, AgingStepsZeroOneTwoThenRemoves)
{
    routing().FindTrans(1, QStringLiteral("a"));
    routing().IncTransLife();
    routing().FindTrans(2, QStringLiteral("b"));
    routing().IncTransLife();
    EXPECT_EQ(routing().RecentTransactions.Count(), 2);
    EXPECT_EQ(routing().RecentTransactions.GetValueByIndex(1).toCLng(), 2);
    EXPECT_EQ(routing().RecentTransactions.GetValueByIndex(2).toCLng(), 1);
    // A hit does not make a key younger.
    EXPECT_TRUE(routing().FindTrans(1, QStringLiteral("a")));
    routing().IncTransLife();
    ASSERT_EQ(routing().RecentTransactions.Count(), 1);
    EXPECT_EQ(routing().RecentTransactions.GetNameByIndex(1), QStringLiteral("2|b"));
    EXPECT_FALSE(routing().FindTrans(1, QStringLiteral("a")));
}

TEST_P(RoutingDuplicatesTest, NamesCompareExactly)
{
    addUser(QStringLiteral("Mixed"), QStringLiteral("testc"));
    addUser(QStringLiteral("adhoc"), QStringLiteral("testc"), {QStringLiteral("ad_hoc=TRUE")});
    const qint32 upper = addMessage(QStringLiteral("Mixed"), {QStringLiteral("transaction=5")});
    const qint32 lower = addMessage(QStringLiteral("mixed"), {QStringLiteral("transaction=5")});
    const qint32 pin1 = addMessage(QStringLiteral("adhoc"), {QStringLiteral("transaction=5"), QStringLiteral("pin='111'")});
    const qint32 pin2 = addMessage(QStringLiteral("adhoc"), {QStringLiteral("transaction=5"), QStringLiteral("pin='222'")});
    const qint32 pin1again =
        addMessage(QStringLiteral("adhoc"), {QStringLiteral("transaction=5"), QStringLiteral("pin='111'")});
    routing().schedule_messages();
    for (qint32 id : {upper, lower, pin1, pin2})
        EXPECT_TRUE(flag(id, "scheduled")) << id;
    EXPECT_EQ(count(QStringLiteral("\"message_id\" = ?"), {pin1again}), 0);
}

TEST_P(RoutingDuplicatesTest, ForwardThroughRecipientIsNeverADuplicate)
{
    setForwardThrough(QStringLiteral("relay"));
    addUser(QStringLiteral("relay"), QStringLiteral("testc"));
    const qint32 a = addMessage(QStringLiteral("relay"), {QStringLiteral("transaction=3")});
    const qint32 b = addMessage(QStringLiteral("relay"), {QStringLiteral("transaction=3")});
    routing().schedule_messages();
    EXPECT_TRUE(flag(a, "scheduled"));
    EXPECT_TRUE(flag(b, "scheduled"));
}

// A remembered key with no other row of the send for that recipient (a
// failover back to an earlier recipient) is routed, not deleted.
TEST_P(RoutingDuplicatesTest, LoneRowWithARememberedKeyIsRouted)
{
    addUser(QStringLiteral("M"), QStringLiteral("testc"));
    const qint32 first = addMessage(QStringLiteral("M"), {QStringLiteral("transaction=11")});
    routing().schedule_messages();
    ASSERT_TRUE(flag(first, "scheduled"));
    // The recipient failover moved the row away and back again.
    exec(QStringLiteral("UPDATE \"messages\" SET \"scheduled\" = FALSE WHERE \"message_id\" = ?"), {first});
    routing().schedule_messages();
    EXPECT_TRUE(flag(first, "scheduled"));
}

TEST_P(RoutingDuplicatesTest, RepeatGridSkipsMissedPoints)
{
    addUser(QStringLiteral("R"), QStringLiteral("rc"), {QStringLiteral("priority=3")});
    const QDateTime ten(QDate(2024, 5, 13), QTime(10, 0, 0));
    struct Case {
        QTime routedAt;
        QDateTime stop;
        QDateTime next;  // invalid: none
    };
    const QDateTime at13 = QDateTime(ten.date(), QTime(13, 0));
    const QDateTime at12 = QDateTime(ten.date(), QTime(12, 0));
    const Case cases[] = {
        {QTime(12, 30), ten.addDays(1), at13},
        {QTime(11, 0, 0), ten.addDays(1), at12},
        {QTime(12, 30), at13, at13},
        {QTime(12, 30), at13.addSecs(-1), QDateTime()},
        {QTime(12, 30), QDateTime(QDate(1899, 12, 30), QTime(0, 0)), QDateTime()},
    };
    int transaction = 100;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.routedAt.toString().toStdString() + " stop " + dt(c.stop).toStdString());
        exec(QStringLiteral("DELETE FROM \"messages\""));
        clock_.local = QDateTime(ten.date(), c.routedAt);
        const qint32 id = addMessage(
            QStringLiteral("R"),
            {QStringLiteral("date_time_requested='%1'").arg(dt(ten)), QStringLiteral("carrier='own'"),
             QStringLiteral("repeat_interval=3600"), QStringLiteral("repeat_stop='%1'").arg(dt(c.stop)),
             QStringLiteral("transaction=%1").arg(transaction++), QStringLiteral("ascii_file='a.asc'"),
             QStringLiteral("station=4")});
        routing().schedule_messages();
        EXPECT_TRUE(flag(id, "scheduled"));
        const auto rows = rowsOf(QStringLiteral("R"));
        if (!c.next.isValid()) {
            EXPECT_EQ(rows.size(), 1);
            continue;
        }
        ASSERT_EQ(rows.size(), 2);
        const qint32 n = rows[1];
        EXPECT_EQ(text(n, "date_time_requested"), dt(c.next));
        EXPECT_EQ(text(n, "last_try"), dt(c.next.addSecs(-11)));
        EXPECT_EQ(text(n, "carrier"), QStringLiteral("own"));
        EXPECT_EQ(number(n, "priority"), 3);
        EXPECT_EQ(number(n, "repeat_interval"), 3600);
        EXPECT_EQ(number(n, "station"), 4);
        EXPECT_EQ(text(n, "ascii_file"), QString());
        EXPECT_EQ(text(n, "mail_file"), QString());
        EXPECT_FALSE(flag(n, "scheduled"));
        EXPECT_NE(number(n, "transaction"), number(id, "transaction"));
    }
}

TEST_P(RoutingDuplicatesTest, NullRepeatStopMakesNoOccurrence)
{
    addUser(QStringLiteral("R"), QStringLiteral("rc"));
    addMessage(QStringLiteral("R"), {QStringLiteral("repeat_interval=60"), QStringLiteral("repeat_stop=NULL")});
    routing().schedule_messages();
    EXPECT_EQ(rowsOf(QStringLiteral("R")).size(), 1);
}

ZL_DB_ENGINES(RoutingDuplicatesTest);

}  // namespace
