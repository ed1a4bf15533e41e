// The ASCII interface's window in one process on both engines: its error
// handler (the input family's counts, texts and the halt that leaves
// rizedavi_state), the pause handshake at start and the pause while
// running, the cleared run flag, the clock taken from the scheduler's stamp,
// the hourly step on an injected clock, and the removal of old files.
#include "inputs/InputFormTest.h"

#include "inputs/ascii/frmRizEdavi.h"
#include "shared/db/mdlDatabase.h"
#include "shared/log/mdlZLErrorLogging.h"
#include "shared/registry/mdlZLRegistry.h"
#include "support/FixtureModes.h"

#include <QDir>
#include <QFile>

#include <utime.h>

namespace {

// Runs the real window in the test process and steps it by hand. SetUp prepares folders, settings
// and the control row and then opens the window; a test changes those rows with rawExec, calls
// tick, and reads the outcome from the control row, the log lines and the folders. A tick that
// returns true means the program has ended. Waits inside a tick go through onPause, where a test
// can play the part of another program, and the hourly and file-age steps follow the injected
// clock in corrected.
class RizEdaviFormTest : public InputFormTest<frmRizEdavi> {
protected:
    RizEdaviFormTest() : InputFormTest(QStringLiteral("ZLGAscii"), 3, true) {}
    void SetUp() override
    {
        // The base comes first, since the paths and the database used below are its work; the
        // window is opened last, so that it finds the finished rows.
        InputFormTest::SetUp();
        P = path(QStringLiteral("P/"));
        for (const char* sub : {"P/process", "P/good", "P/bad", "Logs"})
            FixtureModes::Folder(path(QLatin1String(sub)));
        rawExec(QStringLiteral("UPDATE \"settings\" SET \"log_level\" = 3, \"log_to_disk\" = TRUE, \"purge_after\" = 30, "
                               "\"rizedavi_poll\" = 1, \"rizedavi_reg_int\" = FALSE, \"rizedavi_path\" = '%1'")
                    .arg(P));
        rawExec(QStringLiteral("UPDATE \"control\" SET \"rizedavi_run\" = TRUE, \"rizedavi_pause\" = FALSE, "
                               "\"rizedavi_state\" = TRUE, \"sched_state\" = FALSE"));
        openWindow(QStringLiteral("frmRizEdavi"));
    }
    // The engines hand back a true flag as different text, "1" or "true". Anything else, an empty
    // result included, counts as false.
    bool yes(const QString& sql)
    {
        const QString v = rawValue(sql);
        return v == QLatin1String("1") || v == QLatin1String("true");
    }
    bool state() { return yes(QStringLiteral("SELECT \"rizedavi_state\" FROM \"control\"")); }
    int callsUntilHalt(int number, int limit)
    {
        // The leading "::" is needed: inside the class the plain name would find this member,
        // which takes two arguments, and hide the shared helper.
        return ::callsUntilHalt(form->errorsub, ZlError{number, QStringLiteral("it failed"), QString()}, limit);
    }

    QString P;
};

TEST_P(RizEdaviFormTest, ErrorHandlerCountsAndHaltsLeavingTheState)
{
    // haltsAt is the number of the call that halts the program, counted from 1. Warnings are far
    // fewer than calls: error 53 is retried until call 55 but logs only 4 of them, and 3260 logs 1
    // before its halt at 12.
    struct Case {
        int number;
        int haltsAt;
        const char* prefix;
        int warnings;
        bool databaseHalt;
    };
    const Case cases[] = {
        {3260, 12, "Program Halted. Database error: ", 1, true},
        {3021, 1, "Program Halted. Database error: ", 0, true},
        {53, 55, "Program Halted. File/Directory error: ", 4, false},
        {91, 1, "Program Halted. Error# ", 0, false},
        {8000, 1, "Program Halted. Error# ", 0, false},
    };
    // The tick made the window's connection, as a running program has one.
    ASSERT_FALSE(tick());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        rawExec(QStringLiteral("UPDATE \"control\" SET \"rizedavi_state\" = TRUE"));
        // Lines are counted exactly, so each case starts with an empty log; the two halt flags
        // below are cleared because the case before left them set.
        QFile::remove(path(QStringLiteral("Logs/ZLGAscii.log")));
        ctx().ProgramHalting = false;
        ctx().DatabaseHalted = false;
        // The limit of 60 lies above the largest expected count, 55, so a handler that does not
        // halt shows up as a wrong number instead of an endless loop.
        EXPECT_EQ(callsUntilHalt(c.number, 60), c.haltsAt);
        EXPECT_TRUE(ctx().ProgramHalting);
        EXPECT_EQ(ctx().DatabaseHalted, c.databaseHalt);
        // A halt on an error leaves the running state set, unlike the orderly ends in the tests
        // below, which clear it.
        EXPECT_TRUE(state());
        const QStringList l = lines();
        // Numbers below 100 use the file wording here. Error 91 falls on that side as well, but it
        // halts at once and expects no warning of either kind.
        const QString warning = c.number < 100
                                    ? QStringLiteral("Warning. Unable to access file/directory: Procedure: repeat_timer. Retrying...")
                                    : QStringLiteral("Warning. Unable to access database: Procedure: repeat_timer. Retrying...");
        EXPECT_EQ(int(l.count(warning)), c.warnings) << l.join('\n').toStdString();
        EXPECT_TRUE(l.contains(QLatin1String(c.prefix) + QString::number(c.number) +
                               QStringLiteral(" it failed in Procedure: repeat_timer")))
            << l.join('\n').toStdString();
        EXPECT_TRUE(l.contains(QStringLiteral("Module Stopped")));
    }
}

