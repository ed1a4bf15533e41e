/*
 * Drives an input program from one repeating timer: each tick counts up, and on every third count
 * or when a poll is due it reads the control row, obeys its run and pause flags, aligns the clock
 * and, if due, runs the program's pass. The program's own work comes in through hooks. The tick
 * count, the first-pass and sync flags and the last stamp carry state between ticks, so Load must
 * run before the first Tick. A stop that arrives during a pass may be put off until that pass has
 * returned.
 */
#include "shared/input/InputTick.h"

#include "shared/db/DBObject.h"
#include "shared/db/RecordSet.h"
#include "shared/db/mdlDatabase.h"
#include "shared/forms/ZlMainForm.h"
#include "shared/log/ErrorGuard.h"
#include "shared/log/mdlZLErrorLogging.h"
#include "shared/process/DataWait.h"
#include "shared/process/ProcessContext.h"
#include "shared/process/mdlZLCommonProcess.h"
#include "shared/registry/mdlZLRegistry.h"

#include <QCoreApplication>
#include <QRandomGenerator>
#include <QTimer>

namespace {

const char* const P = "repeat_timer";

void log(const char* level, const char* dest, const char* event, const QString& text)
{
    mdlZLErrorLogging::LogEvent(QLatin1String(level), QLatin1String(dest), QLatin1String(event), text);
}

// Keeps null apart from false, since the run flag needs three states; a value that is there but
// does not convert counts as false.
std::optional<bool> optionalFlag(const RecordSet& rs, const QString& name)
{
    const VbValue v = rs.Fields(name);
    if (v.isNull())
        return std::nullopt;
    return v.toCBool().value_or(false);
}

}  // namespace

// Form and timer are held by reference and must outlive this object. The connection is a pointer
// to a member of the form, so the form owns the database object.
InputTick::InputTick(ZlMainForm& form, QTimer& timer, const QString& prefix, std::function<QDateTime()> clock)
    : connection(&ZlMainForm::MainDb), form_(form), timer_(timer), prefix_(prefix), clock_(std::move(clock))
{
    if (!clock_)
        clock_ = [] { return mdlDatabase::NowCorrected(); };
}

// Tick counts up before it tests, so a firstTickCount of 0 becomes 1 and meets poll_ticks at once.
// Taking the present hour keeps the hourly step from running on the first tick.
void InputTick::Load(qint64 firstTickCount)
{
    first_pass = true;
    sync_pending = true;
    tick_count = firstTickCount;
    poll_ticks = 1;
    last_hour = clock_().time().hour();
}

void InputTick::EnsureDb()
{
    std::unique_ptr<DBObject>& db = form_.*connection;
    if (!db)
        db = std::make_unique<DBObject>();
    // Runs on every call, not just after a new connection was made, so the hook must bear being
    // repeated.
    if (hooks.connected)
        hooks.connected();
}

InputTick::ControlRow InputTick::ReadControl()
{
    EnsureDb();
    const QString pause = prefix_ + QStringLiteral("pause");
    const QString run = prefix_ + QStringLiteral("run");
    auto rs = (form_.*connection)->OpenRecordset(QStringLiteral("SELECT \"%1\", \"%2\", \"sched_state\", \"zephlink_time\" FROM \"control\"")
                                              .arg(pause, run));
    ControlRow c;
    if (!rs->Eof()) {
        c.pause = optionalFlag(*rs, pause);
        c.run = optionalFlag(*rs, run);
        c.sched_state = optionalFlag(*rs, QStringLiteral("sched_state")).value_or(false);
        c.zephlink_time = rs->Fields(QStringLiteral("zephlink_time")).toCDate().value_or(QDateTime());
    }
    mdlDatabase::CloseRecordset((form_.*connection).get(), rs);
    return c;
}

// The prefix becomes part of a column name, which cannot be bound as a value.
void InputTick::WriteState(bool value)
{
    EnsureDb();
    (form_.*connection)->Execute(QStringLiteral("UPDATE \"control\" SET \"%1state\" = ").arg(prefix_) +
                          (value ? QStringLiteral("TRUE") : QStringLiteral("FALSE")));
}

void InputTick::stop()
{
    // Called without a test for being set, unlike the other hooks, so every program must supply
    // it.
    hooks.stop();
    // The hook ends the process; a test's hook may throw instead.
    ZlTerminateProcess(0);
}

