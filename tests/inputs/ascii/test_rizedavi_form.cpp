// The ASCII interface's window in one process on both engines: its error
// handler (the input family's counts, texts and the halt that leaves
// rizedavi_state), the pause handshake at start and the pause while
// running, the cleared run flag, the clock taken from the scheduler's stamp,
// the hourly step on an injected clock, and the removal of old files.
#include "database/SchemaTest.h"

#include "inputs/ascii/frmRizEdavi.h"
#include "shared/db/mdlDatabase.h"
#include "shared/log/mdlZLErrorLogging.h"
#include "shared/registry/mdlZLRegistry.h"

#include <QDir>
#include <QFile>

#include <utime.h>

namespace {

struct Ended {
    int code;
};

class RizEdaviFormTest : public SchemaTest {
protected:
    void SetUp() override
    {
        SchemaTest::SetUp();
        mdlZLErrorLogging::ResetModuleState();
        ctx().ModuleName = QStringLiteral("ZLGAscii");
        ctx().Log_Dir = path(QStringLiteral("Logs/"));
        ctx().DB_Dir = dbDir();
        ctx().log_to_disk = true;
        ctx().log_level = 3;
        ctx().Run_Type = QStringLiteral("Application");
        ctx().pauseHook = [this](double s) {
            paused += s;
            if (onPause)
                onPause();
        };
        ctx().exitHook = [](int code) { throw Ended{code}; };
        mdlZLErrorLogging::InitLogQueues();
        db = created();
        db->CloseDb();
        P = path(QStringLiteral("P/"));
        for (const char* sub : {"P/process", "P/good", "P/bad", "Logs"})
            QDir().mkpath(path(QLatin1String(sub)));
        rawExec(QStringLiteral("UPDATE \"settings\" SET \"log_level\" = 3, \"log_to_disk\" = TRUE, \"purge_after\" = 30, "
                               "\"rizedavi_poll\" = 1, \"rizedavi_reg_int\" = FALSE, \"rizedavi_path\" = '%1'")
                    .arg(P));
        rawExec(QStringLiteral("UPDATE \"control\" SET \"rizedavi_run\" = TRUE, \"rizedavi_pause\" = FALSE, "
                               "\"rizedavi_state\" = TRUE, \"sched_state\" = FALSE"));
        corrected = QDateTime(QDate(2024, 5, 16), QTime(10, 20, 30));
        form = std::make_unique<frmRizEdavi>(nullptr, [this] { return corrected; });
        ctx().MainFormIndex = FormIndex(QStringLiteral("frmRizEdavi"));
        for (QTimer* t : {&form->repeat_timer, &form->tmrLog})
            QObject::disconnect(t, nullptr, nullptr, nullptr);
        form->Form_Load();
        SetErrorReporter(&form->errorsub);
    }
    void TearDown() override
    {
        SetErrorReporter(nullptr);
        ctx().exitHook = nullptr;
        ctx().pauseHook = nullptr;
        form.reset();
        db.reset();
        mdlZLErrorLogging::ResetModuleState();
        SchemaTest::TearDown();
    }
    // One tick; true when it ended the program.
    bool tick()
    {
        try {
            form->repeat_timer_Timer();
        } catch (const Ended&) {
            return true;
        }
        return false;
    }
    QStringList lines()
    {
        mdlZLErrorLogging::FlushLogQueues();
        QStringList out;
        QFile f(path(QStringLiteral("Logs/ZLGAscii.log")));
        if (f.open(QIODevice::ReadOnly))
            for (const QString& l : QString::fromLatin1(f.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts))
                out << l.mid(l.indexOf(QStringLiteral("  ")) + 2);
        return out;
    }
    bool yes(const QString& sql)
    {
        const QString v = rawValue(sql);
        return v == QLatin1String("1") || v == QLatin1String("true");
    }
    bool state() { return yes(QStringLiteral("SELECT \"rizedavi_state\" FROM \"control\"")); }
    int callsUntilHalt(int number, int limit)
    {
        ctx().ErrorCount = 0;
        ctx().ErrorStage = 0;
        for (int call = 1; call <= limit; ++call) {
            try {
                form->errorsub.HandleError(ZlError{number, QStringLiteral("it failed"), QString()},
                                           QStringLiteral("Procedure: repeat_timer"));
            } catch (const Ended&) {
                return call;
            }
        }
        return 0;
    }

