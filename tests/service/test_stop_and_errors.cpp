// The orderly stop (order of the requests, the waits of both entries, the
// halted stop) and the service's error routine (retry rounds, warnings, the
// halt texts, the restart launch), on both engines.
#include "ServiceFixture.h"

#include "support/ProgramProcesses.h"
#include "support/Wait.h"
#include "support/TestSignal.h"

#include "shared/process/ProcessIdentity.h"
#include "shared/process/ServiceHost.h"
#include "utilities/zlrestart/mdlRestart.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QScopeGuard>

#include <csignal>

namespace {

class StopAndErrors : public ServiceDb {
protected:
    void SetUp() override
    {
        ServiceDb::SetUp();
        if (HasFatalFailure())
            return;
        seed();
    }
    void reseed()
    {
        newForm();
        seed();
    }
    void seed()
    {
        exec(QStringLiteral("UPDATE \"control\" SET \"zephlink_run\" = TRUE, \"zephlink_state\" = TRUE, "
                            "\"sched_run\" = TRUE, \"sched_state\" = TRUE, \"rizedavi_run\" = TRUE, \"rizedavi_state\" = TRUE, "
                            "\"roverid_run\" = TRUE, \"roverid_state\" = TRUE"));
        exec(QStringLiteral("UPDATE \"dialers\" SET \"run\" = TRUE, \"state\" = TRUE"));
    }
    QStringList stopLines()
    {
        QStringList out;
        for (const QString& l : logLines())
            if (l.startsWith(QLatin1String("Asking ")) || l == QLatin1String("Module Stopped"))
                out << l;
        return out;
    }
};

TEST_P(StopAndErrors, StopAsksInOrderAndWaitsWithinItsLimits)
{
    struct Case {
        bool fromStopEvent;
        double waited;  // 3 s before the scheduler, then the waits
    };
    for (const Case& c : {Case{false, 3 + 120}, Case{true, 3 + 30 + 120}}) {
        SCOPED_TRACE(c.fromStopEvent);
        setSwitch(QStringLiteral("Sched_Run"), QStringLiteral("TRUE"));
        setSwitch(QStringLiteral("RizEdavi_Run"), QStringLiteral("True"));
        setSwitch(QStringLiteral("Connector3_Run"), QStringLiteral("true"));
        // Nobody ends: both waits run to their limits.
        procs.names = {QStringLiteral("zlsched"), QStringLiteral("zlconnector7")};
        clock = 0;
        EXPECT_THROW(form->OrderlyStop(c.fromStopEvent), Ended);
        EXPECT_DOUBLE_EQ(clock, c.waited);
        EXPECT_EQ(stopLines(), (QStringList{QStringLiteral("Asking RizEdavi service to stop"),
                                            QStringLiteral("Asking Connector3 service to stop"),
                                            QStringLiteral("Asking Scheduler service to stop"),
                                            QStringLiteral("Module Stopped")}));
        for (const char* col : {"zephlink_run", "zephlink_state", "sched_run", "sched_state", "rizedavi_run", "rizedavi_state"})
            EXPECT_FALSE(flag(QStringLiteral("SELECT \"%1\" FROM \"control\"").arg(QLatin1String(col)))) << col;
        // The mail interface's switch is off: not asked.
        EXPECT_TRUE(flag(QStringLiteral("SELECT \"roverid_run\" FROM \"control\"")));
        EXPECT_FALSE(flag(QStringLiteral("SELECT \"run\" FROM \"dialers\" WHERE \"num\" = 3")));
        EXPECT_FALSE(flag(QStringLiteral("SELECT \"state\" FROM \"dialers\" WHERE \"num\" = 3")));
        EXPECT_TRUE(flag(QStringLiteral("SELECT \"run\" FROM \"dialers\" WHERE \"num\" = 7")));
        // Next round on a fresh form and log.
        QFile::remove(ctx().Log_Dir + QStringLiteral("Zephlink.log"));
        reseed();
    }
}

// Another program holds the database through the whole stop (SQLite's
// write lock; on PostgreSQL the control and dialers tables): each flag the
// stop writes is tried once and given up after the engine's own wait for the
// lock, not after a frame of repeats, so every program is asked (and then
// signalled) within moments, in the same order and with the same waits.
TEST_P(StopAndErrors, UnderAHeldDatabaseEachProgramIsAskedWithoutTheRepeatsOfAFlagWrite)
{
    setSwitch(QStringLiteral("Sched_Run"), QStringLiteral("TRUE"));
    setSwitch(QStringLiteral("RizEdavi_Run"), QStringLiteral("True"));
    for (int n : {1, 2, 3})
        setSwitch(QStringLiteral("Connector%1_Run").arg(n), QStringLiteral("true"));
    procs.names = {QStringLiteral("zlsched"), QStringLiteral("zlconnector7")};
    QSqlDatabase holder = raw(QStringLiteral("holder"));
    QSqlQuery hold(holder);
    if (pg()) {
        ASSERT_TRUE(hold.exec(QStringLiteral("BEGIN")));
        ASSERT_TRUE(hold.exec(QStringLiteral("LOCK TABLE \"control\", \"dialers\" IN EXCLUSIVE MODE")))
            << hold.lastError().text().toStdString();
    } else {
        ASSERT_TRUE(hold.exec(QStringLiteral("BEGIN EXCLUSIVE"))) << hold.lastError().text().toStdString();
        ASSERT_TRUE(hold.exec(QStringLiteral("UPDATE \"counters\" SET \"unique_id\" = \"unique_id\"")));
    }
    hold.finish();
    clock = 0;
    QElapsedTimer took;
    took.start();
    EXPECT_THROW(form->OrderlyStop(false), Ended);
    // The stop's own waits and nothing else: 3 s before the scheduler, the
    // 120 s for the program that never ends, no pause of a repeat.
    EXPECT_DOUBLE_EQ(clock, 3 + 120);
    // Six writes, each the engine's lock wait (half a second here), not
    // a frame of five attempts each.
    EXPECT_LT(took.elapsed(), 8000);
    EXPECT_EQ(stopLines(), (QStringList{QStringLiteral("Asking RizEdavi service to stop"),
                                        QStringLiteral("Asking Connector1 service to stop"),
                                        QStringLiteral("Asking Connector2 service to stop"),
                                        QStringLiteral("Asking Connector3 service to stop"),
                                        QStringLiteral("Asking Scheduler service to stop"),
                                        QStringLiteral("Module Stopped")}));
    ASSERT_TRUE(hold.exec(QStringLiteral("ROLLBACK")));
    // Nothing was written under the lock.
    EXPECT_TRUE(flag(QStringLiteral("SELECT \"zephlink_run\" FROM \"control\"")));
    EXPECT_TRUE(flag(QStringLiteral("SELECT \"run\" FROM \"dialers\" WHERE \"num\" = 1")));
}

// In "NTService" every module is asked by its unit as well, under a held
// database too: each switched-on module's unit (and one running as a unit
// though its switch is off) once, however often the waits look again, the
// inputs and connectors first and the scheduler's last, after the 3 s.
TEST_P(StopAndErrors, InNTServiceEveryModuleUnitIsStoppedOnceTheSchedulerLast)
{
    ctx().Run_Type = QStringLiteral("NTService");
    setSwitch(QStringLiteral("Sched_Run"), QStringLiteral("TRUE"));
    setSwitch(QStringLiteral("RizEdavi_Run"), QStringLiteral("True"));
    for (int n : {1, 2})
        setSwitch(QStringLiteral("Connector%1_Run").arg(n), QStringLiteral("true"));
    // Connector 7 runs as a unit with its switch off; nobody ends, so both
    // waits run to their limits.
    procs.states = {{QStringLiteral("zlsched"), 4}, {QStringLiteral("zlconnector7"), 4}};
    form->refresh();
    QSqlDatabase holder = raw(QStringLiteral("holder"));
    QSqlQuery hold(holder);
    if (pg()) {
        ASSERT_TRUE(hold.exec(QStringLiteral("BEGIN")));
        ASSERT_TRUE(hold.exec(QStringLiteral("LOCK TABLE \"control\", \"dialers\" IN EXCLUSIVE MODE")));
    } else {
        ASSERT_TRUE(hold.exec(QStringLiteral("BEGIN EXCLUSIVE")));
        ASSERT_TRUE(hold.exec(QStringLiteral("UPDATE \"counters\" SET \"unique_id\" = \"unique_id\"")));
    }
    hold.finish();
    double schedulerAskedAt = -1;
    onPause = [&] {
        if (schedulerAskedAt < 0 && started.contains(QStringLiteral("systemctl stop --no-block zlsched.service")))
            schedulerAskedAt = clock;
    };
    EXPECT_THROW(form->OrderlyStop(true), Ended);
    onPause = nullptr;
    ASSERT_TRUE(hold.exec(QStringLiteral("ROLLBACK")));
    ctx().Run_Type = QStringLiteral("Application");
    EXPECT_EQ(started, (QStringList{QStringLiteral("systemctl stop --no-block zlgascii.service"),
                                    QStringLiteral("systemctl stop --no-block zlconnector1.service"),
                                    QStringLiteral("systemctl stop --no-block zlconnector2.service"),
                                    QStringLiteral("systemctl stop --no-block zlconnector7.service"),
                                    QStringLiteral("systemctl stop --no-block zlsched.service")}))
        << started.join(QLatin1Char('\n')).toStdString();
    // Not yet asked when the 3 s ended, asked by the first pause of the wait.
    EXPECT_DOUBLE_EQ(schedulerAskedAt, 3 + 1);
    EXPECT_DOUBLE_EQ(clock, 3 + 30 + 120);
}

// The mail server holds the first wait as every other program but the
// connectors does, through either entry and in "NTService" by its unit: the
// stop ends with it, or at the wait's limit.
TEST_P(StopAndErrors, TheMailServerHoldsTheFirstWaitWithinItsLimit)
{
    struct Case {
        bool fromStopEvent;
        bool unit;       // "NTService": the unit's state, not the process
        int endsAfter;   // the pause after which it has ended; 0 never
        double waited;
    };
    for (const Case& c : {Case{false, false, 4, 4}, Case{true, true, 4, 4}, Case{false, false, 0, 30},
                          Case{true, false, 0, 30}}) {
        SCOPED_TRACE(testing::Message() << c.fromStopEvent << c.unit << c.endsAfter);
        ctx().Run_Type = c.unit ? QStringLiteral("NTService") : QStringLiteral("Application");
        setSwitch(QStringLiteral("RovErid_Run"), QStringLiteral("true"));
        procs.names = {QStringLiteral("zlmailserver")};
        procs.states = {{QStringLiteral("zlmailserver"), 4}};
        if (c.unit)
            procs.names.clear();
        else
            procs.states.clear();
        int pauses = 0;
        onPause = [&] {
            if (++pauses == c.endsAfter) {
                procs.names.clear();
                procs.states.clear();
            }
        };
        EXPECT_THROW(form->OrderlyStop(c.fromStopEvent), Ended);
        onPause = nullptr;
        EXPECT_DOUBLE_EQ(clock, c.waited);
        EXPECT_EQ(stopLines(), (QStringList{QStringLiteral("Asking RovErid service to stop"), QStringLiteral("Module Stopped")}));
        QFile::remove(ctx().Log_Dir + QStringLiteral("Zephlink.log"));
        reseed();
    }
    ctx().Run_Type = QStringLiteral("Application");
}

// The stop's Stop event to the programs of the home: every running module
// whose switch is on here, the scheduler after the 3 s that follow the
// others, a process it started as a module though its switch is off (here
// still the copy of this program that becomes it, then signalled again
// once it shows the module's name); never a program it neither started nor
// supervises, nor one that took the id of a program it started once (its
// start time not the one recorded). Each stand-in process says "TERM" for
// every SIGTERM and, for
// a later real-time signal, "MARK": a standard signal sent before it is
// delivered before it.
TEST_P(StopAndErrors, TheStopSignalsTheProgramsItStartedOrSupervises)
{
    setSwitch(QStringLiteral("Sched_Run"), QStringLiteral("TRUE"));
    setSwitch(QStringLiteral("Connector3_Run"), QStringLiteral("true"));
    struct Child {
        const char* name;  // as the process list names it
        int terms;         // SIGTERMs it must get
        std::unique_ptr<QProcess> p;
        QByteArray out;
    };
    Child children[] = {{"zlsched", 1, {}, {}},
                        {"zlconnector3", 1, {}, {}},
                        {"zlconnector7", 0, {}, {}},
                        {"zladmin", 0, {}, {}},
                        {"zlsnpp", 0, {}, {}},
                        {"zephlink", 2, {}, {}}};
    const QString script = QStringLiteral(
        "import signal, sys, time\n"
        "say = lambda *a: (sys.stdout.write('TERM\\n'), sys.stdout.flush())\n"
        "mark = lambda *a: (sys.stdout.write('MARK\\n'), sys.stdout.flush())\n"
        "signal.signal(signal.SIGTERM, say)\n"
        "signal.signal(signal.SIGRTMIN + 1, mark)\n"
        "print('ready', flush=True)\n"
        "while True: time.sleep(1)\n");
    for (Child& c : children) {
        c.p = std::make_unique<QProcess>();
        c.p->start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script});
        ASSERT_TRUE(c.p->waitForStarted(10000));
    }
    for (Child& c : children)
        ASSERT_TRUE(waitFor([&] { return (c.out += c.p->readAllStandardOutput()).contains("ready\n"); }));
    const auto endChildren = qScopeGuard([&] {
        for (Child& c : children) {
            c.p->kill();
            c.p->waitForFinished(5000);
        }
    });
    // The TERMs a child said before its next MARK.
    auto termsBeforeMark = [](Child& c) {
        const qsizetype marks = c.out.count("MARK\n");
        TestSignal::Send(*c.p, SIGRTMIN + 1);
        EXPECT_TRUE(waitFor([&] { return (c.out += c.p->readAllStandardOutput()).count("MARK\n") > marks; }));
        return int(c.out.count("TERM\n"));
    };
    struct RealProcesses : FakeProcesses {
        QList<ProcessEntry> entries;
        int entryLists = 0;
        QList<ProcessEntry> ProcessEntries() override
        {
            // The last one becomes its module after the first look.
            if (++entryLists == 2)
                entries.last().name = QStringLiteral("zlconnector5");
            return entries;
        }
    } real;
    for (Child& c : children) {
        real.entries << ProcessEntry{c.p->processId(), QLatin1String(c.name), ProcessStartTime(c.p->processId())};
        real.names << QLatin1String(c.name);
    }
    SetProcessSource(&real);
    const qint64 copy = children[5].p->processId();
    form->Started.insert(copy, {QStringLiteral("zlconnector5"), ProcessStartTime(copy)});
    // A connector started here once and ended; its id now holds a zlsnpp.
    const qint64 reused = children[4].p->processId();
    form->Started.insert(reused, {QStringLiteral("zlconnector3"), ProcessStartTime(reused) - 1});
    int schedulerTermsAtPause = -1;
    onPause = [&] {
        if (schedulerTermsAtPause < 0)
            schedulerTermsAtPause = termsBeforeMark(children[0]);
    };
    EXPECT_THROW(form->OrderlyStop(true), Ended);
    onPause = nullptr;
    SetProcessSource(&procs);
    EXPECT_EQ(schedulerTermsAtPause, 0);
    for (Child& c : children)
        EXPECT_EQ(termsBeforeMark(c), c.terms) << c.name;
}