// Reports the module as not running, then rereads the row about once a second, at most 300 times,
// and resumes even if pause is still set. When stopping turns true it returns with the state left
// false. The caller's control holds the last row read, so its later tests see current flags.
void InputTick::pauseHandshake(ControlRow& control, const std::function<bool()>& stopping)
{
    const auto stopped = [&] { return stopping && stopping(); };
    Guarded(P, [&] { WriteState(false); });
    int waits = 0;
    while (control.pause.value_or(false) && waits < 300 && !stopped()) {
        mdlZLCommon::Pause(1);
        ++waits;
        Guarded(P, [&] { control = ReadControl(); });
    }
    if (stopped())
        return;
    Guarded(P, [&] { WriteState(true); });
    sync_pending = true;
    log("general", "monitor/disk", "general", QStringLiteral("Module resumed"));
}

// Tries only while the scheduler is on, a sync is pending and the stamp differs from the last one
// tried. The offset is kept in days.
void InputTick::clockSynchronisation(ControlRow& control)
{
    ProcessContext& c = ctx();
    const QString synced = QStringLiteral("Time synchronized with database");
    const QString unable = QStringLiteral("Unable to synchronize time with database. Using local time.");
    if (!(control.sched_state && control.zephlink_time != last_stamp && sync_pending))
        return;
    if (!c.SyncTimeWithServer) {
        sync_pending = false;
    } else if (c.SqlServerMode) {
        // The server's clock was taken at the start.
        sync_pending = false;
        log("detail", "monitor/disk", "general", synced);
    } else if (Guarded(P, [] {
                   return mdlZLRegistry::GetSetting(QStringLiteral("sched_reg_run")).toCBool().value_or(false);
               })) {
        // The scheduler writes its stamp from this machine's own clock.
        c.ServerTimeOffset = 0;
        sync_pending = false;
        log("detail", "monitor/disk", "general", synced);
    } else {
        // A stamp may be old when first read; only seeing it change shows that it is fresh, to
        // within about one half-second wait. Ten waits give it some five seconds.
        last_stamp = control.zephlink_time;
        if (hooks.beforeStampWait)
            Guarded(P, [&] { hooks.beforeStampWait(); });
        int waits = 0;
        while (control.zephlink_time == last_stamp && waits < 10) {
            mdlZLCommon::Pause(0.5);
            ++waits;
            Guarded(P, [&] { control = ReadControl(); });
        }
        if (control.zephlink_time != last_stamp && control.zephlink_time.isValid()) {
            // Positive when the stamp is ahead of this machine: 90 seconds ahead gives 90 / 86400,
            // about 0.00104 days.
            c.ServerTimeOffset = double(QDateTime::currentDateTime().secsTo(control.zephlink_time)) / 86400.0;
            sync_pending = false;
            log("detail", "monitor/disk", "general", synced);
        } else {
            // The sync stays pending, but as last_stamp holds the stamp just tried, no further
            // wait begins until another stamp appears.
            c.ServerTimeOffset = 0;
            log("detail", "monitor/disk", "general", unable);
        }
    }
}

bool InputTick::databaseTick()
{
    Guarded(P, [&] {
        mdlZLRegistry::LoadMonitorSettings();
        if (hooks.registryStep)
            hooks.registryStep();
    });
    log("general", "monitor", "running", QString());
    ControlRow control;
    Guarded(P, [&] {
        if (hooks.readSettings)
            hooks.readSettings();
        control = ReadControl();
    });
    QCoreApplication::processEvents();
    if (control.run == false)
        stop();
    if (hooks.takeSettings)
        Guarded(P, [&] { hooks.takeSettings(); });
    // A pause is waited out only on the first pass; one found later ends the program.
    if (control.pause.value_or(false)) {
        if (first_pass) {
            pauseHandshake(control);
        } else {
            log("general", "monitor/disk", "general", QStringLiteral("Running cleanup routine"));
            stop();
        }
    }
    // Testing sync_pending logs the loss of the scheduler once, not on each tick, and arms a new
    // sync for its return.
    if (!control.sched_state && !first_pass && !sync_pending) {
        sync_pending = true;
        log("detail", "monitor/disk", "general",
            QStringLiteral("Unable to synchronize time with database. Using local time."));
    }
    if (first_pass) {
        if (hooks.firstPassWork)
            hooks.firstPassWork();
        // Cleared only after the hook has returned, so first-pass work that throws is tried again
        // on the next database tick.
        first_pass = false;
    }
    clockSynchronisation(control);
    // Asked again because the pause and the clock wait may both have reread the row.
    if (control.run == false)
        stop();
    bool found = false;
    // With poll_ticks at 5, count 3 only reads the control row; count 5 runs the pass and starts
    // again from 0.
    if (tick_count >= poll_ticks) {
        // A null run flag lets no pass run, and stops nothing either.
        if (control.run == true && hooks.pass) {
            PassRunning = true;
            try {
                found = hooks.pass();
            } catch (...) {
                // Left set, the flag would make StopEvent put off a stop for a pass that is no
                // longer running.
                PassRunning = false;
                throw;
            }
            PassRunning = false;
        }
        tick_count = 0;
    }
    if (StopRequested && closeAfterPass_)
        closeAfterPass_();
    return found;
}