TEST_P(RizEdaviFormTest, PauseAtStartIsWaitedOutBeforeAnyInput)
{
    rawExec(QStringLiteral("UPDATE \"control\" SET \"rizedavi_pause\" = TRUE"));
    // Written under another extension and then renamed, so the polled name appears with its
    // content complete.
    writeFile(P + QStringLiteral("a.tmp"), "john\r\nops\r\nhi\r\n");
    QFile::rename(P + QStringLiteral("a.tmp"), P + QStringLiteral("a.asc"));
    int waits = 0;
    bool stateDuringPause = true;
    onPause = [&] {
        // The tick does not return while the pause is set, so the flag has to be cleared from
        // inside a wait. By the third wait the window must have reported itself as not running and
        // must have left the file alone.
        if (++waits == 3) {
            stateDuringPause = state();
            // Nothing read while paused.
            EXPECT_TRUE(QFile::exists(P + QStringLiteral("a.asc")));
            rawExec(QStringLiteral("UPDATE \"control\" SET \"rizedavi_pause\" = FALSE"));
        }
    };
    ASSERT_FALSE(tick());
    EXPECT_FALSE(stateDuringPause);
    EXPECT_TRUE(state());
    EXPECT_TRUE(lines().contains(QStringLiteral("Module resumed")));
    // The same tick that waited out the pause goes on to read the folder.
    EXPECT_FALSE(QFile::exists(P + QStringLiteral("a.asc")));

    // A pause asked for while running ends the program.
    onPause = nullptr;
    rawExec(QStringLiteral("UPDATE \"control\" SET \"rizedavi_pause\" = TRUE"));
    // Once the program is running, the same flag has the opposite effect: the tick reports the end
    // instead of waiting.
    EXPECT_TRUE(tick());
    EXPECT_TRUE(lines().contains(QStringLiteral("Running cleanup routine")));
    EXPECT_FALSE(state());
}

TEST_P(RizEdaviFormTest, ClearedRunFlagEndsAtTheNextSettingsStep)
{
    // A longer poll than the 1 from SetUp puts ticks between two reads of the settings; with 1,
    // the pause test above sees its change on the very next tick.
    rawExec(QStringLiteral("UPDATE \"settings\" SET \"rizedavi_poll\" = 10"));
    ASSERT_FALSE(tick());  // the first tick: settings and an input pass
    rawExec(QStringLiteral("UPDATE \"control\" SET \"rizedavi_run\" = FALSE"));
    // Ticks 1 and 2 after the pass read nothing; tick 3 does.
    EXPECT_FALSE(tick());
    EXPECT_FALSE(tick());
    EXPECT_TRUE(tick());
    EXPECT_FALSE(state());
    EXPECT_TRUE(lines().contains(QStringLiteral("Module Stopped")));
}

