/*
 * Runs the scheduler from one timer slot, repeat_timer_Timer(), which does housekeeping when more
 * than 3 s have passed and then the routing and assignment passes when their poll time is up.
 * Housekeeping rereads the settings and control rows into members, then handles stop, maintenance,
 * pause, minute and hour work in that order. The work shares SchedDb, which the hourly pass
 * releases and the next use opens again. Event processing inside the work lets other slots run in
 * the middle of a tick, so the tick timer stays stopped until the tick ends. Close() is the common
 * way out and ends the process.
 */
#include "scheduler/frmZLSched.h"

#include "scheduler/MaintenancePurge.h"
#include "scheduler/ClockHeartbeat.h"
#include "scheduler/GUILogIt.h"
#include "scheduler/mdlZLSched.h"
#include "scheduler/trim_log.h"
#include "shared/db/DBObject.h"
#include "shared/log/ErrorGuard.h"
#include "shared/process/ProcessContext.h"
#include "shared/db/RecordSet.h"
#include "shared/db/mdlDatabase.h"
#include "shared/files/OwnFolder.h"
#include "shared/files/mdlZLCommonFiles.h"
#include "shared/process/mdlZLCommonProcess.h"
#include "shared/log/mdlZLErrorLogging.h"
#include "shared/registry/mdlZLRegistry.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>

#include <sys/stat.h>

namespace {

QPointer<frmZLSched> g_form;
// Procedure name handed to Guarded() by the tick and its helpers, so that a failure in a helper
// counts as one of the tick.
const char* const P = "repeat_timer";

void log(const char* level, const char* dest, const char* event, const QString& text)
{
    mdlZLErrorLogging::LogEvent(QLatin1String(level), QLatin1String(dest), QLatin1String(event), text);
}
// Runs waiting events, timers and slots included. A stop request delivered here goes into Close()
// and ends the process, so code after a yield() may not run, and members may have changed when it
// does.
void yield()
{
    QCoreApplication::processEvents();
}
using RecordFields::flag;
using RecordFields::number;
using RecordFields::text;
// Swallows any exception, for steps whose failure must not keep the following ones from running.
// Guarded() is for steps whose failure has to reach the error handler.
template <class F>
void skip(F&& f)
{
    try {
        f();
    } catch (...) {
    }
}

}  // namespace

// Returns nullptr again once the window is destroyed, because the QPointer clears itself.
frmZLSched* SchedForm() { return g_form.data(); }

// Builds the real clocks. The elapsed timer is held by a shared_ptr inside the lambda, so copies
// of the SchedClock count from the same start and keep the timer alive.
SchedClock SchedClock::System()
{
    SchedClock c;
    c.LocalNow = [] { return QDateTime::currentDateTime(); };
    c.CorrectedNow = [] { return mdlDatabase::NowCorrected(); };
    auto timer = std::make_shared<QElapsedTimer>();
    timer->start();
    c.ElapsedMs = [timer] { return timer->elapsed(); };
    return c;
}

// Wires the timers and the service to their slots. Only the clock stamp timer starts here; the
// tick waits for StartTick().
frmZLSched::frmZLSched(QObject* parent, SchedClock clock)
    : ZlMainForm(QStringLiteral("frmZLSched"), parent), Clock(std::move(clock))
{
    g_form = this;
    NTService1.ServiceName = QStringLiteral("ZLSched");
    NTService1.DisplayName = QStringLiteral("Zephlink Scheduler");
    tmrZlTime.setInterval(3000);
    repeat_timer.setInterval(1000);
    connect(&tmrZlTime, &QTimer::timeout, this, &frmZLSched::tmrZlTime_Timer);
    connect(&repeat_timer, &QTimer::timeout, this, &frmZLSched::repeat_timer_Timer);
    connect(&NTService1, &ServiceHost::stopRequested, this, &frmZLSched::NTService1_Stop);
    // The heartbeat runs from the load on; it writes nothing until the tick
    // allows it.
    tmrZlTime.start();
    errorsub.classes = FormErrorHandler::SchedulerClasses();
    errorsub.other = FormErrorHandler::OtherClass();
    errorsub.marksProgramHalting = true;
    // Unloading goes through Close(true), which ends the process, so this call never returns to
    // the handler.
    errorsub.unloadForm = [this] { Close(true); };
}

frmZLSched::~frmZLSched() = default;