TEST_P(StopAndErrors, NothingSwitchedOnClearsOnlyTheRunFlagAndEndsAtOnce)
{
    EXPECT_THROW(form->Form_Unload(), Ended);
    EXPECT_DOUBLE_EQ(clock, 0);
    EXPECT_FALSE(flag(QStringLiteral("SELECT \"zephlink_run\" FROM \"control\"")));
    EXPECT_TRUE(flag(QStringLiteral("SELECT \"zephlink_state\" FROM \"control\"")));
    EXPECT_EQ(stopLines(), QStringList{QStringLiteral("Module Stopped")});
}

TEST_P(StopAndErrors, AfterAHaltTheFlagsStay)
{
    setSwitch(QStringLiteral("Connector3_Run"), QStringLiteral("true"));
    ctx().ProgramHalting = true;
    EXPECT_THROW(form->Form_Unload(), Ended);
    EXPECT_TRUE(flag(QStringLiteral("SELECT \"zephlink_run\" FROM \"control\"")));
    EXPECT_TRUE(flag(QStringLiteral("SELECT \"run\" FROM \"dialers\" WHERE \"num\" = 3")));
    EXPECT_EQ(stopLines(), QStringList{QStringLiteral("Module Stopped")});
}

TEST_P(StopAndErrors, ErrorRoundsWarningsAndHalts)
{
    struct Case {
        int number;
        int haltAt;                 // the call that halts
        QList<int> warnings;        // the calls that warn
        QString warning;            // warning text
        QString haltStart;          // the halt line's beginning
        bool dbHalt;
    };
    const QString proc = QStringLiteral("Procedure: repeat_timer");
    const QList<Case> cases = {
        {3260, 12, {6}, QStringLiteral("Warning. Unable to access database: ") + proc + QStringLiteral(". Retrying..."),
         QStringLiteral("Program Halted. Database error:  3260 "), true},
        {3022, 1, {}, {}, QStringLiteral("Program Halted. Database error:  3022 "), true},
        {53, 55, {11, 22, 33, 44}, QStringLiteral("Warning. Unable to access file/directory: ") + proc + QStringLiteral(". Retrying..."),
         QStringLiteral("Program Halted. File/Directory error:  53 "), false},
        {91, 1, {}, {}, QStringLiteral("Program Halted. Error#  91 "), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        QFile::remove(ctx().Log_Dir + QStringLiteral("Zephlink.log"));
        reseed();
        ctx().Run_Type = QStringLiteral("Service");  // no warning window in tests
        ctx().ErrorCount = 0;
        ctx().ErrorStage = 0;
        const ZlError e(c.number, QStringLiteral("Bad|thing\r\nhappened"), QStringLiteral("test"));
        int warned = 0;
        int call = 1;
        bool halted = false;
        for (; call <= 60 && !halted; ++call) {
            try {
                form->errorsub.HandleError(e, proc);
            } catch (const Ended& end) {
                EXPECT_EQ(end.code, 1);
                halted = true;
                break;
            }
            const QStringList lines = logLines();
            const int w = int(lines.count(c.warning));
            if (w != warned) {
                EXPECT_TRUE(c.warnings.contains(call)) << "warning at call " << call;
                warned = w;
            }
        }
        EXPECT_TRUE(halted);
        EXPECT_EQ(call, c.haltAt);
        EXPECT_EQ(warned, c.warnings.size());
        const QStringList lines = logLines();
        const QStringList halts = lines.filter(QStringLiteral("Program Halted."));
        ASSERT_EQ(halts.size(), 1);
        EXPECT_TRUE(halts[0].startsWith(c.haltStart)) << halts[0].toStdString();
        EXPECT_TRUE(halts[0].endsWith(QStringLiteral(" in ") + proc + QStringLiteral(" - Restarting...")));
        EXPECT_FALSE(halts[0].contains(QLatin1Char('|')));
        EXPECT_EQ(ctx().DatabaseHalted, c.dbHalt);
        EXPECT_TRUE(ctx().ProgramHalting);
        EXPECT_TRUE(started.contains(QStringLiteral("zlrestart")));
        EXPECT_TRUE(lines.contains(QStringLiteral("Module Stopped")));
        // The halted stop leaves the run flags alone.
        EXPECT_TRUE(flag(QStringLiteral("SELECT \"zephlink_run\" FROM \"control\"")));
    }
}

TEST_P(StopAndErrors, TickSkipsFileNotFoundAndRetriesOthers)
{
    int runs = 0;
    form->step([&] {
        ++runs;
        throw ZlError(53, QStringLiteral("File not found"), QStringLiteral("t"));
    });
    EXPECT_EQ(runs, 1);
    runs = 0;
    form->step([&] {
        if (++runs < 3)
            throw ZlError(3260, QStringLiteral("locked"), QStringLiteral("t"));
    });
    EXPECT_EQ(runs, 3);
    EXPECT_TRUE(logLines().filter(QStringLiteral("Warning")).isEmpty());
}

// In "NTService" a halt alone brings the service back: the halting service
// asks the service manager to stop its own unit (here the stub systemctl,
// which starts and stops units as systemd would) and starts the restart
// program; the restart finds the run flag still set and starts the unit the
// service's own install wrote, whose program comes up again.
TEST_P(StopAndErrors, InNTServiceTheHaltAloneBringsTheServiceBack)
{
    const QString prog = ctx().Prog_Dir;
    ASSERT_TRUE(QFile::copy(binDir() + QStringLiteral("/zephlink"), prog + QStringLiteral("zephlink")));
    ASSERT_TRUE(QFile::setPermissions(prog + QStringLiteral("zephlink"),
                                      QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    using namespace mdlZLRegistry;
    CreateKey(ProductKey, HKEY_LOCAL_MACHINE);
    const auto put = [](const QString& key, const char* name, const QString& value) {
        SetValue(key, QLatin1String(name), VbValue(value), REG_SZ);
    };
    put(ProductKey, "Prog_Dir", prog);
    put(ProductKey, "DB_Dir", dbDir());
    put(ProductKey, "Log_Dir", ctx().Log_Dir);
    put(ProductKey, "Archive_Dir", ctx().Archive_Dir);
    put(ServicesKey, "Run_Type", QStringLiteral("NTService"));
    if (!pg())
        writeFile(dbDir() + QStringLiteral("connect.flg"), "flag\r\n");
    const RunResult install = run(prog + QStringLiteral("zephlink"), {QStringLiteral("install")}, 30000);
    ASSERT_EQ(install.exitCode, 0) << install.err.toStdString();
    ASSERT_TRUE(QFileInfo::exists(path(QStringLiteral("units/zephlink.service"))));
    writeFile(path(QStringLiteral("systemctl.follow")), "");
    writeFile(path(QStringLiteral("systemctl.run")), "");
    ServiceHost::SetSystemctlProgram(binDir() + QStringLiteral("/../peers-bin/svcstate/systemctl"));
    const auto back = qScopeGuard([&] {
        ServiceHost::SetSystemctlProgram(QStringLiteral("/usr/bin/systemctl"));
        mdlRestart::SetSleepHook(nullptr);
        TestSignal::SendEach(ProgramProcesses::Find(prog, QString(), true, home()), SIGKILL);
    });
    const auto calls = [&] {
        return QString::fromUtf8(readFile(path(QStringLiteral("systemctl.calls")))).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    };

    // The halt: a database error no retry mends.
    ctx().Run_Type = QStringLiteral("NTService");
    EXPECT_THROW(form->errorsub.HandleError(ZlError(3022, QStringLiteral("Duplicate key"), QStringLiteral("test")),
                                            QStringLiteral("Procedure: repeat_timer")),
                 Ended);
    ctx().Run_Type = QStringLiteral("Application");
    EXPECT_EQ(logLines().filter(QStringLiteral("Program Halted.")).size(), 1);
    EXPECT_TRUE(started.contains(QStringLiteral("zlrestart")));
    // Its own unit, by its program's name (here the test's).
    EXPECT_EQ(calls(), QStringList{QStringLiteral("stop --no-block ") + ServiceHost::UnitName()});
    EXPECT_DOUBLE_EQ(clock, 30);  // the wait for the unit's stop
    EXPECT_TRUE(flag(QStringLiteral("SELECT \"zephlink_run\" FROM \"control\"")));

    const auto starts = [&] { return logLines().filter(QRegularExpression(QStringLiteral("^Module Started"))).size(); };
    const qsizetype startsBefore = starts();
    // The restart program's sequence, its waits in virtual time: nothing of
    // the family runs any more, and nobody cleared the run flag.
    mdlRestart::SetSleepHook([](int) {});
    EXPECT_EQ(mdlRestart::RunSequence([] { return false; }, true), QStringList());
    ASSERT_TRUE(waitFor([&] { return calls().contains(QStringLiteral("start zephlink")); }))
        << calls().join(QLatin1Char(' ')).toStdString();
    EXPECT_FALSE(logLines().contains(QString::fromLatin1(mdlRestart::StopStandsLine)));
    // The unit's program, started as systemd starts it, runs the family again.
    ASSERT_TRUE(waitFor([&] { return starts() > startsBefore; }, 60000))
        << readFile(ctx().Log_Dir + QStringLiteral("Zephlink.log")).toStdString();
    EXPECT_EQ(ProgramProcesses::Find(prog, QStringLiteral("zephlink"), false, home()).size(), 1);
}

ZL_DB_ENGINES(StopAndErrors);

}  // namespace