TEST_P(RizEdaviFormTest, ClockFromTheSchedulersStamp)
{
    ctx().SyncTimeWithServer = true;
    if (pg())
        ctx().SqlServerMode = true;
    // An hour ahead of the local clock, so an offset taken from the stamp cannot be confused with
    // no offset.
    const QDateTime stamp = QDateTime::currentDateTime().addSecs(3600);
    // The first stamp is three seconds older than the one written during the second wait: the
    // window has to see the stamp change before it takes the time from it.
    rawExec(QStringLiteral("UPDATE \"control\" SET \"sched_state\" = TRUE, \"zephlink_time\" = '%1'")
                .arg(stamp.addSecs(-3).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))));
    int waits = 0;
    onPause = [&] {
        if (++waits == 2)
            rawExec(QStringLiteral("UPDATE \"control\" SET \"zephlink_time\" = '%1'")
                        .arg(stamp.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))));
    };
    ASSERT_FALSE(tick());
    const QStringList l = lines();
    EXPECT_TRUE(l.contains(QStringLiteral("Time synchronized with database"))) << l.join('\n').toStdString();
    if (pg()) {
        // The server's clock was taken at the start; no wait for a stamp.
        EXPECT_EQ(waits, 0);
    } else {
        // The offset is kept in days, so an hour is 3600 / 86400, about 0.0417; multiplied back it
        // must be 3600 seconds, give or take 3 for the running of the test.
        EXPECT_NEAR(ctx().ServerTimeOffset * 86400.0, 3600.0, 3.0);
    }

    // The scheduler stops: one line, the offset kept.
    const double offset = ctx().ServerTimeOffset;
    rawExec(QStringLiteral("UPDATE \"control\" SET \"sched_state\" = FALSE"));
    // Two ticks without the scheduler must give a single line between them, so the message is tied
    // to the change and not repeated per tick.
    ASSERT_FALSE(tick());
    ASSERT_FALSE(tick());
    EXPECT_EQ(int(lines().count(QStringLiteral("Unable to synchronize time with database. Using local time."))), 1);
    // Compared exactly: the offset has to be the very value kept from before, not one computed
    // anew.
    EXPECT_EQ(ctx().ServerTimeOffset, offset);
}

TEST_P(RizEdaviFormTest, HourlyStepReleasesTheConnectionAndWaits)
{
    ASSERT_FALSE(tick());
    ASSERT_TRUE(form->MainDb);
    // Cleared so that the check further down measures only the waiting done from here on.
    paused = 0;
    // A tick with the clock standing still, to show that the ping below comes from the hour
    // passing and not from ticking.
    ASSERT_FALSE(tick());
    EXPECT_FALSE(lines().contains(QStringLiteral("Log ping...")));
    // Moves the injected clock one hour on; the test itself does not wait.
    corrected = corrected.addSecs(3600);
    ASSERT_FALSE(tick());
    EXPECT_FALSE(form->MainDb);
    EXPECT_TRUE(lines().contains(QStringLiteral("Log ping...")));
    EXPECT_GE(paused, 3.0);
    // The next tick opens a new connection and works on.
    writeFile(P + QStringLiteral("b.asc"), "nobody\r\nops\r\nhi\r\n");
    // The recipient is unknown, yet the file still leaves the polled folder, which is enough to
    // prove that the new connection works.
    ASSERT_FALSE(tick());
    EXPECT_TRUE(form->MainDb);
    EXPECT_FALSE(QFile::exists(P + QStringLiteral("b.asc")));
}

TEST_P(RizEdaviFormTest, OldFilesRemovedAtStart)
{
    const QDateTime now = QDateTime::currentDateTime();
    // The ages below are set against the system time, so the window's clock has to agree with it.
    corrected = now;
    auto age = [](const QString& file, int days) {
        // Goes back by whole days of 86400 seconds and sets both access and modification time.
        const time_t t = time(nullptr) - time_t(days) * 86400;
        struct utimbuf u{t, t};
        ASSERT_EQ(::utime(QFile::encodeName(file).constData(), &u), 0);
    };
    for (const char* sub : {"process", "good", "bad"}) {
        writeFile(P + QLatin1String(sub) + QStringLiteral("/old.1"), "x");
        // The ages 31 and 29 lie on either side of the purge_after of 30 set in SetUp, so one file
        // goes and the other stays in each folder.
        age(P + QLatin1String(sub) + QStringLiteral("/old.1"), 31);
        writeFile(P + QLatin1String(sub) + QStringLiteral("/new.1"), "x");
        age(P + QLatin1String(sub) + QStringLiteral("/new.1"), 29);
    }
    // The copy in process/ is one of a message still under way.
    rawExec(QStringLiteral("INSERT INTO \"messages\" (\"user\", \"message\", \"ascii_file\") VALUES ('kim', 'x', 'new.1')"));
    ASSERT_FALSE(tick());
    for (const char* sub : {"process", "good", "bad"}) {
        EXPECT_FALSE(QFile::exists(P + QLatin1String(sub) + QStringLiteral("/old.1"))) << sub;
        EXPECT_TRUE(QFile::exists(P + QLatin1String(sub) + QStringLiteral("/new.1"))) << sub;
    }
    EXPECT_TRUE(lines().contains(QStringLiteral("Removing old file history")));
}

ZL_DB_ENGINES(RizEdaviFormTest);

}  // namespace