    std::unique_ptr<DBObject> db;
    std::unique_ptr<frmRizEdavi> form;
    QDateTime corrected;
    QString P;
    double paused = 0;
    std::function<void()> onPause;
};

TEST_P(RizEdaviFormTest, ErrorHandlerCountsAndHaltsLeavingTheState)
{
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
        QFile::remove(path(QStringLiteral("Logs/ZLGAscii.log")));
        ctx().ProgramHalting = false;
        ctx().DatabaseHalted = false;
        EXPECT_EQ(callsUntilHalt(c.number, 60), c.haltsAt);
        EXPECT_TRUE(ctx().ProgramHalting);
        EXPECT_EQ(ctx().DatabaseHalted, c.databaseHalt);
        EXPECT_TRUE(state());
        const QStringList l = lines();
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
    writeFile(P + QStringLiteral("a.tmp"), "john\r\nops\r\nhi\r\n");
    QFile::rename(P + QStringLiteral("a.tmp"), P + QStringLiteral("a.asc"));
    int waits = 0;
    bool stateDuringPause = true;
    onPause = [&] {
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
    EXPECT_FALSE(QFile::exists(P + QStringLiteral("a.asc")));

    // A pause asked for while running ends the program.
    onPause = nullptr;
    rawExec(QStringLiteral("UPDATE \"control\" SET \"rizedavi_pause\" = TRUE"));
    EXPECT_TRUE(tick());
    EXPECT_TRUE(lines().contains(QStringLiteral("Running cleanup routine")));
    EXPECT_FALSE(state());
}

TEST_P(RizEdaviFormTest, ClearedRunFlagEndsAtTheNextSettingsStep)
{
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
    const QDateTime stamp = QDateTime::currentDateTime().addSecs(3600);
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
        EXPECT_NEAR(ctx().ServerTimeOffset * 86400.0, 3600.0, 3.0);
    }

    // The scheduler stops: one line, the offset kept.
    const double offset = ctx().ServerTimeOffset;
    rawExec(QStringLiteral("UPDATE \"control\" SET \"sched_state\" = FALSE"));
    ASSERT_FALSE(tick());
    ASSERT_FALSE(tick());
    EXPECT_EQ(int(lines().count(QStringLiteral("Unable to synchronize time with database. Using local time."))), 1);
    EXPECT_EQ(ctx().ServerTimeOffset, offset);
}

TEST_P(RizEdaviFormTest, HourlyStepReleasesTheConnectionAndWaits)
{
    ASSERT_FALSE(tick());
    ASSERT_TRUE(form->MainDb);
    paused = 0;
    ASSERT_FALSE(tick());
    EXPECT_FALSE(lines().contains(QStringLiteral("Log ping...")));
    corrected = corrected.addSecs(3600);
    ASSERT_FALSE(tick());
    EXPECT_FALSE(form->MainDb);
    EXPECT_TRUE(lines().contains(QStringLiteral("Log ping...")));
    EXPECT_GE(paused, 3.0);
    // The next tick opens a new connection and works on.
    writeFile(P + QStringLiteral("b.asc"), "nobody\r\nops\r\nhi\r\n");
    ASSERT_FALSE(tick());
    EXPECT_TRUE(form->MainDb);
    EXPECT_FALSE(QFile::exists(P + QStringLiteral("b.asc")));
}

TEST_P(RizEdaviFormTest, OldFilesRemovedAtStart)
{
    const QDateTime now = QDateTime::currentDateTime();
    corrected = now;
    auto age = [](const QString& file, int days) {
        const time_t t = time(nullptr) - time_t(days) * 86400;
        struct utimbuf u{t, t};
        ASSERT_EQ(::utime(QFile::encodeName(file).constData(), &u), 0);
    };
    for (const char* sub : {"process", "good", "bad"}) {
        writeFile(P + QLatin1String(sub) + QStringLiteral("/old.1"), "x");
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
