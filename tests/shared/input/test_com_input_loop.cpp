// The COM inputs' main loop on both engines, its waits passing in no time
// (the pause seam): the cadence (1 s, then 3 s), the pass switched on at the
// first tick, a pause met at start waited out with the state column false
// then true, a later pause turned into the orderly stop or, with the
// ignore-restart switch, sat out holding no connection, the clock taken
// from the scheduler's stamp (state false before the stamp wait; a stamp
// that never moves leaves local time), a cleared run flag, and the hourly
// release on a fake clock; a stop met in a pause wait ends it.
#include "database/SchemaTest.h"

#include "shared/forms/ZlMainForm.h"
#include "shared/input/ComInputLoop.h"
#include "shared/log/mdlZLErrorLogging.h"
#include "shared/process/ProcessContext.h"
#include "shared/registry/mdlZLRegistry.h"
#include "support/FixtureModes.h"
#include "support/Plantings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>

namespace {

class ComInputLoopTest : public SchemaTest {
protected:
    void SetUp() override
    {
        SchemaTest::SetUp();
        db = created();
        ctx().ModuleName = QStringLiteral("ZLGSerial");
        ctx().log_to_disk = true;
        ctx().log_level = 2;
        ctx().Log_Dir = home() + QStringLiteral("/Logs/");
        FixtureModes::Folder(ctx().Log_Dir);
        mdlZLErrorLogging::InitLogQueues();
        mdlZLRegistry::CreateKey(mdlZLRegistry::ProductKey, HKEY_LOCAL_MACHINE);
        mdlZLRegistry::CreateKey(mdlZLRegistry::ServicesKey, HKEY_LOCAL_MACHINE);
        rawExec(QStringLiteral("UPDATE \"control\" SET \"dazazuzaz_run\" = TRUE, \"dazazuzaz_pause\" = FALSE, "
                               "\"dazazuzaz_state\" = TRUE, \"sched_state\" = FALSE"));
        form = std::make_unique<ZlMainForm>(QStringLiteral("frmZLGSerial"));
        form->tmrLog.stop();
        loop = std::make_unique<ComInputLoop>(*form, timer, QStringLiteral("dazazuzaz_"),
                                              QStringLiteral("dazazuzazignorerestart"), [this] { return now; });
        loop->hooks.readSettings = [this] { ++settingsReads; };
        loop->hooks.startPass = [this] { ++passStarts; };
        loop->hooks.requestStop = [this] { stopRequested = true; };
        loop->hooks.stopRequested = [this] { return stopRequested; };
        loop->hooks.setPauseFlag = [this](bool on) { pauseFlags << on; };
        ctx().pauseHook = [this](double s) {
            paused += s;
            if (onPause)
                onPause();
        };
        loop->Load();
    }
    void TearDown() override
    {
        ctx().pauseHook = nullptr;
        loop.reset();
        form.reset();
        db.reset();
        mdlZLErrorLogging::ResetModuleState();
        SchemaTest::TearDown();
    }
    QString log()
    {
        mdlZLErrorLogging::FlushLogQueues();
        return QString::fromUtf8(readFile(home() + QStringLiteral("/Logs/ZLGSerial.log")));
    }
    bool stateColumn()
    {
        QSqlQuery q(raw());
        return q.exec(QStringLiteral("SELECT \"dazazuzaz_state\" FROM \"control\"")) && q.next() && q.value(0).toBool();
    }