// Prepares the state the first tick compares against. Taking the present hour and minute keeps the
// minute and hour work from running at once: loaded at 14:59, the hourly pass first becomes due at
// 15:00. FirstPass makes the first housekeeping run the start-up maintenance.
void frmZLSched::Form_Load()
{
    ctx().ErrorCount = 0;
    ctx().ErrorStage = 0;
    Guarded("form_load", [&] {
        RecentTransactions.Clear();
        RecentTransactions.GrowSize = 20;
        const QDateTime now = Clock.CorrectedNow();
        LastHour = now.time().hour();
        LastMinute = now.time().minute();
        FirstPass = true;
    });
}

// The first tick comes 1000 ms after this call; from then on repeat_timer_Timer() restarts the
// timer itself.
void frmZLSched::StartTick()
{
    repeat_timer.setInterval(1000);
    repeat_timer.start();
}

void frmZLSched::NTService1_Stop() { Close(false); }

// ---- Hooks ------------------------------------------------------------------

bool frmZLSched::schedule_messages()
{
    if (!RoutingPass)
        return false;
    // The hourly release may have left no connection behind.
    if (!SchedDb)
        SchedDb = std::make_unique<DBObject>();
    // True means rows are still waiting, which makes the tick come back after 100 ms.
    return RoutingPass();
}

// A result other than 0 means messages are still pending, and the tick then repeats the assignment
// after about a second.
qint32 frmZLSched::schedule_dialers()
{
    if (!AssignmentPass)
        return 0;
    if (!SchedDb)
        SchedDb = std::make_unique<DBObject>();
    return AssignmentPass();
}

void frmZLSched::IncTransLife()
{
    if (TransLifePass)
        TransLifePass();
}

void frmZLSched::GUILogIt(const QString& level, const QString& destinations, const QString& event,
                          const QString& text)
{
    zlsched::GUILogIt(GuiEnabled, level, destinations, event, text, &udp_control);
}

void frmZLSched::GetProcesses() { ::GetProcesses(Running); }

// Works from the tick's copies of the settings, so copySettings() must have run first.
// ZipLogArchive is not among those; StartupMaintenance() sets it just before trimming.
void frmZLSched::trim_log(const QString& LogName)
{
    zlsched::TrimLogSettings s;
    s.ArchiveLogs = ArchiveLogs;
    s.log_length = log_length;
    s.ZipLogArchive = ZipLogArchive;
    s.Today = Clock.LocalNow().date();
    zlsched::trim_log(LogName, s);
}

// ---- The tick -------------------------------------------------------------------

void frmZLSched::execute(const QString& sql, const QVariantList& params)
{
    if (!SchedDb)
        SchedDb = std::make_unique<DBObject>();
    SchedDb->Execute(sql, -1, params);
}

// Releases the old record set before querying again. SchedDb must already be open, as it is not
// created here the way execute() does. A column that copySettings() reads has to be in this list
// too.
void frmZLSched::openSettings(std::unique_ptr<RecordSet>& settingsRs)
{
    FreeRs(settingsRs);
    settingsRs = SchedDb->OpenRecordset(QStringLiteral(
        "SELECT \"archivelogs\", \"log_length\", \"retry_interval\", \"roverid_enabled\", \"postmaster\", "
        "\"domain\", \"rizedavi_path\", \"dialer_threshold\", \"sched_poll\", \"log_to_disk\", \"log_level\", "
        "\"gui_enabled\", \"purge_after\" FROM \"settings\""));
}

// Besides the tick's run and pause flags, this selects the state columns that
// interfacesStillRunning() tests during maintenance.
void frmZLSched::openControl(std::unique_ptr<RecordSet>& controlRs)
{
    FreeRs(controlRs);
    controlRs = SchedDb->OpenRecordset(
        QStringLiteral("SELECT \"sched_pause\", \"sched_run\", \"rizedavi_state\", \"roverid_state\", "
                       "\"zovera_state\", \"vedezo_state\", \"dazazuzaz_state\" FROM \"control\""));
}

// Copies the row into members because the record set is released at the end of the tick, while
// routing, trimming and logging need the values later. purge_after stays a VbValue and is
// converted where it is used.
void frmZLSched::copySettings(const RecordSet& s)
{
    ProcessContext& c = ctx();
    sched_poll = number(s, "sched_poll");
    c.log_to_disk = flag(s, "log_to_disk");
    c.log_level = number(s, "log_level");
    GuiEnabled = flag(s, "gui_enabled");
    ArchiveLogs = flag(s, "ArchiveLogs");
    log_length = number(s, "log_length");
    retry_interval = number(s, "retry_interval");
    roverid_enabled = flag(s, "roverid_enabled");
    Postmaster = text(s, "Postmaster");
    Domain = text(s, "Domain");
    rizedavi_path = text(s, "rizedavi_path");
    dialer_threshold = number(s, "dialer_threshold");
    purge_after = s.Fields(QStringLiteral("purge_after"));
}

