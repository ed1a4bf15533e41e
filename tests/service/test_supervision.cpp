// The supervision tick in one process on both engines: the first-pass run
// flags, the module watch with its alternation, the scheduler's start with
// the first-pass handshake, the later pause handshake with its time-outs in
// virtual time, and the stop request.
#include "ServiceFixture.h"

#include "shared/mdlZLCommon.h"

namespace {

// Drives the supervisor form pass by pass against a real database while processes, time and starts
// are simulated. A test sets flags, switches and the list of running programs, calls pass(), then
// checks the database, the log, the recorded starts and the virtual clock. The hooks onList and
// onPause let a test change the world in the middle of a pass, which is how a scheduler that
// starts, finishes or dies is played. First passes behave differently from later ones, so several
// tests spend one pass before the behaviour they check.
class Supervision : public ServiceDb {
protected:
    void SetUp() override
    {
        ServiceDb::SetUp();
        // A fatal assertion in the base set-up only returns from that function, so without this
        // check the statements below would run on a half-built fixture.
        if (HasFatalFailure())
            return;
        // The run flag must be TRUE, since a pass that finds it FALSE ends the program, and the
        // pause flag FALSE so that no test starts inside a handshake it did not ask for.
        exec(QStringLiteral("UPDATE \"control\" SET \"zephlink_run\" = TRUE, \"zephlink_pause\" = FALSE"));
        // On the embedded engine the presence of this file stands for finished maintenance; tests
        // that need the wait remove it again. On the server engine sched_pause plays that part.
        if (!pg())
            writeFile(dbDir() + QStringLiteral("connect.flg"), "flag\r\n");
    }
    // Gives one character per connector in the order of num, so connector 3 alone reads
    // 0010000000000000. A null run flag counts as 0.
    QString dialerRuns()
    {
        QString s;
        auto rs = db->OpenRecordset(QStringLiteral("SELECT \"run\" FROM \"dialers\" ORDER BY \"num\""));
        for (; !rs->Eof(); rs->MoveNext())
            s += rs->Fields(0).toCBool().value_or(false) ? QLatin1Char('1') : QLatin1Char('0');
        return s;
    }
};

// Each case starts from known flags, forces a first pass and compares what it left behind. The
// seeded values are chosen so that a write shows as a change.
TEST_P(Supervision, FirstPassRunFlags)
{
    struct Case {
        // Applied after the three switches used here are set to false, so a switch not listed is
        // off.
        QList<QPair<QString, QString>> switches;
        bool vedezoEnabled;
        // A leading x leaves sched_run out of the comparison; the other five positions are
        // compared strictly.
        QString runs;  // sched, rizedavi, roverid, zovera, vedezo, dazazuzaz after the pass
        QString dialers;
    };
    const QString none(16, QLatin1Char('0'));
    const QString all(16, QLatin1Char('1'));
    const QList<Case> cases = {
        // Only the TAP interface's switch: only its run flag, as enabled AND switch.
        {{{"VedEzo_Run", "True"}}, false, QStringLiteral("x11101"), none},
        {{{"VedEzo_Run", "TRUE"}}, true, QStringLiteral("x11111"), none},
        // The scheduler's server: every interface written, all sixteen connectors.
        {{{"Sched_Run", "true"}}, false, QStringLiteral("100000"), all},
        {{{"Connector3_Run", "True"}}, false, QStringLiteral("x11111"), QStringLiteral("0010000000000000")},
        // "1" is no switch.
        {{{"Connector3_Run", "1"}, {"Sched_Run", "1"}}, false, QStringLiteral("x11111"), none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.runs.toStdString());
        // The scheduler flag starts FALSE and the interfaces TRUE, so an untouched row reads
        // 011111. With Sched_Run on, every position must flip to give 100000; with VedEzo_Run on
        // and the interface not enabled, only the fifth drops, giving x11101.
        exec(QStringLiteral("UPDATE \"control\" SET \"sched_run\" = FALSE, \"rizedavi_run\" = TRUE, \"roverid_run\" = TRUE, "
                            "\"zovera_run\" = TRUE, \"vedezo_run\" = TRUE, \"dazazuzaz_run\" = TRUE"));
        exec(QStringLiteral("UPDATE \"dialers\" SET \"run\" = FALSE"));
        exec(QStringLiteral("UPDATE \"settings\" SET \"vedezo_enabled\" = ") +
             (c.vedezoEnabled ? QStringLiteral("TRUE") : QStringLiteral("FALSE")));
        // Switches last from one case to the next, so every switch the table uses must be reset
        // here; a new one in the table needs adding to this list.
        for (const char* s : {"Sched_Run", "VedEzo_Run", "Connector3_Run"})
            setSwitch(QLatin1String(s), QStringLiteral("false"));
        for (const auto& [name, v] : c.switches)
            setSwitch(name, v);
        // All cases share one form, and a pass leaves FirstPass false, so it has to be set again
        // for the run flags to be written.
        form->FirstPass = true;
        procs.names.clear();
        pass();
        QString runs;
        for (const char* col : {"sched_run", "rizedavi_run", "roverid_run", "zovera_run", "vedezo_run", "dazazuzaz_run"})
            runs += flag(QStringLiteral("SELECT \"%1\" FROM \"control\"").arg(QLatin1String(col))) ? QLatin1Char('1')
                                                                                                 : QLatin1Char('0');
        if (c.runs.startsWith(QLatin1Char('x')))
            runs[0] = QLatin1Char('x');
        EXPECT_EQ(runs, c.runs);
        EXPECT_EQ(dialerRuns(), c.dialers);
    }
}

// Follows one connector through down, up and down again over six passes. While it stays down, a
// start is asked for on every other pass only, and the alternation begins afresh with the new
// downtime.
TEST_P(Supervision, ConnectorWatchAlternatesAndKeepsState)
{
    setSwitch(QStringLiteral("Connector3_Run"), QStringLiteral("True"));
    // Both rows claim to be running although no process is listed. Only connector 3 has its switch
    // on, so only its mark may be corrected.
    exec(QStringLiteral("UPDATE \"dialers\" SET \"run\" = TRUE, \"state\" = TRUE WHERE \"num\" IN (3, 4)"));
    const auto asks = [&] { return int(started.count(QStringLiteral("zlconnector3"))); };
    pass();  // down from the start: asked on passes 1, 3, 5 ...
    EXPECT_EQ(asks(), 1);
    EXPECT_FALSE(flag(QStringLiteral("SELECT \"state\" FROM \"dialers\" WHERE \"num\" = 3")));
    // Connector 4's switch is off: its row is left alone.
    EXPECT_TRUE(flag(QStringLiteral("SELECT \"state\" FROM \"dialers\" WHERE \"num\" = 4")));
    pass();
    EXPECT_EQ(asks(), 1);
    pass();
    EXPECT_EQ(asks(), 2);
    // The process now shows in the list, so pass 4 must set the state and ask for nothing.
    procs.names = {QStringLiteral("zlconnector3")};
    pass();
    EXPECT_TRUE(flag(QStringLiteral("SELECT \"state\" FROM \"dialers\" WHERE \"num\" = 3")));
    procs.names.clear();
    pass();  // the first pass of the new downtime only clears the mark
    EXPECT_FALSE(flag(QStringLiteral("SELECT \"state\" FROM \"dialers\" WHERE \"num\" = 3")));
    EXPECT_EQ(asks(), 2);
    pass();
    EXPECT_EQ(asks(), 3);
    // The asks are those of passes 1, 3 and 6. The state is cleared in passes 1 and 5, yet just
    // one stop line is expected.
    const QStringList lines = logLines();
    EXPECT_EQ(count(lines, QStringLiteral("Asking Connector3 module to start")), 3);
    EXPECT_EQ(count(lines, QStringLiteral("Connector3 start detected")), 1);
    EXPECT_EQ(count(lines, QStringLiteral("Connector3 stop detected")), 1);
    EXPECT_EQ(started.count(QStringLiteral("zlconnector4")), 0);
}

TEST_P(Supervision, InterfacesStartOnlyWhenWantedAndMailServerFollowsRovErid)
{
    // Both switches are on, so the enabled settings alone decide: TRUE AND TRUE for RovErid, FALSE
    // AND TRUE for RizEdavi.
    setSwitch(QStringLiteral("RovErid_Run"), QStringLiteral("true"));
    setSwitch(QStringLiteral("RizEdavi_Run"), QStringLiteral("true"));
    exec(QStringLiteral("UPDATE \"settings\" SET \"roverid_enabled\" = TRUE, \"rizedavi_enabled\" = FALSE"));
    pass();  // first pass: roverid_run = enabled AND switch = TRUE, rizedavi_run FALSE
    EXPECT_TRUE(flag(QStringLiteral("SELECT \"roverid_run\" FROM \"control\"")));
    EXPECT_FALSE(flag(QStringLiteral("SELECT \"rizedavi_run\" FROM \"control\"")));
    EXPECT_TRUE(started.contains(QStringLiteral("zlgmail")));
    EXPECT_TRUE(started.contains(QStringLiteral("zlmailserver")));
    // indexOf gives -1 for a missing entry, which would satisfy this comparison, so the two
    // contains checks above are needed with it.
    EXPECT_LT(started.indexOf(QStringLiteral("zlmailserver")), started.indexOf(QStringLiteral("zlgmail")));
    EXPECT_FALSE(started.contains(QStringLiteral("zlgascii")));
    // A paused interface is not started; started by hand, it is seen.
    exec(QStringLiteral("UPDATE \"control\" SET \"roverid_pause\" = TRUE"));
    started.clear();
    // Starts alternate between passes, so a single quiet pass could be just the skipped turn; two
    // passes cover both turns.
    pass();
    pass();
    EXPECT_TRUE(started.filter(QStringLiteral("zlgmail")).isEmpty());
    // The run flag of this interface is FALSE, but its state still has to follow the process list.
    procs.names = {QStringLiteral("zlgascii")};
    pass();
    EXPECT_TRUE(flag(QStringLiteral("SELECT \"rizedavi_state\" FROM \"control\"")));
    EXPECT_EQ(count(logLines(), QStringLiteral("RizEdavi start detected")), 1);
}

TEST_P(Supervision, SchedulerStartEndsPassEarlyAndFirstPassHandshakeAnswersItsPause)
{
    setSwitch(QStringLiteral("Sched_Run"), QStringLiteral("true"));
    if (!pg())
        QFile::remove(dbDir() + QStringLiteral("connect.flg"));
    // The "scheduler" comes up two lists after its start, asks for a pause
    // at once and ends its maintenance 20 virtual seconds later.
    double maintenanceEnd = 0;
    procs.onList = [&] {
        // The empty name list makes this act once, because the next line fills it.
        if (started.contains(QStringLiteral("zlsched")) && procs.names.isEmpty() && procs.lists > 3) {
            procs.names = {QStringLiteral("zlsched")};
            DBObject s;
            s.Execute(QStringLiteral("UPDATE \"control\" SET \"zephlink_pause\" = TRUE, \"sched_pause\" = TRUE"));
            maintenanceEnd = clock + 20;
        }
    };
    // maintenanceEnd is 0 before the maintenance, the due time during it and -1 afterwards, so the
    // end is signalled once. Only the engine's own signal is given; zephlink_pause is left for the
    // pass to clear.
    onPause = [&] {
        if (maintenanceEnd > 0 && clock >= maintenanceEnd) {
            maintenanceEnd = -1;
            if (pg()) {
                DBObject s;
                s.Execute(QStringLiteral("UPDATE \"control\" SET \"sched_pause\" = FALSE"));
            } else {
                writeFile(dbDir() + QStringLiteral("connect.flg"), "flag\r\n");
            }
        }
    };
    form->TickCount = 3;
    pass();
    EXPECT_EQ(form->TickCount, 2);  // the next tick is a main pass again
    EXPECT_FALSE(form->FirstPass);
    EXPECT_TRUE(flag(QStringLiteral("SELECT \"zephlink_state\" FROM \"control\"")));
    EXPECT_FALSE(flag(QStringLiteral("SELECT \"zephlink_pause\" FROM \"control\"")));
    EXPECT_TRUE(flag(QStringLiteral("SELECT \"sched_state\" FROM \"control\"")));
    const QStringList lines = logLines();
    const QStringList expected = {QStringLiteral("Asking Scheduler module to start"), QStringLiteral("Scheduler start detected"),
                                  QStringLiteral("Module paused"), QStringLiteral("Running cleanup routine"),
                                  QStringLiteral("Module Resumed ") + frmZephlink::VersionText()};
    // Each message is looked for after the place of the one before, so other lines may stand
    // between them but the order must hold. A missing message gives -1, which is never greater
    // than at.
    int at = -1;
    for (const QString& e : expected) {
        const int i = int(lines.indexOf(e, at + 1));
        EXPECT_GT(i, at) << e.toStdString();
        at = i;
    }
    const QStringList tail = lines.mid(at + 1, 7);
    // mid returns fewer lines when the log is short, so the size must be asserted before the
    // entries are indexed.
    ASSERT_EQ(tail.size(), 7);
    EXPECT_TRUE(tail[0].startsWith(QStringLiteral("Operating System: ")));
    EXPECT_TRUE(tail[1].startsWith(QStringLiteral("User Account: ")));
    EXPECT_EQ(tail[2], QStringLiteral("Program Directory: ") + ctx().Prog_Dir);
    EXPECT_EQ(tail[3], QStringLiteral("Database Directory: ") + ctx().DB_Dir);
    EXPECT_EQ(tail[4], pg() ? QStringLiteral("Using SQL Database") : QStringLiteral("Using Jet Database"));
    EXPECT_TRUE(tail[5].startsWith(QStringLiteral("Log Directory: ")));
    EXPECT_TRUE(tail[6].startsWith(QStringLiteral("Archive Directory: ")));
    EXPECT_FALSE(lines.contains(QStringLiteral("Timed out waiting for db connect flag")));
    // The maintenance takes 20 virtual seconds; a handshake that missed its end would run on to
    // the time-outs, far beyond 60.
    EXPECT_LT(clock, 60);
}

TEST_P(Supervision, PauseHandshakeTimesOutInVirtualTimeAndClearsTheFlags)
{
    // A pause found on the first pass is dropped without a handshake, so that pass must be over
    // before the flags are set.
    pass();  // the first pass
    if (!pg())
        QFile::remove(dbDir() + QStringLiteral("connect.flg"));
    // No hook is installed to end the maintenance, so both waits must run out. The interface flags
    // are set to show that the pass clears them afterwards.
    exec(QStringLiteral("UPDATE \"control\" SET \"zephlink_pause\" = TRUE, \"sched_pause\" = TRUE, "
                        "\"rizedavi_pause\" = TRUE, \"vedezo_state\" = TRUE"));
    clock = 0;
    pass();
    // 360 checks for the maintenance, 300 for the pause: about 330 seconds.
    EXPECT_GE(clock, 330);
    EXPECT_LT(clock, 345);
    const QStringList lines = logLines();
    EXPECT_EQ(count(lines, QStringLiteral("Timed out waiting for db connect flag")), 1);
    EXPECT_EQ(count(lines, QStringLiteral("Timed out wating for pause to clear")), 1);
    EXPECT_LT(lines.indexOf(QStringLiteral("Module paused")), lines.indexOf(QStringLiteral("Timed out waiting for db connect flag")));
    for (const char* col : {"zephlink_pause", "rizedavi_pause", "vedezo_state"})
        EXPECT_FALSE(flag(QStringLiteral("SELECT \"%1\" FROM \"control\"").arg(QLatin1String(col)))) << col;
    EXPECT_TRUE(flag(QStringLiteral("SELECT \"zephlink_state\" FROM \"control\"")));
    EXPECT_TRUE(flag(QStringLiteral("SELECT \"sched_pause\" FROM \"control\"")));  // the scheduler's own
    EXPECT_EQ(form->TickCount, 2);
}

TEST_P(Supervision, PauseHandshakeEndsWhenTheSchedulerItWaitsForIsGone)
{
    // The scheduler runs here and has started its maintenance; it is killed
    // ten virtual seconds in, leaving its pause flags set and no flag file.
    setSwitch(QStringLiteral("Sched_Run"), QStringLiteral("true"));
    // Listed as running from the first pass, so that pass has no reason to start it and the later
    // loss is a real stop.
    procs.names = {QStringLiteral("zlsched")};
    pass();  // the first pass
    if (!pg())
        QFile::remove(dbDir() + QStringLiteral("connect.flg"));
    exec(QStringLiteral("UPDATE \"control\" SET \"zephlink_pause\" = TRUE, \"sched_pause\" = TRUE, "
                        "\"rizedavi_pause\" = TRUE"));
    clock = 0;
    bool killed = false;
    onPause = [&] {
        // The killed mark keeps the replacement scheduler from being removed again at later
        // pauses, when the clock is still past 10.
        if (clock >= 10 && !killed) {
            killed = true;
            procs.names.clear();
        }
    };
    // Started again, it shows in the next list.
    procs.onList = [&] {
        if (killed && started.contains(QStringLiteral("zlsched")))
            procs.names = {QStringLiteral("zlsched")};
    };
    // The hook above looks for zlsched in this list, and the exact comparison further down must
    // count the starts of the next pass alone.
    started.clear();
    pass();
    // Without the watch the two waits ran their 330 seconds.
    EXPECT_LT(clock, 60);
    const QStringList lines = logLines();
    EXPECT_EQ(count(lines, QStringLiteral("Scheduler ended during its cleanup routine... continuing")), 1);
    EXPECT_EQ(count(lines, QStringLiteral("Timed out waiting for db connect flag")), 0);
    EXPECT_EQ(count(lines, QStringLiteral("Timed out wating for pause to clear")), 0);
    for (const char* col : {"zephlink_pause", "rizedavi_pause"})
        EXPECT_FALSE(flag(QStringLiteral("SELECT \"%1\" FROM \"control\"").arg(QLatin1String(col)))) << col;
    EXPECT_TRUE(flag(QStringLiteral("SELECT \"zephlink_state\" FROM \"control\"")));
    // The same pass's watch finds it gone and starts another, whose
    // maintenance clears what the killed one left.
    EXPECT_EQ(started, QStringList{QStringLiteral("zlsched")});
    EXPECT_EQ(count(lines, QStringLiteral("Scheduler stop detected")), 1);
    EXPECT_LT(lines.indexOf(QStringLiteral("Scheduler ended during its cleanup routine... continuing")),
              lines.indexOf(QStringLiteral("Scheduler stop detected")));
}

TEST_P(Supervision, StalePauseAtStartIsDroppedWithoutHandshake)
{
    exec(QStringLiteral("UPDATE \"control\" SET \"zephlink_pause\" = TRUE"));
    pass();
    EXPECT_FALSE(flag(QStringLiteral("SELECT \"zephlink_pause\" FROM \"control\"")));
    EXPECT_FALSE(logLines().contains(QStringLiteral("Module paused")));
    // Hardly any virtual time may pass, which shows that neither wait was entered.
    EXPECT_LT(clock, 5);
}

TEST_P(Supervision, StopRequestRunsTheOrderlyStop)
{
    // Two ways to ask for the stop: the run flag in the database and the Stop switch. Nothing
    // resets the switch here, so its round must come last.
    for (const QString& how : {QStringLiteral("run"), QStringLiteral("TRUE")}) {
        SCOPED_TRACE(how.toStdString());
        pass();
        if (how == QLatin1String("run"))
            exec(QStringLiteral("UPDATE \"control\" SET \"zephlink_run\" = FALSE"));
        else
            setSwitch(QStringLiteral("Stop"), how);
        // The end of the program reaches the test as an Ended exception, so the pass does not
        // return normally.
        EXPECT_THROW(pass(), Ended);
        EXPECT_TRUE(logLines().contains(QStringLiteral("Module Stopped")));
        // A fresh form for the second round.
        newForm();
        // The first round left the flag FALSE, which would end the second round's opening pass
        // before the switch is tried.
        exec(QStringLiteral("UPDATE \"control\" SET \"zephlink_run\" = TRUE"));
    }
}

TEST_P(Supervision, ClockTakesTheSchedulersStampWhenItMoves)
{
    pass();
    exec(QStringLiteral("UPDATE \"control\" SET \"sched_state\" = TRUE, \"zephlink_time\" = '2030-01-01 00:00:00'"));
    // The stamp moves during the wait: a new stamp two hours ahead of now.
    const QDateTime ahead = QDateTime::currentDateTime().addSecs(7200);
    onPause = [&] {
        onPause = nullptr;
        DBObject s;
        s.Execute(QStringLiteral("UPDATE \"control\" SET \"zephlink_time\" = '") +
                  ahead.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + QStringLiteral("'"));
    };
    pass();
    // The server engine is checked by its log line alone; the offset checks below apply to the
    // embedded one.
    if (pg()) {
        EXPECT_TRUE(logLines().contains(QStringLiteral("Time synchronized with database")));
        return;
    }
    // The offset is held in days: 7200 seconds are 0.0833 days, times 24 gives 2 hours. The
    // tolerance of 0.01 hours is 36 seconds.
    EXPECT_NEAR(ctx().ServerTimeOffset * 24.0, 2.0, 0.01);
    EXPECT_FALSE(form->ClockSyncPending);
    EXPECT_TRUE(logLines().contains(QStringLiteral("Time synchronized with database")));
    // The scheduler stops: one line, the offset kept.
    exec(QStringLiteral("UPDATE \"control\" SET \"sched_state\" = FALSE"));
    // Two passes without the scheduler, to show that the fallback line is written once and not on
    // each pass.
    pass();
    pass();
    EXPECT_EQ(count(logLines(), QStringLiteral("Unable to synchronize time with database. Using local time.")), 1);
    EXPECT_NEAR(ctx().ServerTimeOffset * 24.0, 2.0, 0.01);
}

ZL_DB_ENGINES(Supervision);

}  // namespace
