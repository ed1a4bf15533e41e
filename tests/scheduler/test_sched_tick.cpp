// The scheduler's tick on both engines with a fake clock and counting
// routing and assignment hooks: the housekeeping and poll cadence, the quick
// repeats, the hourly restart of the poll clocks, the clock stamp's gating,
// the pause loop, the stop at the first tick and the desktop-client switch;
// the hourly purge, never through a link; and the maintenance trigger as a
// table.
#include "SchedFormTest.h"
#include "support/FixtureModes.h"
#include "support/TrustedFolder.h"

#include <QDir>

#include <utime.h>

namespace {

class TickTest : public SchedFormTest {};

// The gate is strictly more than 3000 ms since the last pass, and only a pass moves the reference.
// 13000 is exactly 3000 after 10000 and gets none; 13100 gets one and becomes the new reference;
// 16000 is then 2900 later and gets none; 16200 is 3100 later and does.
TEST_P(TickTest, HousekeepingOnlyAfterMoreThanThreeSeconds)
{
    pastMaintenance();
    ASSERT_FALSE(tickAt(10000));  // the first tick always keeps house
    EXPECT_TRUE(form->ClockStampEnabled);
    struct Case {
        qint64 at;
        bool pass;
    };
    // Each case reads relative to the last pass at 10000, which a pass moves.
    for (const Case& c : {Case{13000, false}, Case{13100, true}, Case{16000, false}, Case{16200, true}}) {
        // Used as a probe: a pass sets the flag again, so clearing it before each tick shows
        // whether this very tick made one.
        form->ClockStampEnabled = false;
        ASSERT_FALSE(tickAt(c.at));
        EXPECT_EQ(form->ClockStampEnabled, c.pass) << c.at;
    }
    // The settings copies come with a pass.
    rawExec(QStringLiteral("UPDATE \"settings\" SET \"sched_poll\" = 7, \"domain\" = 'example.org'"));
    // Only 800 ms after the pass at 16200, so the form still holds the old sched_poll of 3
    // although the row already says 7. The tick at 19300 is 3100 ms after that pass and copies
    // both settings.
    ASSERT_FALSE(tickAt(17000));
    EXPECT_EQ(form->sched_poll, 3);
    ASSERT_FALSE(tickAt(19300));
    EXPECT_EQ(form->sched_poll, 7);
    EXPECT_EQ(form->Domain, QStringLiteral("example.org"));
}

// Routing and assignment each keep their own clock. Normally a pass is due once sched_poll seconds
// (3 here) have gone by, with the limit included. Waiting rows bring routing back after 100 ms,
// and a pending count above zero brings assignment back after one second.
TEST_P(TickTest, RoutingAndAssignmentCadence)
{
    pastMaintenance();
    struct Step {
        qint64 at;
        bool rowsWaiting;      // what the routing pass returns
        qint32 pending;        // what the assignment pass returns
        int routedAfter;
        int assignedAfter;
        int interval;
    };
    // The counters are running totals. The quick repeat at 13100 moves the routing clock away from
    // the assignment clock: routing is next due at 16100 and so runs at 16999, while assignment,
    // last run at 14000 with a result of 0, waits until exactly 17000.
    const Step steps[] = {
        {10000, false, 0, 1, 1, 1000},  // both clocks start long ago
        {12999, false, 0, 1, 1, 1000},  // sched_poll 3: not yet
        {13000, true, 4, 2, 2, 100},    // at least sched_poll: both; rows wait
        {13100, false, 4, 3, 2, 1000},  // 100 ms later routing again, not yet assignment
        {14000, false, 0, 3, 3, 1000},  // pending: one second after the last
        {15000, false, 0, 3, 3, 1000},  // count 0: a full sched_poll now
        {16999, false, 0, 4, 3, 1000},
        {17000, false, 0, 4, 4, 1000},
    };
    for (const Step& s : steps) {
        // Both results must be set before the tick, because it is the value returned now that
        // decides how soon the next pass is due.
        routingResult = s.rowsWaiting;
        assignmentResult = s.pending;
        ASSERT_FALSE(tickAt(s.at));
        EXPECT_EQ(routed, s.routedAfter) << s.at;
        EXPECT_EQ(assigned, s.assignedAfter) << s.at;
        // The timer follows routing alone: 100 ms while rows wait, otherwise 1000. At 13000 the
        // pending count is 4 as well, yet at 13100, with no rows waiting and still 4 pending, the
        // interval is back at 1000.
        EXPECT_EQ(form->repeat_timer.interval(), s.interval) << s.at;
        EXPECT_TRUE(form->repeat_timer.isActive());
    }
}

// An hourly pass puts off routing and assignment by a full poll period and keeps the clock stamp
// off until the next housekeeping pass.
TEST_P(TickTest, HourlyPassRestartsPollClocksAndHoldsTheStamp)
{
    pastMaintenance();
    ASSERT_FALSE(tickAt(10000));
    EXPECT_EQ(routed, 1);
    // An old marker value: as long as it is still in the row, the stamp timer has written nothing.
    rawExec(QStringLiteral("UPDATE \"control\" SET \"zephlink_time\" = '2000-01-01 00:00:00'"));
    // A new hour: the pass lets the connection go (1 s + 3 s of pauses,
    // which the fake clock counts) and both poll clocks start again.
    corrected = corrected.addSecs(3600);
    ASSERT_FALSE(tickAt(20000));
    // The tick began at 20000 and its pauses took 4000 ms, so the clocks restart from the time
    // after the pauses. Both passes were overdue at 20000, and the restart is what keeps routed at
    // 1.
    EXPECT_EQ(form->AssignmentClock, 24000);
    EXPECT_EQ(form->RoutingClock, 24000);
    EXPECT_EQ(routed, 1);
    EXPECT_TRUE(ownLines().contains(QStringLiteral("Log ping...")));
    EXPECT_EQ(aged, 0);  // same minute, a new hour
    EXPECT_FALSE(form->ClockStampEnabled);
    // Calls the timer by hand while the flag is off; it must leave the marker in place.
    form->tmrZlTime_Timer();
    EXPECT_EQ(value(QStringLiteral("SELECT \"zephlink_time\" FROM \"control\"")),
              QStringLiteral("2000-01-01 00:00:00"));
    // 2999 ms after 24000 is one short of sched_poll, so routing waits. Housekeeping does run,
    // which shows that its reference was not moved to 24000 along with the poll clocks: 2999 ms
    // would not have been enough for a pass.
    ASSERT_FALSE(tickAt(26999));  // a pass, but not yet routing
    EXPECT_EQ(routed, 1);
    EXPECT_TRUE(form->ClockStampEnabled);
    ASSERT_FALSE(tickAt(27000));
    EXPECT_EQ(routed, 2);
    EXPECT_EQ(assigned, 2);
    form->tmrZlTime_Timer();
    EXPECT_NE(value(QStringLiteral("SELECT \"zephlink_time\" FROM \"control\"")),
              QStringLiteral("2000-01-01 00:00:00"));
}

// Runs the same data through the hourly pass twice. With purge_after 30 everything stays; with -1
// the sent message and the files that are 120 seconds old go, while those 20 seconds old or new
// stay.
TEST_P(TickTest, HourlyPurgeOnlyWithPurgeAfterMinusOne)
{
    const QString drop = path(QStringLiteral("ascii/"));
    for (const char* sub : {"process", "good", "bad"})
        FixtureModes::Folder(drop + QLatin1String(sub));
    FixtureModes::Folder(path(QStringLiteral("Logs/badmsg")));
    rawExec(QStringLiteral("UPDATE \"settings\" SET \"rizedavi_path\" = '%1'").arg(drop));
    for (const int purgeAfter : {30, -1}) {
        SCOPED_TRACE(purgeAfter);
        rawExec(QStringLiteral("DELETE FROM \"messages\""));
        rawExec(QStringLiteral("UPDATE \"settings\" SET \"purge_after\" = %1").arg(purgeAfter));
        // Taken from the real clock because new.txt gets its modification time from the file
        // system; a made-up time would give it a false age.
        corrected = QDateTime::currentDateTime();
        const auto stamp = [&](int secondsAgo) { return dt(corrected.addSecs(-secondsAgo)); };
        // Three rows to separate the conditions: 'old' is sent and 120 seconds old, 'recent' is
        // sent but only 20 seconds old, and 'unsent' is as old as 'old' but not sent. Only the
        // first may go, which leaves 2 of 3.
        rawExec(QStringLiteral("INSERT INTO \"messages\" (\"message\", \"sent\", \"date_time_requested\") VALUES "
                               "('old', TRUE, '%1'), ('recent', TRUE, '%2'), ('unsent', FALSE, '%1')")
                    .arg(stamp(120), stamp(20)));
        QStringList oldFiles, newFiles;
        for (const QString& folder : {drop + QStringLiteral("process/"), drop + QStringLiteral("good/"),
                                      drop + QStringLiteral("bad/"), path(QStringLiteral("Logs/badmsg/"))}) {
            writeFile(folder + QStringLiteral("old.txt"), "o");
            // Sets the file's time back by two minutes, since its age is read from the file system
            // and not from its name.
            const time_t t = time_t(corrected.addSecs(-120).toSecsSinceEpoch());
            struct utimbuf u{t, t};
            ASSERT_EQ(::utime(QFile::encodeName(folder + QStringLiteral("old.txt")).constData(), &u), 0);
            writeFile(folder + QStringLiteral("new.txt"), "n");
            oldFiles << folder + QStringLiteral("old.txt");
            newFiles << folder + QStringLiteral("new.txt");
        }
        // Each round needs a fresh form: both tick at 10000, and a form that had already kept
        // house at 10000 would not make another pass at the same time.
        makeForm();
        pastMaintenance();
        // Makes the first tick see a new hour. Adding 23 modulo 24 gives the hour before without
        // going negative: 0 becomes 23 and 14 becomes 13. LastMinute is set to the current minute
        // so that only the hour appears to change.
        form->LastHour = (corrected.time().hour() + 23) % 24;
        form->LastMinute = corrected.time().minute();
        ASSERT_FALSE(tickAt(10000));
        const bool purged = purgeAfter == -1;
        EXPECT_EQ(rawValue(QStringLiteral("SELECT COUNT(*) FROM \"messages\"")), purged ? QStringLiteral("2") : QStringLiteral("3"));
        EXPECT_EQ(rawValue(QStringLiteral("SELECT COUNT(*) FROM \"messages\" WHERE \"message\" = 'old'")),
                  purged ? QStringLiteral("0") : QStringLiteral("1"));
        for (const QString& f : oldFiles)
            EXPECT_EQ(QFile::exists(f), !purged) << f.toStdString();
        for (const QString& f : newFiles)
            EXPECT_TRUE(QFile::exists(f)) << f.toStdString();
    }
}

// A good/ swapped for a link to a folder of root's alone: the purge removes
// nothing where the link points, and still purges the folders that are ours.
TEST_P(TickTest, HourlyPurgeDoesNotReachThroughALink)
{
    const QString drop = path(QStringLiteral("ascii/"));
    for (const char* sub : {"process", "bad"})
        FixtureModes::Folder(drop + QLatin1String(sub));
    // The link's target lies outside the drop folder, and its file is made as old as the one in
    // bad/, so age alone cannot be why it survives.
    const QString rootOnly = path(QStringLiteral("rootonly/"));
    FixtureModes::Folder(rootOnly);
    ::chmod(QFile::encodeName(rootOnly).constData(), 0700);
    ASSERT_TRUE(TrustedFolder::Link(rootOnly, drop + QStringLiteral("good")));
    TrustedFolder::Foreign(drop + QStringLiteral("good"));
    rawExec(QStringLiteral("UPDATE \"settings\" SET \"rizedavi_path\" = '%1', \"purge_after\" = -1").arg(drop));
    corrected = QDateTime::currentDateTime();
    const time_t t = time_t(corrected.addSecs(-120).toSecsSinceEpoch());
    const struct utimbuf u{t, t};
    for (const QString& file : {rootOnly + QStringLiteral("kept.txt"), drop + QStringLiteral("bad/old.txt")}) {
        writeFile(file, "o");
        ASSERT_EQ(::utime(QFile::encodeName(file).constData(), &u), 0);
    }
    makeForm();
    pastMaintenance();
    form->LastHour = (corrected.time().hour() + 23) % 24;
    form->LastMinute = corrected.time().minute();
    ASSERT_FALSE(tickAt(10000));
    EXPECT_TRUE(QFile::exists(rootOnly + QStringLiteral("kept.txt")));
    // The counterpart to the check above: it proves that the purge really ran in this tick and
    // that the link in good/ did not stop it from doing the other folders.
    EXPECT_FALSE(QFile::exists(drop + QStringLiteral("bad/old.txt")));
}

TEST_P(TickTest, MinuteChangeAgesTheTransactionsOnce)
{
    pastMaintenance();
    ASSERT_FALSE(tickAt(10000));  // the minute of the load is no change
    EXPECT_EQ(aged, 0);
    // Moves the wall clock only; the tick times are separate. The two ticks that follow are 4000
    // ms apart, so each gets a housekeeping pass, but only the first finds a minute it has not yet
    // seen.
    corrected = corrected.addSecs(60);
    ASSERT_FALSE(tickAt(14000));
    ASSERT_FALSE(tickAt(18000));
    EXPECT_EQ(aged, 1);
}

// pastMaintenance is left out on purpose, so the first tick goes through the maintenance and its
// pauses.
TEST_P(TickTest, NoStampBeforeTheFirstPassOrDuringMaintenance)
{
    rawExec(QStringLiteral("UPDATE \"control\" SET \"zephlink_time\" = '2000-01-01 00:00:00'"));
    form->SchedDb = std::make_unique<DBObject>();
    form->tmrZlTime_Timer();  // loaded, no tick yet
    EXPECT_EQ(value(QStringLiteral("SELECT \"zephlink_time\" FROM \"control\"")),
              QStringLiteral("2000-01-01 00:00:00"));
    // The stamp stays off while the maintenance waits.
    bool seenEnabled = false;
    // Runs inside every pause of the tick. It keeps any sighting of the enabled flag and fires the
    // stamp timer, as could happen in the running program while the maintenance waits.
    onPause = [&] {
        seenEnabled = seenEnabled || form->ClockStampEnabled;
        form->tmrZlTime_Timer();
    };
    db->CloseDb();  // let the compaction run
    ASSERT_FALSE(tickAt(10000));
    EXPECT_FALSE(seenEnabled);
    EXPECT_EQ(value(QStringLiteral("SELECT \"zephlink_time\" FROM \"control\"")),
              QStringLiteral("2000-01-01 00:00:00"));
    EXPECT_TRUE(form->ClockStampEnabled);
    form->tmrZlTime_Timer();
    EXPECT_NE(value(QStringLiteral("SELECT \"zephlink_time\" FROM \"control\"")),
              QStringLiteral("2000-01-01 00:00:00"));
}

// The whole pause takes place within one call of tickAt, so the request has to be cleared from the
// pause hook; otherwise the tick would not come back.
TEST_P(TickTest, PauseRequestHoldsUntilCleared)
{
    pastMaintenance();
    rawExec(QStringLiteral("UPDATE \"control\" SET \"sched_pause\" = TRUE"));
    // Starts at -1 so that the later check for 0 also proves that the hook reached its third
    // pause.
    int routedDuringPause = -1;
    QString stateDuringPause;
    onPause = [&] {
        if (pauses == 3) {
            routedDuringPause = routed;
            stateDuringPause = rawValue(QStringLiteral("SELECT \"sched_state\" FROM \"control\""));
            rawExec(QStringLiteral("UPDATE \"control\" SET \"sched_pause\" = FALSE"));
        }
    };
    ASSERT_FALSE(tickAt(10000));
    EXPECT_EQ(pauses, 3);
    EXPECT_EQ(routedDuringPause, 0);
    EXPECT_TRUE(stateDuringPause == QLatin1String("0") || stateDuringPause == QLatin1String("false"))
        << stateDuringPause.toStdString();
    const QString state = rawValue(QStringLiteral("SELECT \"sched_state\" FROM \"control\""));
    EXPECT_TRUE(state == QLatin1String("1") || state == QLatin1String("true")) << state.toStdString();
    // The tick that was held does its routing after resuming; it does not leave it to the next
    // one.
    EXPECT_EQ(routed, 1);
    for (const QStringList& lines : {ownLines(), guiLines()}) {
        const int paused = int(lines.indexOf(QStringLiteral("Module paused")));
        EXPECT_GE(paused, 0);
        EXPECT_GT(lines.indexOf(QStringLiteral("Module Resumed")), paused);
    }
    EXPECT_TRUE(form->ClockStampEnabled);
}

// A first pass would normally start the maintenance, so the missing "Running cleanup routine" line
// shows that the run flag is looked at before that. The lines are read from disk because the
// ending tick has written its queues out.
TEST_P(TickTest, ClearedRunFlagEndsAtTheFirstTickWithoutMaintenance)
{
    rawExec(QStringLiteral("UPDATE \"control\" SET \"sched_run\" = FALSE"));
    ASSERT_TRUE(form->FirstPass);
    ASSERT_TRUE(tickAt(10000));
    EXPECT_EQ(routed, 0);
    const QString state = rawValue(QStringLiteral("SELECT \"sched_state\" FROM \"control\""));
    EXPECT_TRUE(state == QLatin1String("0") || state == QLatin1String("false")) << state.toStdString();
    const QString own = diskLog(QStringLiteral("ZLSched.log"));
    EXPECT_TRUE(own.contains(QStringLiteral("Module Stopped"))) << own.toStdString();
    EXPECT_FALSE(own.contains(QStringLiteral("Running cleanup routine")));
    EXPECT_TRUE(diskLog(QStringLiteral("ZLGUI.log")).contains(QStringLiteral("Module Stopped")));
}

TEST_P(TickTest, DesktopClientSwitchLines)
{
    pastMaintenance();
    // Both flags start as true so that the first pass sees a switch from on to off. The client
    // gets one closing "Module Stopped" and then nothing until the setting is turned on again.
    form->GuiEnabled = form->GuiEnabledLast = true;
    rawExec(QStringLiteral("UPDATE \"settings\" SET \"gui_enabled\" = FALSE"));
    ASSERT_FALSE(tickAt(10000));
    EXPECT_EQ(guiLines(), QStringList{QStringLiteral("Module Stopped")});
    EXPECT_FALSE(form->GuiEnabledLast);
    rawExec(QStringLiteral("UPDATE \"control\" SET \"sched_pause\" = TRUE"));
    onPause = [&] { rawExec(QStringLiteral("UPDATE \"control\" SET \"sched_pause\" = FALSE")); };
    ASSERT_FALSE(tickAt(14000));
    EXPECT_EQ(guiLines(), QStringList{QStringLiteral("Module Stopped")});  // nothing more under ZLGUI
    EXPECT_TRUE(ownLines().contains(QStringLiteral("Module Resumed")));
    rawExec(QStringLiteral("UPDATE \"settings\" SET \"gui_enabled\" = TRUE"));
    ASSERT_FALSE(tickAt(18000));
    EXPECT_EQ(guiLines(), (QStringList{QStringLiteral("Module Stopped"), QStringLiteral("Module Started")}));
}

TEST_P(TickTest, NewDateRunsTheDailyShutdown)
{
    pastMaintenance();
    // The Cleanup value is the trigger here, with blanks and capitals to show that it is trimmed
    // and compared without regard to case.
    setRegistry(QStringLiteral("Cleanup"), QStringLiteral(" NOW "));
    writeFile(dbDir() + QStringLiteral("connect.flg"), "flag\r\n");
    rawExec(QStringLiteral("UPDATE \"control\" SET \"zephlink_pause\" = FALSE, \"sched_pause\" = FALSE"));
    ASSERT_TRUE(tickAt(10000));
    // The value is replaced as part of the shutdown. Left at "now" it would make the maintenance
    // due again; "disabled" holds it off outside a first pass, even on a new date.
    EXPECT_EQ(mdlZLRegistry::QueryValueLM(mdlZLRegistry::ProductKey, QStringLiteral("Cleanup")),
              QStringLiteral("disabled"));
    EXPECT_FALSE(QFile::exists(dbDir() + QStringLiteral("connect.flg")));
    // Every connector is asked to pause, and so is the scheduler itself, but the service's own
    // zephlink_pause stays false.
    EXPECT_EQ(rawValue(QStringLiteral("SELECT COUNT(*) FROM \"dialers\" WHERE \"pause\" = FALSE")), QStringLiteral("0"));
    const QString sched = rawValue(QStringLiteral("SELECT \"sched_pause\" FROM \"control\""));
    const QString service = rawValue(QStringLiteral("SELECT \"zephlink_pause\" FROM \"control\""));
    EXPECT_TRUE(sched == QLatin1String("1") || sched == QLatin1String("true"));
    EXPECT_TRUE(service == QLatin1String("0") || service == QLatin1String("false"));
    const QString own = diskLog(QStringLiteral("ZLSched.log"));
    EXPECT_TRUE(own.contains(QStringLiteral("Initiating cleanup routines")));
    EXPECT_TRUE(own.contains(QStringLiteral("Module Stopped")));
}

ZL_DB_ENGINES(TickTest);

// A plain TEST, since the decision is a static function of its arguments and needs neither form
// nor database.
TEST(MaintenanceTrigger, FirstPassCleanupAndDate)
{
    const QDate today(2024, 5, 17);
    const QDate yesterday(2024, 5, 16);
    struct Case {
        bool firstPass;
        const char* cleanup;
        bool dateChanged;
        bool due;
    };
    // The order of precedence: a first pass is due whatever the value says, even "disabled". After
    // that "disabled" blocks, even with a changed date, and "now" triggers without one. Any other
    // text, such as "later", counts like an empty value and leaves the decision to the date.
    const Case cases[] = {
        {true, "", false, true},           {true, "disabled", false, true},   {true, "Disabled ", true, true},
        {false, "", false, false},         {false, "", true, true},           {false, "now", false, true},
        {false, " NOW ", false, true},     {false, "now", true, true},        {false, "disabled", true, false},
        {false, "Disabled ", true, false}, {false, "disabled", false, false}, {false, " NOW ", true, true},
        {false, "later", true, true},      {false, "later", false, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(frmZLSched::MaintenanceDue(c.firstPass, QString::fromLatin1(c.cleanup), today,
                                             c.dateChanged ? yesterday : today),
                  c.due)
            << c.firstPass << " '" << c.cleanup << "' " << c.dateChanged;
}

}  // namespace
