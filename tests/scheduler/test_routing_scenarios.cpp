// Whole sends through routing on both engines, and where failures go: two
// groups sharing a member with a refused member and a notice; a failing
// statement handed to the error handler under the procedure's name; a
// summary whose first row cannot be read ending the assignment quietly.
#include "RoutingFixture.h"

namespace {

// The scenarios need only the shared fixture; their own suite name lets them be instantiated apart
// from the other tests.
class RoutingScenarioTest : public RoutingTest {};

// B belongs to both groups and still ends with one row, while C is refused in G2 for lack of the
// ASCII flag. G2 is closed without error all the same, because B passed the interface test.
TEST_P(RoutingScenarioTest, TwoGroupsSharingAMember)
{
    failureNotices("ops@example.test\r\n", "Subject: fail %Recipient%\r\n\r\n%ErrorMessage%\r\n");
    addUser(QStringLiteral("A"), QStringLiteral("testc"), {QStringLiteral("ascii_service=TRUE")});
    addUser(QStringLiteral("B"), QStringLiteral("testc"), {QStringLiteral("ascii_service=TRUE")});
    addUser(QStringLiteral("C"), QStringLiteral("testc"));
    addGroup(QStringLiteral("G1"), {QStringLiteral("A"), QStringLiteral("B")});
    addGroup(QStringLiteral("G2"), {QStringLiteral("B"), QStringLiteral("C")});
    // Both group messages carry transaction 900, so the two rows made for B agree in recipient and
    // transaction and are reduced to one.
    const qint32 g1 = addMessage(QStringLiteral("G1"), {QStringLiteral("station=1"), QStringLiteral("transaction=900")});
    const qint32 g2 = addMessage(QStringLiteral("G2"), {QStringLiteral("station=1"), QStringLiteral("transaction=900")});
    EXPECT_FALSE(routing().schedule_messages());
    ASSERT_EQ(rowsOf(QStringLiteral("A")).size(), 1);
    ASSERT_EQ(rowsOf(QStringLiteral("B")).size(), 1);
    EXPECT_TRUE(flag(rowsOf(QStringLiteral("A"))[0], "scheduled"));
    EXPECT_TRUE(flag(rowsOf(QStringLiteral("B"))[0], "scheduled"));
    EXPECT_TRUE(rowsOf(QStringLiteral("C")).isEmpty());
    EXPECT_TRUE(logged(
        QStringLiteral("Message rejected for recipient: C  in group: G2. Interface not enabled for this recipient")));
    // Only the refusal of C writes a mail; the row of B that was dropped as a double causes no
    // notice.
    ASSERT_EQ(mailOut().size(), 1);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^ZLSched\\d+\\.msg$")).match(mailOut()[0]).hasMatch());
    const QString n = mailOutText(mailOut()[0]);
    EXPECT_TRUE(n.contains(QStringLiteral("X-TSTo: ops@example.test\r\n")));
    EXPECT_TRUE(n.contains(QStringLiteral("Subject: fail C\r\n")));
    EXPECT_TRUE(n.contains(QStringLiteral("Interface is not enabled for C in group G2")));
    for (qint32 g : {g1, g2}) {
        EXPECT_TRUE(flag(g, "scheduled"));
        EXPECT_TRUE(flag(g, "sent"));
        EXPECT_FALSE(flag(g, "error"));
        EXPECT_EQ(number(g, "transaction"), 0);
    }
}

// Checks that each public step reports a failure under its own procedure name, so that the handler
// can tell where it came from.
TEST_P(RoutingScenarioTest, FailingStatementsGoToTheHandlerByProcedure)
{
    // No retries and an empty pause hook make a failing statement reach the handler at once
    // instead of being repeated after a wait.
    ctx().DB_Retries = 0;
    ctx().pauseHook = [](double) {};
    addUser(QStringLiteral("alice"), QStringLiteral("C"));
    addMessage(QStringLiteral("alice"));
    // Expanding an on-call group has to read this table, so the message to OC below is certain to
    // fail inside the pass.
    exec(QStringLiteral("DROP TABLE \"oncalltable\""));
    addGroup(QStringLiteral("OC"), {QStringLiteral("alice")}, QStringLiteral("gc"), {QStringLiteral("on_call=TRUE")});
    addMessage(QStringLiteral("OC"));
    try {
        routing().schedule_messages();
        // Reached only if the call returns normally; the fixture's handler is expected to throw
        // Reported before that.
        ADD_FAILURE() << "no error reported";
    } catch (const Reported& r) {
        EXPECT_EQ(r.procedure, QStringLiteral("Procedure: schedule_messages"));
    }
    exec(QStringLiteral("DROP TABLE \"dialers\""));
    exec(QStringLiteral("INSERT INTO \"carriers\" (\"carrier\", \"dial_type\") VALUES ('C', 'eml')"));
    try {
        routing().schedule_dialers();
        ADD_FAILURE() << "no error reported";
    } catch (const Reported& r) {
        EXPECT_EQ(r.procedure, QStringLiteral("Procedure: schedule_dialers"));
    }
    // A notice that cannot be written: no MailOut folder.
    failureNotices("ops@example.test\r\n", "Subject: s\r\n\r\nb\r\n");
    // The lists and the template are in place, so the missing folder is what makes the notice
    // fail.
    QDir(dbDir() + QStringLiteral("MailOut")).removeRecursively();
    try {
        routing().SendNotifications(QStringLiteral("m"), QStringLiteral("bob"), QStringLiteral("r"), true, QString());
        ADD_FAILURE() << "no error reported";
    } catch (const Reported& r) {
        EXPECT_EQ(r.procedure, QStringLiteral("Procedure: SendNotifications"));
        EXPECT_EQ(r.error.number, 76);
    }
}

// A summary row that cannot be read ends the assignment with no error, no dialer count, no
// datagram and no dialer changed.
TEST_P(RoutingScenarioTest, UnreadableFirstSummaryRowEndsTheAssignmentQuietly)
{
    UdpCatcher monitor;
    ctx().ZLM_Enabled = true;
    ctx().ZLM_Port = QString::number(monitor.port());
    // The dialers are set running and without a carrier, so that idle ones are at hand and the
    // missing assignment is not due to a lack of them.
    exec(QStringLiteral("UPDATE \"dialers\" SET \"run\" = TRUE, \"state\" = TRUE, \"carrier\" = ''"));
    // The NULL dial type is what makes the summary row for carrier C unreadable.
    exec(QStringLiteral("INSERT INTO \"carriers\" (\"carrier\", \"dial_type\") VALUES ('C', NULL)"));
    // A scheduled message for C gives the summary a row to start with.
    exec(QStringLiteral("INSERT INTO \"messages\" (\"user\", \"carrier\", \"scheduled\") VALUES ('u', 'C', TRUE)"));
    EXPECT_EQ(routing().schedule_dialers(), 0);
    EXPECT_TRUE(monitor.take(1, 300).isEmpty());
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM \"dialers\" WHERE \"carrier\" <> ''")).toCLng(), 0);
}

ZL_DB_ENGINES(RoutingScenarioTest);

}  // namespace