// Acts only on a change of the switch since the last housekeeping. GuiEnabledLast starts false, so
// a start with the switch on reports "Module Started" and a start with it off reports nothing.
void frmZLSched::reportGuiSwitch()
{
    if (GuiEnabled == GuiEnabledLast)
        return;
    if (GuiEnabled) {
        GUILogIt(QStringLiteral("general"), QStringLiteral("monitor/disk"), QStringLiteral("general"),
                 QStringLiteral("Module Started"));
        GUILogIt(QStringLiteral("general"), QStringLiteral("monitor"), QStringLiteral("running"), QString());
    } else {
        // Its last lines still go out under ZLGUI, then no more.
        GuiEnabled = true;
        GUILogIt(QStringLiteral("general"), QStringLiteral("monitor/disk"), QStringLiteral("general"),
                 QStringLiteral("Module Stopped"));
        GUILogIt(QStringLiteral("general"), QStringLiteral("monitor"), QStringLiteral("stopped"), QString());
        GuiEnabled = false;
    }
    GuiEnabledLast = GuiEnabled;
}

// FirstPass wins over "disabled", so a start always runs maintenance. Later, with LastCleanupDate
// on the 4th and today the 5th, an empty Cleanup gives true and "disabled" gives false; "now"
// gives true on either day.
bool frmZLSched::MaintenanceDue(bool FirstPass, const QString& Cleanup, const QDate& today,
                                const QDate& LastCleanupDate)
{
    const QString value = Cleanup.trimmed().toLower();
    return FirstPass || value == QLatin1String("now") ||
           (value != QLatin1String("disabled") && today != LastCleanupDate);
}

// Holds the tick inside this loop, so neither routing nor assignment runs meanwhile. sched_state
// goes FALSE before the wait and TRUE after it, which shows others when the scheduler really
// stands still.
void frmZLSched::pauseRequest(std::unique_ptr<RecordSet>& controlRs)
{
    log("general", "monitor/disk", "general", QStringLiteral("Module paused"));
    GUILogIt(QStringLiteral("general"), QStringLiteral("monitor/disk"), QStringLiteral("general"),
             QStringLiteral("Module paused"));
    Guarded(P, [&] { execute(QStringLiteral("UPDATE \"control\" SET \"sched_state\" = FALSE")); });
    // No time limit: the scheduler holds until whoever asked lets it go.
    bool paused = true;
    while (paused) {
        mdlZLCommon::Pause(0.5);
        // The query is run anew on each round to see the flag change. If it throws, paused keeps
        // its value and the wait goes on.
        Guarded(P, [&] {
            openControl(controlRs);
            paused = flag(*controlRs, "sched_pause");
        });
    }
    Guarded(P, [&] { execute(QStringLiteral("UPDATE \"control\" SET \"sched_state\" = TRUE")); });
    log("general", "monitor/disk", "general", QStringLiteral("Module Resumed"));
    GUILogIt(QStringLiteral("general"), QStringLiteral("monitor/disk"), QStringLiteral("general"),
             QStringLiteral("Module Resumed"));
}

// Deletes sent messages and leftover files older than one minute. Each step stands in its own
// skip(), so a failing delete or folder does not hold up the rest.
void frmZLSched::hourlyPurge()
{
    // One cutoff serves rows and files alike. At 14:00:30 it is 13:59:30, and an entry of exactly
    // that time stays, since the comparisons are strict.
    const QDateTime cutoff = Clock.CorrectedNow().addSecs(-60);
    skip([&] {
        SchedDb->Execute(
            QStringLiteral("DELETE FROM \"messages\" WHERE (\"sent\" = TRUE) AND (\"date_time_requested\" < ?)"), -1,
            {mdlDatabase::BindValue(VbValue(cutoff))});
    });
    // Without this test an empty path would leave "process/" and the others as folders relative to
    // the working directory.
    const QString drop = rizedavi_path.isEmpty() ? QString() : mdlZLCommon::AddBackslash(rizedavi_path);
    if (!drop.isEmpty())
        for (const char* sub : {"process/", "good/", "bad/"}) {
            skip([&] {
                // Removed inside the folder as opened: a folder swapped for a
                // link must not have the purge remove every file a minute old
                // where the link points.
                const OwnFolder folder(drop + QLatin1String(sub), OwnFolder::Rule::Owned);
                if (!folder.IsOpen())
                    return;
                for (const QString& name : folder.FileNames()) {
                    struct stat st {};
                    // The file time is brought to milliseconds: 1700000000 s and 250000000 ns give
                    // 1700000000250. A file that LookAt() does not accept is left in place.
                    if (folder.LookAt(name, st) &&
                        QDateTime::fromMSecsSinceEpoch(qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000) <
                            cutoff)
                        folder.Remove(name);
                    yield();
                }
            });
        }
    skip([&] { zlsched::PurgeBadMessageFiles(cutoff, yield); });
}