    std::unique_ptr<DBObject> db;
    std::unique_ptr<ZlMainForm> form;
    std::unique_ptr<ComInputLoop> loop;
    QTimer timer;
    QDateTime now = QDateTime(QDate(2026, 1, 5), QTime(10, 0));
    int settingsReads = 0, passStarts = 0;
    bool stopRequested = false;
    QList<bool> pauseFlags;
    double paused = 0;
    std::function<void()> onPause;
};

TEST_P(ComInputLoopTest, CadenceAndFirstTick)
{
    loop->Start();
    EXPECT_EQ(timer.interval(), 1000);
    loop->repeat_timer_Timer();
    EXPECT_EQ(timer.interval(), 3000);
    EXPECT_TRUE(timer.isActive());
    loop->repeat_timer_Timer();
    EXPECT_EQ(passStarts, 1);  // the first tick only
    EXPECT_EQ(settingsReads, 2);
    EXPECT_FALSE(stopRequested);
    // A cleared run flag: the stop through tmrStop; then nothing is read.
    rawExec(QStringLiteral("UPDATE \"control\" SET \"dazazuzaz_run\" = FALSE"));
    loop->repeat_timer_Timer();
    EXPECT_TRUE(stopRequested);
    loop->repeat_timer_Timer();
    EXPECT_EQ(settingsReads, 3);
    EXPECT_TRUE(timer.isActive());
}

TEST_P(ComInputLoopTest, Pauses)
{
    // At start: the resume wait, state false while it waits, then true.
    rawExec(QStringLiteral("UPDATE \"control\" SET \"dazazuzaz_pause\" = TRUE"));
    int waits = 0;
    bool falseWhileWaiting = false;
    onPause = [&] {
        falseWhileWaiting = !stateColumn();
        if (++waits == 5)
            rawExec(QStringLiteral("UPDATE \"control\" SET \"dazazuzaz_pause\" = FALSE"));
    };
    loop->repeat_timer_Timer();
    EXPECT_TRUE(falseWhileWaiting);
    EXPECT_TRUE(stateColumn());
    EXPECT_EQ(passStarts, 1);
    EXPECT_TRUE(log().contains(QStringLiteral("Module resumed")));
    EXPECT_FALSE(log().contains(QStringLiteral("Running cleanup routine")));

    // Later, with the switch on: sat out without a connection while the
    // maintenance has the connect flag away.
    mdlZLRegistry::SetValue(mdlZLRegistry::ProductKey, QStringLiteral("DazAzuzaz_Ignore_Restart"), VbValue(QStringLiteral("True")),
                            REG_SZ);
    const QString flag = ctx().DB_Dir + QStringLiteral("connect.flg");
    QFile::remove(flag);
    rawExec(QStringLiteral("UPDATE \"control\" SET \"dazazuzaz_pause\" = TRUE"));
    waits = 0;
    bool heldWithoutFlag = false;
    onPause = [&] {
        ++waits;
        if (!QFileInfo::exists(flag)) {
            heldWithoutFlag = heldWithoutFlag || bool(form->RepeatDb);
            if (waits == 3)
                writeFile(flag, "");
        } else if (waits == 6) {
            rawExec(QStringLiteral("UPDATE \"control\" SET \"dazazuzaz_pause\" = FALSE"));
        }
    };
    loop->repeat_timer_Timer();
    EXPECT_EQ(pauseFlags, (QList<bool>{true, false}));
    EXPECT_FALSE(heldWithoutFlag);
    EXPECT_FALSE(stopRequested);
    const QString l = log();
    EXPECT_TRUE(l.contains(QStringLiteral("Running cleanup routine")));
    EXPECT_TRUE(l.contains(QStringLiteral("Module paused")));
    EXPECT_EQ(l.count(QStringLiteral("Module resumed")), 2);

    // Later, with the switch off: the orderly stop.
    mdlZLRegistry::SetValue(mdlZLRegistry::ProductKey, QStringLiteral("DazAzuzaz_Ignore_Restart"), VbValue(QStringLiteral("false")),
                            REG_SZ);
    rawExec(QStringLiteral("UPDATE \"control\" SET \"dazazuzaz_pause\" = TRUE"));
    onPause = nullptr;
    loop->repeat_timer_Timer();
    EXPECT_TRUE(stopRequested);
    EXPECT_EQ(pauseFlags.size(), 2);
}

// A stop (the Stop event, or a cleared run flag the pass saw) met while a
// pause is sat out ends the waits at once: the pass below the tick can only
// queue what it read and acknowledge once the tick has returned.
TEST_P(ComInputLoopTest, AStopEndsThePauseWaits)
{
    rawExec(QStringLiteral("UPDATE \"control\" SET \"dazazuzaz_pause\" = TRUE"));
    int waits = 0;
    onPause = [&] {
        if (++waits == 2)
            stopRequested = true;
    };
    loop->repeat_timer_Timer();  // the first tick's resume wait
    EXPECT_EQ(waits, 2);
    EXPECT_FALSE(log().contains(QStringLiteral("Module resumed")));
    EXPECT_FALSE(stateColumn());

    // A later pause (the stopped tick never ended the first pass).
    stopRequested = false;
    loop->control.first_pass = false;
    mdlZLRegistry::SetValue(mdlZLRegistry::ProductKey, QStringLiteral("DazAzuzaz_Ignore_Restart"), VbValue(QStringLiteral("True")),
                            REG_SZ);
    QFile::remove(ctx().DB_Dir + QStringLiteral("connect.flg"));
    waits = 0;
    loop->repeat_timer_Timer();  // the ignore-restart wait, the flag away
    EXPECT_EQ(waits, 2);
    EXPECT_EQ(pauseFlags, (QList<bool>{true, false}));
    const QString l = log();
    EXPECT_TRUE(l.contains(QStringLiteral("Module paused")));
    EXPECT_FALSE(l.contains(QStringLiteral("Module resumed")));
}

TEST_P(ComInputLoopTest, ClockFromTheSchedulersStamp)
{
    ctx().SyncTimeWithServer = true;
    if (ctx().SqlServerMode) {
        // The server's clock, taken at the start, stays; no stamp is awaited.
        ctx().ServerTimeOffset = 0.25;
        rawExec(QStringLiteral("UPDATE \"control\" SET \"sched_state\" = TRUE, \"zephlink_time\" = '2026-01-01 00:00:00'"));
        loop->repeat_timer_Timer();
        EXPECT_EQ(ctx().ServerTimeOffset, 0.25);
        EXPECT_EQ(paused, 0.0);
        EXPECT_TRUE(log().contains(QStringLiteral("Time synchronized with database")));
        return;
    }
    const QDateTime ahead = QDateTime::currentDateTime().addSecs(3600);
    rawExec(QStringLiteral("UPDATE \"control\" SET \"sched_state\" = TRUE, \"zephlink_time\" = '%1'")
                .arg(ahead.addSecs(-3).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))));
    bool falseBeforeStamp = false;
    int waits = 0;
    onPause = [&] {
        falseBeforeStamp = falseBeforeStamp || !stateColumn();
        // The scheduler writes its stamp at the third look.
        if (++waits == 3)
            rawExec(QStringLiteral("UPDATE \"control\" SET \"zephlink_time\" = '%1'")
                        .arg(ahead.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))));
    };
    loop->repeat_timer_Timer();
    EXPECT_TRUE(falseBeforeStamp);
    EXPECT_NEAR(ctx().ServerTimeOffset * 86400.0, 3600.0, 5.0);
    EXPECT_TRUE(log().contains(QStringLiteral("Time synchronized with database")));

    // A stamp that never moves: local time, and the try again later.
    loop->control.sync_pending = true;
    rawExec(QStringLiteral("UPDATE \"control\" SET \"zephlink_time\" = '2026-01-01 00:00:00'"));
    onPause = nullptr;
    loop->repeat_timer_Timer();
    EXPECT_EQ(ctx().ServerTimeOffset, 0.0);
    EXPECT_TRUE(log().contains(QStringLiteral("Unable to synchronize time with database. Using local time.")));
    EXPECT_TRUE(loop->control.sync_pending);
}

