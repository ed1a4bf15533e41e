// Group and on-call expansion on both engines: member rows and the closed
// group row, the interface permission of plain-group members, empty groups,
// nobody on call, nested groups, kept mail copies; the weekly on-call
// window and the station table as plain tables.
#include "RoutingFixture.h"
#include "support/Plantings.h"

namespace {

// Adds one helper to the shared routing fixture. TEST_P cases run once per database engine through
// the macro at the end of the suite, while the two plain TEST tables below touch no database.
class RoutingGroupsTest : public RoutingTest {
protected:
    // A plain group of members on carrier "testc" with every service flag.
    void members(const QStringList& names, const QStringList& extra = {})
    {
        // Only ascii_service is set here, which covers station 1. Stations that ask for another
        // flag need it passed in extra, as StationsWithoutAnEntryRejectEveryMember does.
        for (const QString& n : names)
            addUser(n, QStringLiteral("testc"), QStringList{QStringLiteral("ascii_service=TRUE")} + extra);
    }
};

// Follows one group message through a whole pass: the group row is expanded into a row for each
// member, then closed as scheduled and sent, and the new rows are routed before the call returns.
TEST_P(RoutingGroupsTest, PlainGroupMakesMemberRowsAndClosesTheGroupRow)
{
    members({QStringLiteral("A"), QStringLiteral("B")});
    addGroup(QStringLiteral("G"), {QStringLiteral("A"), QStringLiteral("B")}, QStringLiteral("gc"),
             {QStringLiteral("priority=7")});
    // Station 0 asks for no service flag, so no member can be refused here. The transaction 900 is
    // given so that its move from the group row to the members can be seen.
    const qint32 g = addMessage(QStringLiteral("G"), {QStringLiteral("carrier='mc'"), QStringLiteral("transaction=900"),
                                                      QStringLiteral("station=0")});
    EXPECT_FALSE(routing().schedule_messages());
    EXPECT_TRUE(flag(g, "scheduled"));
    EXPECT_TRUE(flag(g, "sent"));
    EXPECT_FALSE(flag(g, "error"));
    // The number leaves the group row: 900 becomes 0 here, while the rows of A and B carry the 900
    // on.
    EXPECT_EQ(number(g, "transaction"), 0);
    // The sent time is taken from the corrected clock, and the equality holds because the test
    // clock still reads the same after the pass.
    EXPECT_EQ(text(g, "date_time_sent"), dt(clock_.corrected()));
    for (const QString& m : {QStringLiteral("A"), QStringLiteral("B")}) {
        const auto rows = rowsOf(m);
        ASSERT_EQ(rows.size(), 1) << m.toStdString();
        // Routed within the same call, as the selection is read again.
        EXPECT_TRUE(flag(rows[0], "scheduled"));
        // By now the carrier is the member's own. The row was inserted with the message's carrier
        // "mc", and routing it replaced that with "testc"; the next test stops in between to show
        // the first value.
        EXPECT_EQ(text(rows[0], "carrier"), QStringLiteral("testc"));
        EXPECT_EQ(number(rows[0], "transaction"), 900);
        EXPECT_EQ(text(rows[0], "last_recipient"), m);
        EXPECT_EQ(text(rows[0], "frm"), QStringLiteral("bob"));
        EXPECT_TRUE(logged(QStringLiteral("Message created for group Recipient: ") + m + QStringLiteral("  Sender: bob")));
    }
    EXPECT_TRUE(logged(QStringLiteral("Processing messages for the group: G")));
}

// Looks at a member row between insertion and routing. The two values have different sources: the
// carrier comes from the group message, the priority from the group's users row.
TEST_P(RoutingGroupsTest, MemberRowsCarryTheSendersCarrierAndTheGroupsPriority)
{
    members({QStringLiteral("A")});
    addGroup(QStringLiteral("G"), {QStringLiteral("A")}, QStringLiteral("gc"), {QStringLiteral("priority=7")});
    addMessage(QStringLiteral("G"), {QStringLiteral("carrier='mc'")});
    // Stop after the expansion: the member row as inserted.
    clock_.msPerReading = 2000;
    // At 2000 ms per reading, three readings of the monotonic clock add 6 s, more than the 5 s
    // budget of a pass. The pass therefore ends after the group row and leaves the member row
    // unrouted.
    routing().schedule_messages();
    const auto rows = rowsOf(QStringLiteral("A"));
    ASSERT_EQ(rows.size(), 1);
    EXPECT_FALSE(flag(rows[0], "scheduled"));
    // Neither the group's "gc" nor the member's "testc" is in the row yet. Without the early stop
    // this would already read "testc".
    EXPECT_EQ(text(rows[0], "carrier"), QStringLiteral("mc"));
    EXPECT_EQ(number(rows[0], "priority"), 7);
}

// One refused member must not spoil the send for the others. A has the ASCII flag and gets its
// row; B has none, so it gets a log line and a failure notice instead of a row.
TEST_P(RoutingGroupsTest, MemberWithoutTheInterfaceIsRejectedAndNotified)
{
    // The first argument is the address list and the second the notice template. The %Recipient%
    // and %ErrorMessage% marks are filled in when the notice is written, which the checks on the
    // mail text below rely on.
    failureNotices("ops@example.test\r\n", "Subject: fail %Recipient%\r\n\r\n%ErrorMessage%\r\n");
    members({QStringLiteral("A")});
    addUser(QStringLiteral("B"), QStringLiteral("testc"));
    addGroup(QStringLiteral("G"), {QStringLiteral("A"), QStringLiteral("B")});
    // Station 1 is permitted by the ASCII flag alone, the one flag that separates A from B.
    const qint32 g = addMessage(QStringLiteral("G"), {QStringLiteral("station=1")});
    routing().schedule_messages();
    EXPECT_EQ(rowsOf(QStringLiteral("A")).size(), 1);
    EXPECT_TRUE(rowsOf(QStringLiteral("B")).isEmpty());
    EXPECT_TRUE(logged(
        QStringLiteral("Message rejected for recipient: B  in group: G. Interface not enabled for this recipient")));
    // Exactly one mail: the accepted member causes none. The notice names the member B as its
    // recipient, not the group G that the message was sent to.
    ASSERT_EQ(mailOut().size(), 1);
    const QString notice = mailOutText(mailOut()[0]);
    EXPECT_TRUE(notice.contains(QStringLiteral("X-TSTo: ops@example.test\r\n")));
    EXPECT_TRUE(notice.contains(QStringLiteral("Subject: fail B\r\n")));
    EXPECT_TRUE(notice.contains(QStringLiteral("Interface is not enabled for B in group G")));
    // Closed, not rejected.
    EXPECT_FALSE(flag(g, "error"));
    EXPECT_TRUE(flag(g, "sent"));
}

// The member holds all the service flags, five from the list here and ascii_service from the
// helper, so a refusal can only come from the station number itself. With no member left the group
// row ends in error, unlike a group where at least one member passes.
TEST_P(RoutingGroupsTest, StationsWithoutAnEntryRejectEveryMember)
{
    members({QStringLiteral("A")}, {QStringLiteral("mail_service=TRUE"), QStringLiteral("web_service=TRUE"),
                                    QStringLiteral("tap_service=TRUE"), QStringLiteral("serial_service=TRUE"),
                                    QStringLiteral("gui_service=TRUE")});
    addGroup(QStringLiteral("G"), {QStringLiteral("A")});
    for (int station : {3, 8, 9}) {
        // Each round checks for the same log lines, so lines left from the station before would
        // let a later round pass by mistake.
        clearLog();
        const qint32 g = addMessage(QStringLiteral("G"), {QStringLiteral("station=%1").arg(station)});
        routing().schedule_messages();
        EXPECT_TRUE(rowsOf(QStringLiteral("A")).isEmpty()) << station;
        EXPECT_TRUE(flag(g, "error")) << station;
        EXPECT_TRUE(logged(QStringLiteral("No valid users in group 'G'"))) << station;
        EXPECT_TRUE(logged(QStringLiteral("Message rejected for Recipient: G  Sender: bob - No valid users in group 'G'")));
    }
}

// A group without members is refused before its forward address is used.
// NobodyOnCallIsRejectedAfterTheForward shows the other side: a group that has members but nobody
// on call does send the forward.
TEST_P(RoutingGroupsTest, EmptyGroupIsRejectedWithoutForward)
{
    addUser(QStringLiteral("A"), QStringLiteral("testc"));
    addGroup(QStringLiteral("EMPTY"), {}, QStringLiteral("gc"), {QStringLiteral("forward='fw@example.test'")});
    // An on-call group with entries but no groups rows is empty as well.
    addGroup(QStringLiteral("OC"), {}, QStringLiteral("gc"), {QStringLiteral("on_call=TRUE")});
    // The window runs from day 1 at 00:00:00 to day 7 at 23:59:59, so A would be on call at the
    // test's time. The group is still called empty, which shows that the groups rows decide this
    // and not the on-call entries.
    exec(QStringLiteral("INSERT INTO \"oncalltable\" (\"group\", \"user\", \"start_day\", \"start_time\", \"stop_day\","
                        " \"stop_time\") VALUES ('OC', 'A', 1, '1899-12-30 00:00:00', 7, '1899-12-30 23:59:59')"));
    const qint32 e = addMessage(QStringLiteral("EMPTY"));
    const qint32 oc = addMessage(QStringLiteral("OC"));
    routing().schedule_messages();
    // A rejected row is closed too: scheduled and sent are set and the transaction is cleared just
    // as after a good expansion. Only the error flag tells the two outcomes apart.
    for (qint32 id : {e, oc}) {
        EXPECT_TRUE(flag(id, "error"));
        EXPECT_TRUE(flag(id, "sent"));
        EXPECT_TRUE(flag(id, "scheduled"));
        EXPECT_EQ(number(id, "transaction"), 0);
    }
    EXPECT_TRUE(logged(QStringLiteral("'EMPTY' is an empty group")));
    EXPECT_TRUE(logged(QStringLiteral("'OC' is an empty group")));
    EXPECT_TRUE(rowsOf(QStringLiteral("A")).isEmpty());
    EXPECT_TRUE(mailOut().isEmpty());  // no forward, no notice lists
}

// Expansion of an on-call group goes by the entries of "oncalltable" and the present time. It
// differs from a plain group in three ways checked here: no interface test, no "Message created
// for group" line, and member rows that are routed only by the next call.
TEST_P(RoutingGroupsTest, OnCallGroupExpandsOnlyEntriesOnCallNow)
{
    for (const QString& n : {QStringLiteral("day"), QStringLiteral("night"), QStringLiteral("ghostless")})
        addUser(n, QStringLiteral("testc"));
    addGroup(QStringLiteral("OC"), {QStringLiteral("day")}, QStringLiteral("gc"), {QStringLiteral("on_call=TRUE")});
    // Days count from 1 = Sunday, so 2 is Monday. A start later than the stop on the same day
    // number makes a nightly window that applies on every day, which is why "night" is off call in
    // the daytime.
    const auto entry = [&](const QString& user, int sd, QTime st, int ed, QTime et) {
        exec(QStringLiteral("INSERT INTO \"oncalltable\" (\"group\", \"user\", \"start_day\", \"start_time\","
                            " \"stop_day\", \"stop_time\") VALUES ('OC', ?, ?, ?, ?, ?)"),
             {user, sd, tod(st), ed, tod(et)});
    };
    entry(QStringLiteral("day"), 2, QTime(8, 0), 2, QTime(17, 0));     // Monday daytime
    entry(QStringLiteral("night"), 2, QTime(17, 0), 2, QTime(8, 0));   // every night
    entry(QStringLiteral("nobody"), 2, QTime(8, 0), 2, QTime(17, 0));  // no users row
    // Station 9 is permitted by no service flag, so a plain group would lose all its members here.
    // The row made for "day" proves that on-call members skip that test.
    const qint32 g = addMessage(QStringLiteral("OC"), {QStringLiteral("station=9")});
    // False means that the pass came to its end. It does not mean that nothing is left to route,
    // as the row for "day" is still waiting.
    EXPECT_FALSE(routing().schedule_messages());
    // On-call members wait for the next call; no permission test.
    const auto day = rowsOf(QStringLiteral("day"));
    ASSERT_EQ(day.size(), 1);
    EXPECT_FALSE(flag(day[0], "scheduled"));
    EXPECT_TRUE(rowsOf(QStringLiteral("night")).isEmpty());
    EXPECT_TRUE(rowsOf(QStringLiteral("nobody")).isEmpty());
    EXPECT_FALSE(flag(g, "error"));
    EXPECT_FALSE(loggedStart(QStringLiteral("Message created for group")));
    // The second call finds the member row as an ordinary due message. The id read before it stays
    // valid, since routing updates the row in place.
    routing().schedule_messages();
    EXPECT_TRUE(flag(day[0], "scheduled"));
}

// The group has a member, so it is not empty, but its only entry covers Tuesday (day 3) while the
// test clock stands on a Monday. The row is rejected with its own wording, and the forward goes
// out as the single mail.
TEST_P(RoutingGroupsTest, NobodyOnCallIsRejectedAfterTheForward)
{
    addUser(QStringLiteral("A"), QStringLiteral("testc"));
    addGroup(QStringLiteral("OC"), {QStringLiteral("A")}, QStringLiteral("gc"),
             {QStringLiteral("on_call=TRUE"), QStringLiteral("forward='fw@example.test'")});
    exec(QStringLiteral("INSERT INTO \"oncalltable\" (\"group\", \"user\", \"start_day\", \"start_time\", \"stop_day\","
                        " \"stop_time\") VALUES ('OC', 'A', 3, '1899-12-30 08:00:00', 3, '1899-12-30 17:00:00')"));
    const qint32 g = addMessage(QStringLiteral("OC"));
    routing().schedule_messages();
    EXPECT_TRUE(flag(g, "error"));
    EXPECT_TRUE(logged(QStringLiteral("No recipients currently on-call in group 'OC'")));
    ASSERT_EQ(mailOut().size(), 1);
    EXPECT_TRUE(mailOutText(mailOut()[0]).contains(QStringLiteral("Subject: Message Forwarded by Zephlink")));
}

// An entry can be on call for a name without a users row. That counts as somebody on call, so the
// group is not rejected, yet no row can be made for the name and the group row simply closes.
TEST_P(RoutingGroupsTest, OnlyEntryOnCallWithoutUsersRowClosesTheGroupQuietly)
{
    addUser(QStringLiteral("A"), QStringLiteral("testc"));
    addGroup(QStringLiteral("OC"), {QStringLiteral("A")}, QStringLiteral("gc"), {QStringLiteral("on_call=TRUE")});
    exec(QStringLiteral("INSERT INTO \"oncalltable\" (\"group\", \"user\", \"start_day\", \"start_time\", \"stop_day\","
                        " \"stop_time\") VALUES ('OC', 'ghost', 2, '1899-12-30 08:00:00', 2, '1899-12-30 17:00:00')"));
    writeFile(dbDir() + QStringLiteral("MailIn/kept.txt"), "To: x\r\n\r\nbody\r\n");
    // The row names the kept mail by its bare file name, which is looked up in the MailIn folder.
    const qint32 g = addMessage(QStringLiteral("OC"), {QStringLiteral("mail_file='kept.txt'")});
    routing().schedule_messages();
    EXPECT_FALSE(flag(g, "error"));
    EXPECT_TRUE(flag(g, "sent"));
    // The one remaining row is the group's own; neither "ghost" nor A, who has no entry, received
    // any.
    EXPECT_EQ(count(), 1);
    // The probe comes first: no orphan copy of the kept mail.
    EXPECT_TRUE(mailIn().isEmpty());
}

// Two overlapping entries for one user are both expanded. The surplus row is not prevented at
// insertion; it goes when the rows are routed.
TEST_P(RoutingGroupsTest, TwoEntriesForOneMemberLeaveOneRow)
{
    addUser(QStringLiteral("A"), QStringLiteral("testc"));
    addGroup(QStringLiteral("OC"), {QStringLiteral("A")}, QStringLiteral("gc"), {QStringLiteral("on_call=TRUE")});
    for (int i = 0; i < 2; ++i)
        exec(QStringLiteral("INSERT INTO \"oncalltable\" (\"group\", \"user\", \"start_day\", \"start_time\","
                            " \"stop_day\", \"stop_time\") VALUES ('OC', 'A', 1, '1899-12-30 00:00:00', 7,"
                            " '1899-12-30 23:59:59')"));
    // Both member rows inherit transaction 42, so they agree in recipient and transaction.
    addMessage(QStringLiteral("OC"), {QStringLiteral("transaction=42")});
    routing().schedule_messages();
    // Two rows are right at this point, because on-call rows are not routed in the call that
    // creates them. The next call leaves one of them, already scheduled.
    ASSERT_EQ(rowsOf(QStringLiteral("A")).size(), 2);
    routing().schedule_messages();
    const auto rows = rowsOf(QStringLiteral("A"));
    ASSERT_EQ(rows.size(), 1);
    EXPECT_TRUE(flag(rows[0], "scheduled"));
}

// A group can be a member of another group. OUTER yields rows for A and INNER, the selection is
// read again, INNER is expanded into B, and B is routed, all in one call.
TEST_P(RoutingGroupsTest, NestedGroupExpandsOnTheNextReading)
{
    members({QStringLiteral("A"), QStringLiteral("B")});
    // INNER is tested like any other member of OUTER, so the group itself needs the ASCII flag for
    // station 1. Without it INNER would be refused and B would never get a row.
    addGroup(QStringLiteral("INNER"), {QStringLiteral("B")}, QStringLiteral("gc"), {QStringLiteral("ascii_service=TRUE")});
    addGroup(QStringLiteral("OUTER"), {QStringLiteral("A"), QStringLiteral("INNER")});
    addMessage(QStringLiteral("OUTER"), {QStringLiteral("station=1")});
    EXPECT_FALSE(routing().schedule_messages());
    for (const QString& m : {QStringLiteral("A"), QStringLiteral("B")}) {
        const auto rows = rowsOf(m);
        ASSERT_EQ(rows.size(), 1) << m.toStdString();
        EXPECT_TRUE(flag(rows[0], "scheduled"));
    }
    const auto inner = rowsOf(QStringLiteral("INNER"));
    ASSERT_EQ(inner.size(), 1);
    EXPECT_TRUE(flag(inner[0], "sent"));
}

// Each member gets a private copy of the kept mail, so one member's routing can delete its file
// without taking the mail from the others.
TEST_P(RoutingGroupsTest, KeptMailIsCopiedPerMemberAndDeleted)
{
    members({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")});
    addGroup(QStringLiteral("G"), {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")});
    writeFile(dbDir() + QStringLiteral("MailIn/kept.txt"), "To: x\r\n\r\nbody\r\n");
    addMessage(QStringLiteral("G"), {QStringLiteral("mail_file='kept.txt'")});
    clock_.msPerReading = 2000;  // stop before the members are routed
    routing().schedule_messages();
    const QStringList files = mailIn();
    // Three members make three files, so kept.txt itself is no longer among them.
    ASSERT_EQ(files.size(), 3);
    QStringList named;
    for (const QString& m : {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")})
        named << text(rowsOf(m).value(0), "mail_file");
    // The names were collected in member order, while the folder listing has an order of its own.
    // Sorting lets the two lists be compared as a whole, which proves that each file belongs to
    // exactly one row.
    named.sort();
    EXPECT_EQ(files, named);
    for (const QString& f : files) {
        EXPECT_TRUE(f.endsWith(QLatin1String(".pro")));
        EXPECT_EQ(readFile(dbDir() + QStringLiteral("MailIn/") + f), QByteArray("To: x\r\n\r\nbody\r\n"));
    }
    // Routing the members deletes each one's own copy.
    clock_.msPerReading = 0;
    // With the clock standing still again the budget is not used up, and this call gets through
    // the member rows the first one left.
    routing().schedule_messages();
    EXPECT_TRUE(mailIn().isEmpty());
}

// A kept mail another account could have put at the row's name (its own
// file, the group's 0664, a link, a FIFO, a second name) is copied for no
// member: each member row names no mail, no copy is made, and the line says
// why; the scheduler never hangs on it.
TEST_P(RoutingGroupsTest, APlantedKeptMailIsCopiedForNoMember)
{
    members({QStringLiteral("A"), QStringLiteral("B")});
    addGroup(QStringLiteral("G"), {QStringLiteral("A"), QStringLiteral("B")});
    const QString kept = dbDir() + QStringLiteral("MailIn/kept.txt");
    clock_.msPerReading = 2000;  // stop before the members are routed
    for (const PlantingCase& c : PlantingCases()) {
        SCOPED_TRACE(c.name);
        // Rows and log lines of the case before must go first: the checks below expect exactly one
        // row per member and a line with this case's own reason.
        exec(QStringLiteral("DELETE FROM \"messages\""));
        clearLog();
        ASSERT_TRUE(Plant(c.kind, kept, "To: x\r\n\r\nplanted\r\n", path(QStringLiteral("aside"))));
        addMessage(QStringLiteral("G"), {QStringLiteral("mail_file='kept.txt'")});
        routing().schedule_messages();
        for (const QString& m : {QStringLiteral("A"), QStringLiteral("B")}) {
            ASSERT_EQ(rowsOf(m).size(), 1) << m.toStdString();
            EXPECT_EQ(text(rowsOf(m).value(0), "mail_file"), QString()) << m.toStdString();
        }
        // QDir::System is needed because FIFOs and broken links are not listed without it.
        // Whatever is left beside kept.txt would be a copy made for a member.
        QStringList left = QDir(dbDir() + QStringLiteral("MailIn")).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
        left.removeAll(QStringLiteral("kept.txt"));
        EXPECT_TRUE(left.isEmpty()) << left.join(' ').toStdString();
        EXPECT_TRUE(loggedStart(QStringLiteral("File %1 - passed over: %2").arg(QLatin1String(c.why), kept)))
            << log().join('\n').toStdString();
        // Clears the name so that the next case can put its own kind of file there.
        QFile::remove(kept);
    }
}

// A repeating message to a group leaves two rows for G: the closed one and a new one for the next
// occurrence. The new row takes the carrier of the group, "gcar", and not the "mc" the sender
// gave.
TEST_P(RoutingGroupsTest, RepeatingGroupQueuesItsNextOccurrenceWithTheGroupCarrier)
{
    members({QStringLiteral("A")});
    addGroup(QStringLiteral("G"), {QStringLiteral("A")}, QStringLiteral("gcar"));
    // The stop time lies one day after the test clock, which leaves room for another occurrence.
    const qint32 g = addMessage(
        QStringLiteral("G"), {QStringLiteral("carrier='mc'"), QStringLiteral("repeat_interval=3600"),
                              QStringLiteral("repeat_stop='%1'").arg(dt(clock_.corrected().addDays(1)))});
    routing().schedule_messages();
    const auto rows = rowsOf(QStringLiteral("G"));
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0], g);
    EXPECT_EQ(text(rows[1], "carrier"), QStringLiteral("gcar"));
    // The next occurrence is not expanded in the same pass, and so A gets no second message at
    // once.
    EXPECT_FALSE(flag(rows[1], "scheduled"));
}

// The weekly window, weekdays 1 = Sunday.
TEST(OnCallWindow, BoundarySecondsAndWeekWraps)
{
    const QTime t0800(8, 0), t1700(17, 0);
    // The first four fields are the entry, start day and time then stop day and time; day and now
    // are the moment tested against it.
    struct Case {
        int sd;
        QTime st;
        int ed;
        QTime et;
        int day;
        QTime now;
        bool onCall;
    };
    // The end points depend on the shape of the window. With start before stop on one day, or with
    // two different days, both ends are outside: Friday 17:00:00 is off, 17:00:01 is on. With
    // start after stop on one day number the day is ignored and both ends are inside. A start day
    // above the stop day wraps over the weekend, so 6 to 2 takes in days 7 and 1 whole.
    const Case cases[] = {
        // Monday 08:00 to Monday 17:00: Mondays, strictly inside.
        {2, t0800, 2, t1700, 2, QTime(8, 0, 0), false},
        {2, t0800, 2, t1700, 2, QTime(8, 0, 1), true},
        {2, t0800, 2, t1700, 2, QTime(16, 59, 59), true},
        {2, t0800, 2, t1700, 2, QTime(17, 0, 0), false},
        {2, t0800, 2, t1700, 3, QTime(12, 0, 0), false},
        // Monday 17:00 to Monday 08:00: every day, both ends included.
        {2, t1700, 2, t0800, 5, QTime(17, 0, 0), true},
        {2, t1700, 2, t0800, 5, QTime(8, 0, 0), true},
        {2, t1700, 2, t0800, 5, QTime(8, 0, 1), false},
        {2, t1700, 2, t0800, 1, QTime(16, 59, 59), false},
        {2, t1700, 2, t0800, 1, QTime(23, 0, 0), true},
        // Friday 17:00 to Monday 08:00.
        {6, t1700, 2, t0800, 7, QTime(12, 0, 0), true},
        {6, t1700, 2, t0800, 1, QTime(0, 0, 0), true},
        {6, t1700, 2, t0800, 6, QTime(17, 0, 0), false},
        {6, t1700, 2, t0800, 6, QTime(17, 0, 1), true},
        {6, t1700, 2, t0800, 2, QTime(7, 59, 59), true},
        {6, t1700, 2, t0800, 2, QTime(8, 0, 0), false},
        {6, t1700, 2, t0800, 3, QTime(12, 0, 0), false},
        {6, t1700, 2, t0800, 5, QTime(23, 0, 0), false},
        // Tuesday 08:00 to Thursday 17:00, within one week.
        {3, t0800, 5, t1700, 4, QTime(3, 0, 0), true},
        {3, t0800, 5, t1700, 3, QTime(7, 0, 0), false},
        {3, t0800, 5, t1700, 5, QTime(17, 0, 0), false},
        {3, t0800, 5, t1700, 6, QTime(1, 0, 0), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SchedRouting::OnCallNow(c.sd, c.st, c.ed, c.et, c.day, c.now), c.onCall)
            << c.sd << " " << c.st.toString().toStdString() << " " << c.ed << " " << c.et.toString().toStdString()
            << " at day " << c.day << " " << c.now.toString().toStdString();
}

// Checks 12 stations against 7 settings, each flag alone and none at all. This also shows that a
// wrong flag does not open a station.
TEST(StationPermission, EveryStationAgainstEachFlag)
{
    // station -> the one flag that permits it ("" none needed, "-" never).
    const QMap<int, QString> need{{0, ""},          {1, "ascii"}, {2, "mail"},  {3, "-"},
                                  {4, "web"},       {5, "tap"},   {6, "serial"}, {7, ""},
                                  {8, "-"},         {9, "-"},     {10, "gui"},  {11, "gui"}};
    const QStringList flags{"ascii", "mail", "web", "tap", "serial", "gui"};
    for (auto it = need.cbegin(); it != need.cend(); ++it) {
        // The added null string matches no flag name, so that round leaves all six flags false.
        for (const QString& only : flags + QStringList{QString()}) {
            SchedRouting::ServiceFlags f;
            f.ascii = only == "ascii";
            f.mail = only == "mail";
            f.web = only == "web";
            f.tap = only == "tap";
            f.serial = only == "serial";
            f.gui = only == "gui";
            // A "-" equals none of the flag names, so such a station is never permitted, while an
            // empty entry is permitted in every round. Station 10, for example, is wanted only in
            // the "gui" round.
            const bool want = it.value().isEmpty() || it.value() == only;
            EXPECT_EQ(SchedRouting::StationPermitted(it.key(), f), want)
                << "station " << it.key() << " with " << only.toStdString();
        }
    }
}

// Supplies the engines as parameters; GoogleTest has nothing to run the TEST_P cases with until a
// suite is instantiated.
ZL_DB_ENGINES(RoutingGroupsTest);

}  // namespace