// Purges if asked, then drops the record sets before the connection they came from. After it
// returns, SchedDb is empty until the next tick or a pass opens it, so nothing following in the
// tick may use it unchecked.
void frmZLSched::hourlyPass(std::unique_ptr<RecordSet>& settingsRs, std::unique_ptr<RecordSet>& controlRs)
{
    // toCLng() gives an optional, and an empty one does not equal -1, so a value that cannot be
    // converted means no hourly purge.
    if (purge_after.toCLng() == std::optional<qint32>(-1))
        hourlyPurge();
    // The connection is let go once an hour; the stamp waits for the next
    // housekeeping pass, which opens a new one.
    ClockStampEnabled = false;
    mdlZLCommon::Pause(1);
    Guarded(P, [&] {
        FreeRs(settingsRs);
        FreeRs(controlRs);
        FreeDb();
    });
    log("detail", "monitor/disk", "general", QStringLiteral("Log ping..."));
    GUILogIt(QStringLiteral("detail"), QStringLiteral("monitor/disk"), QStringLiteral("general"),
             QStringLiteral("Log ping..."));
    mdlZLCommon::Pause(3);
    // Both passes now wait a full poll: at a reading of 100000 with sched_poll 5 they are next due
    // at 105000.
    RoutingClock = Clock.ElapsedMs();
    AssignmentClock = RoutingClock;
}

void frmZLSched::repeat_timer_Timer()
{
    ctx().ErrorCount = 0;
    ctx().ErrorStage = 0;
    // The yield() calls below run the event loop, where a live timer could enter this slot again
    // in mid-tick.
    repeat_timer.stop();
    std::unique_ptr<RecordSet> settingsRs, controlRs;
    Guarded(P, [&] {
        if (!SchedDb)
            SchedDb = std::make_unique<DBObject>();
    });

    if (Clock.ElapsedMs() - HousekeepingClock > 3000) {
        HousekeepingClock = Clock.ElapsedMs();
        // The monitor targets re-read, then "running" under both names.
        Guarded(P, [&] { ZlHeartbeat(); });
        GUILogIt(QStringLiteral("general"), QStringLiteral("monitor"), QStringLiteral("running"), QString());
        Guarded(P, [&] {
            openSettings(settingsRs);
            openControl(controlRs);
        });
        yield();
        Guarded(P, [&] { copySettings(*settingsRs); });

        // Stop test: no maintenance, no line of the tick's own.
        const bool run = Guarded(P, [&] { return flag(*controlRs, "sched_run"); });
        if (!run)
            StopProgram();

        reportGuiSwitch();

        const QString cleanup = Guarded(P, [&] {
            return mdlZLRegistry::QueryValueLM(mdlZLRegistry::ProductKey, QStringLiteral("Cleanup")).trimmed().toLower();
        });
        if (MaintenanceDue(FirstPass, cleanup, Clock.LocalNow().date(), LastCleanupDate)) {
            // StartupMaintenance() replaces SchedDb and processes events on the way, so the stamp
            // timer must not write through the connection meanwhile. It is allowed again after the
            // pause test.
            ClockStampEnabled = false;
            if (FirstPass)
                StartupMaintenance(settingsRs, controlRs);
            else
                DailyShutdown(cleanup);
        }

        // Read after the maintenance, which opens controlRs anew, so the flag is as the
        // maintenance left it.
        const bool pauseAsked = Guarded(P, [&] { return flag(*controlRs, "sched_pause"); });
        if (pauseAsked)
            pauseRequest(controlRs);

        ClockStampEnabled = true;

        const QDateTime now = Clock.CorrectedNow();
        // Tests for a different minute, not a count of minutes: after a pause from 10:05 to 10:09
        // IncTransLife() runs once, not four times.
        if (now.time().minute() != LastMinute) {
            LastMinute = now.time().minute();
            IncTransLife();
        }
        if (now.time().hour() != LastHour) {
            LastHour = now.time().hour();
            hourlyPass(settingsRs, controlRs);
        }
    }

    bool rowsWaiting = false;
    bool messagesPending = false;
    // Widened before multiplying, as 3000000 s would give 3000000000 ms, too much for 32 bits.
    const qint64 poll = qint64(sched_poll) * 1000;
    qint64 reading = Clock.ElapsedMs();
    // The clock is set before the pass, so polls count from start to start: with a poll of 5000
    // ms, a pass begun at 20000 that takes 2000 is due again at 25000.
    if (reading - RoutingClock >= poll) {
        RoutingClock = reading;
        rowsWaiting = schedule_messages();
    }
    // Read again because the routing pass may have taken some time.
    reading = Clock.ElapsedMs();
    if (reading - AssignmentClock >= poll) {
        AssignmentClock = reading;
        messagesPending = schedule_dialers() != 0;
    }

    // The last of these wins: rows waiting give 100 ms.
    if (repeat_timer.interval() < 1000)
        repeat_timer.setInterval(1000);
    if (messagesPending) {
        repeat_timer.setInterval(1000);
        // Set back so that the pass is due in 1000 ms whatever the poll: at 50000 with a poll of
        // 10000 the clock becomes 41000, and at 51000 the difference reaches 10000.
        AssignmentClock = Clock.ElapsedMs() - poll + 1000;
    }
    if (rowsWaiting) {
        repeat_timer.setInterval(100);
        // kLongAgo makes the next tick route at once. It is a quarter of the lowest qint64, so
        // subtracting it from a reading does not overflow.
        RoutingClock = kLongAgo;
    }
    // A failed release must not keep the timer below from starting again.
    skip([&] {
        FreeRs(settingsRs);
        FreeRs(controlRs);
    });
    // The timer was stopped at the top, so a way out of this slot that misses this line would end
    // the ticking. The interval chosen above takes effect here.
    repeat_timer.start();
}