TEST_P(ComInputLoopTest, HourlyRelease)
{
    loop->repeat_timer_Timer();
    ASSERT_TRUE(form->RepeatDb);
    paused = 0;
    now = now.addSecs(3600);
    loop->repeat_timer_Timer();
    EXPECT_FALSE(form->RepeatDb);
    EXPECT_EQ(paused, 3.0);
    EXPECT_EQ(log().count(QStringLiteral("Log ping...")), 1);
    loop->repeat_timer_Timer();
    EXPECT_EQ(log().count(QStringLiteral("Log ping...")), 1);
}

// The maintenance's end is the connect flag by its presence: what another
// account could have left at its name (each planting of the table) ends no
// wait and is named once; the sound flag made meanwhile ends it.
TEST_P(ComInputLoopTest, APlantedConnectFlagEndsNoMaintenanceWait)
{
    loop->repeat_timer_Timer();  // the first pass
    loop->control.first_pass = false;
    mdlZLRegistry::SetValue(mdlZLRegistry::ProductKey, QStringLiteral("DazAzuzaz_Ignore_Restart"), VbValue(QStringLiteral("True")),
                            REG_SZ);
    const QString flag = ctx().DB_Dir + QStringLiteral("connect.flg");
    for (const Plantings::Planting& p : Plantings::All()) {
        SCOPED_TRACE(p.what);
        ASSERT_TRUE(Plantings::Remove(flag));
        ASSERT_TRUE(p.plant(flag, "flag\r\n"));
        rawExec(QStringLiteral("UPDATE \"control\" SET \"dazazuzaz_pause\" = TRUE"));
        int waits = 0;
        onPause = [&] {
            ++waits;
            if (waits == 1)
                rawExec(QStringLiteral("UPDATE \"control\" SET \"dazazuzaz_pause\" = FALSE"));
            if (waits == 4) {
                Plantings::Remove(flag);
                writeFile(flag, "flag\r\n");
            }
        };
        const int before = log().count(Plantings::Line(p, flag));
        loop->repeat_timer_Timer();
        onPause = nullptr;
        EXPECT_EQ(waits, 4) << "the wait ended only at the sound flag";
        EXPECT_EQ(log().count(Plantings::Line(p, flag)), before + 1) << log().toStdString();
        EXPECT_FALSE(stopRequested);
    }
}

ZL_DB_ENGINES(ComInputLoopTest);

}  // namespace
