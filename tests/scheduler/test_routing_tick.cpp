// The routing unit behind the scheduler window's tick, on both engines: a
// queued client row routed and its carrier handed to a free connector by
// real ticks, with the window's settings copies and desktop-client lines,
// and the duplicate keys aged by the tick's change of minute.
#include "SchedFormTest.h"

#include "scheduler/SchedRoutingAttach.h"

namespace {

class RoutingTickTest : public SchedFormTest {
protected:
    void SetUp() override
    {
        SchedFormTest::SetUp();
        AttachRouting(*form);
        pastMaintenance();
        rawExec(QStringLiteral("DELETE FROM \"users\""));
        rawExec(QStringLiteral("DELETE FROM \"messages\""));
        rawExec(QStringLiteral("UPDATE \"dialers\" SET \"run\" = FALSE, \"state\" = FALSE, \"carrier\" = '',"
                               " \"dedicated\" = FALSE"));
        rawExec(QStringLiteral("UPDATE \"dialers\" SET \"run\" = TRUE, \"state\" = TRUE WHERE \"num\" = 1"));
        rawExec(QStringLiteral("UPDATE \"settings\" SET \"sched_poll\" = 1, \"retry_interval\" = 10,"
                               " \"roverid_enabled\" = TRUE, \"dialer_threshold\" = 10"));
        rawExec(QStringLiteral("INSERT INTO \"carriers\" (\"carrier\", \"dial_type\") VALUES ('testc', 'tst')"));
        rawExec(QStringLiteral("INSERT INTO \"users\" (\"user\", \"carrier\", \"priority\") VALUES ('alice', 'testc', 5)"));
    }
    QString requested() const { return corrected.addSecs(-11).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")); }
};

TEST_P(RoutingTickTest, ClientRowIsRoutedAndItsCarrierAssigned)
{
    rawExec(QStringLiteral("INSERT INTO \"messages\" (\"user\", \"frm\", \"message\", \"carrier\", \"station\","
                           " \"priority\", \"date_time_requested\", \"last_try\", \"transaction\") VALUES"
                           " ('alice', 'bob', 'Server down', '', 10, 0, '%1', '%1', 31)")
                .arg(requested()));
    ASSERT_FALSE(tickAt(10000));
    EXPECT_EQ(value(QStringLiteral("SELECT \"scheduled\" FROM \"messages\"")).toLower(),
              pg() ? QStringLiteral("true") : QStringLiteral("1"));
    EXPECT_EQ(value(QStringLiteral("SELECT \"carrier\" FROM \"messages\"")), QStringLiteral("testc"));
    EXPECT_EQ(value(QStringLiteral("SELECT \"priority\" FROM \"messages\"")), QStringLiteral("5"));
    EXPECT_TRUE(ownLines().contains(QStringLiteral("Message scheduled for Recipient: alice  Sender: bob")));
    EXPECT_TRUE(mdlZLErrorLogging::GuiLogQueue().join("\n").contains(
        QStringLiteral("Message accepted. Station: 10 Recipient: alice Sender: bob Message: Server down")));
    // The assignment of the same tick ran before the row was routed; the
    // next one hands the carrier to connector 1.
    ASSERT_FALSE(tickAt(11000));
    EXPECT_EQ(value(QStringLiteral("SELECT \"carrier\" FROM \"dialers\" WHERE \"num\" = 1")), QStringLiteral("testc"));
}

TEST_P(RoutingTickTest, ChangeOfMinuteAgesTheKeys)
{
    rawExec(QStringLiteral("INSERT INTO \"messages\" (\"user\", \"date_time_requested\", \"transaction\") VALUES"
                           " ('alice', '%1', 8)")
                .arg(requested()));
    ASSERT_FALSE(tickAt(10000));
    ASSERT_EQ(form->RecentTransactions.Count(), 1);
    for (int minute = 1; minute <= 3; ++minute) {
        corrected = corrected.addSecs(60);
        local = local.addSecs(60);
        ASSERT_FALSE(tickAt(10000 + minute * 5000));
    }
    EXPECT_EQ(form->RecentTransactions.Count(), 0);
}

ZL_DB_ENGINES(RoutingTickTest);

}  // namespace