// Does nothing while the stamp is disallowed or the hourly pass has released the connection. The
// timer is stopped during the stamp, so the next one comes 3 s after this one has finished.
void frmZLSched::tmrZlTime_Timer()
{
    ctx().ErrorCount = 0;
    ctx().ErrorStage = 0;
    if (!ClockStampEnabled || !SchedDb)
        return;
    tmrZlTime.stop();
    zlsched::ClockHeartbeat(ClockStampEnabled, *SchedDb);
    tmrZlTime.start();
}

// ---- Ending ---------------------------------------------------------------------

void frmZLSched::StopProgram()
{
    // The Stop event ends the process during the pause.
    StopProgramNow();
}

// Order matters: timers off first, so no new tick starts during the yields; then sched_state,
// while the connection still exists; then the closing lines, the release and the log flush.
void frmZLSched::Close(bool fromUnload)
{
    ProcessContext& c = ctx();
    if (fromUnload) {
        repeat_timer.stop();
        tmrZlTime.stop();
    } else {
        tmrZlTime.stop();
        repeat_timer.stop();
    }
    skip([] { mdlZLCommon::Pause(0.1); });
    // A halted program leaves sched_state as it last wrote it; without a
    // connection (the tick never ran) there is nothing to write through.
    if (!c.ProgramHalting && SchedDb)
        skip([&] { SchedDb->Execute(QStringLiteral("UPDATE \"control\" SET \"sched_state\" = FALSE")); });
    yield();
    GUILogIt(QStringLiteral("general"), QStringLiteral("monitor/disk"), QStringLiteral("general"),
             QStringLiteral("Module Stopped"));
    yield();
    GUILogIt(QStringLiteral("general"), QStringLiteral("monitor"), QStringLiteral("stopped"), QString());
    yield();
    log("general", "monitor/disk", "general", QStringLiteral("Module Stopped"));
    yield();
    log("general", "monitor", "stopped", QString());
    yield();
    if (fromUnload)
        skip([&] { RecentTransactions.Clear(); });
    // With DatabaseHalted set, FreeDb() is left out and the connection goes with the process.
    if (!c.DatabaseHalted)
        skip([&] { FreeDb(); });
    // A stop may arrive while a direct write or the trimming holds the disk
    // log; the process ends here, so the closing lines go out regardless.
    mdlZLErrorLogging::FlushLogQueuesAtExit();
    ZlTerminateProcess(0);
}

// Runs the module start. A ZlError from it is logged and ends the process with code 1, where
// Close() ends with 0, so a failed start can be told from a normal stop.
void frmZLSched::NTService1_Start()
{
    try {
        // First, so that the entry's wait sees it even when the module start
        // ends the process.
        mdlZLSched::ServiceStarted = true;
        mdlZLSched::main2();
    } catch (const ZlError& e) {
        mdlZLErrorLogging::WriteLogLine(QStringLiteral("Startup error in Service Start:") + QString::number(e.number) +
                                        QLatin1Char(' ') + e.description);
        yield();
        ZlTerminateProcess(1);
    }
}