// Closes at once or leaves the close for databaseTick to call after the pass; a pass that reads
// StopRequested can end early.
void InputTick::StopEvent(const std::function<void()>& close)
{
    if (ZlMainForm::StopClosesNow(!PassRunning)) {
        close();
        return;
    }
    // Ending here would end the process between a file's rows and its
    // removal, and the next start would queue the file again.
    StopRequested = true;
    closeAfterPass_ = close;
    DataWait::Wake();
}

// Compares clock hours, not time elapsed: loaded at 10:59, it first runs at 11:00. The hour is
// stored first, so a failing step is not repeated within it.
void InputTick::hourlyStep()
{
    const qint32 hour = clock_().time().hour();
    if (hour == last_hour)
        return;
    last_hour = hour;
    if (hooks.beforeHourlyRelease)
        hooks.beforeHourlyRelease();
    Guarded(P, [&] {
        if (hooks.releasing)
            hooks.releasing();
        form_.FreeDb();
    });
    log("detail", "monitor/disk", "general", QStringLiteral("Log ping..."));
    mdlZLCommon::Pause(3);
}

void InputTick::Tick()
{
    ProcessContext& c = ctx();
    c.ErrorCount = 0;
    c.ErrorStage = 0;
    // Stopped for the whole tick, because events are processed inside it and a second tick must
    // not start within the first.
    timer_.stop();
    ++tick_count;

    // A short, fresh lock wait every tick, different in each process.
    const int delay = int(QRandomGenerator::global()->bounded(50, 100));
    // Wait times retries stays just under 2000: a delay of 50 gives 40 retries, 99 gives 20.
    mdlDatabase::SetEngineOptions(delay, 2000 / delay);
    c.EngineLockRetry = 2000 / delay;
    Guarded(P, [&] { EnsureDb(); });

    bool found = false;
    if (tick_count % 3 == 0 || tick_count >= poll_ticks)
        found = databaseTick();

    hourlyStep();

    if (found) {
        // More files may be waiting: the next pass half a second on.
        timer_.setInterval(500);
        // The next tick counts past poll_ticks, so its pass is due at once whatever the poll
        // length.
        tick_count = poll_ticks;
    } else if (timer_.interval() < 1000) {
        // Undoes the half-second interval; one of a second or more is left as it is.
        timer_.setInterval(1000);
    }
    if (hooks.endTick)
        SkipFailure([&] { hooks.endTick(); });
    timer_.start();
}

namespace {

// The end goes on whatever one of its steps throws.
template <class F>
void anyway(F&& f)
{
    try {
        f();
    } catch (...) {
    }
}

}  // namespace

// The timer stops first so that no tick starts while events are processed here. The state is
// written while the connection still exists, and releaseState runs before it is freed.
void InputTick::CloseWindow(QTimer& repeatTimer, const std::function<void()>& releaseState)
{
    ProcessContext& c = ctx();
    anyway([&] { repeatTimer.stop(); });
    if (!c.ProgramHalting && form_.*connection)
        anyway([&] { WriteState(false); });
    QCoreApplication::processEvents();
    log("general", "monitor/disk", "general", QStringLiteral("Module Stopped"));
    QCoreApplication::processEvents();
    log("general", "monitor", "stopped", QString());
    QCoreApplication::processEvents();
    if (!c.DatabaseHalted)
        anyway([&] {
            if (releaseState)
                releaseState();
            form_.FreeDb();
        });
    // Comes after the last log lines and just before the process ends, so that lines still queued
    // are written.
    mdlZLErrorLogging::FlushLogQueuesAtExit();
    ZlTerminateProcess(0);
}
