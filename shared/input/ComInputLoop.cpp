#include "shared/input/ComInputLoop.h"
#include "shared/files/OwnFolder.h"

#include "shared/db/DBObject.h"
#include "shared/db/mdlDatabase.h"
#include "shared/files/mdlZLCommonFiles.h"
#include "shared/forms/ZlMainForm.h"
#include "shared/log/ErrorGuard.h"
#include "shared/log/mdlZLErrorLogging.h"
#include "shared/process/ProcessContext.h"
#include "shared/process/mdlZLCommonProcess.h"
#include "shared/registry/mdlZLRegistry.h"

#include <QCoreApplication>
#include <QRandomGenerator>

namespace {

const char* const P = "repeat_timer";

void log(const char* level, const char* dest, const char* event, const QString& text)
{
    mdlZLErrorLogging::LogEvent(QLatin1String(level), QLatin1String(dest), QLatin1String(event), text);
}

}  // namespace

ComInputLoop::ComInputLoop(ZlMainForm& form, QTimer& repeat_timer, const QString& prefix, const QString& ignoreRestart,
                           std::function<QDateTime()> clock)
    : control(form, repeat_timer, prefix, std::move(clock)), form_(form), timer_(repeat_timer),
      ignoreRestart_(ignoreRestart)
{
    control.connection = &ZlMainForm::RepeatDb;
    control.hooks.beforeStampWait = [this] { control.WriteState(false); };
    timer_.setSingleShot(true);
    timer_.setInterval(1000);
}

void ComInputLoop::Load()
{
    control.first_pass = true;
    control.sync_pending = true;
    PingHour = control.CorrectedNow().time().hour();
}

void ComInputLoop::Start()
{
    timer_.setInterval(1000);
    timer_.start();
}

bool ComInputLoop::ignoreRestart() const
{
    return mdlZLRegistry::GetSetting(ignoreRestart_).toCBool().value_or(false);
}

void ComInputLoop::ignoreRestartWait(InputTick::ControlRow& row)
{
    log("general", "monitor/disk", "general", QStringLiteral("Module paused"));
    // The pass gives its connection back while the flag is up, so that the
    // program holds none while the maintenance works on the database.
    hooks.setPauseFlag(true);
    Guarded(P, [&] { form_.FreeRepeatDb(); });
    // A stop met meanwhile ends the waits: the pass below this tick can
    // only finish its records and acknowledge once the tick has returned.
    // The maintenance's end is a flag by its presence: only a file the rule
    // takes ends the wait; another at its name is passed over, its line once.
    const QString flag = ctx().DB_Dir + QStringLiteral("connect.flg");
    QString refusal;
    QString logged;
    for (int i = 0; i < 120 && !OwnFolder::FlagSet(flag, OwnFolder::Rule::Owned, &refusal) && !hooks.stopRequested();
         ++i) {
        if (!refusal.isEmpty() && refusal != logged)
            log("general", "monitor/disk", "general", logged = refusal);
        mdlZLCommon::Pause(0.5);
    }
    Guarded(P, [&] { row = control.ReadControl(); });
    QCoreApplication::processEvents();
    for (int i = 0; i < 120 && row.pause.value_or(false) && !hooks.stopRequested(); ++i) {
        mdlZLCommon::Pause(0.5);
        Guarded(P, [&] { row = control.ReadControl(); });
    }
    hooks.setPauseFlag(false);
}

void ComInputLoop::pauseHandling(InputTick::ControlRow& row)
{
    if (!control.first_pass) {
        log("general", "monitor/disk", "general", QStringLiteral("Running cleanup routine"));
        if (!Guarded(P, [&] { return ignoreRestart(); })) {
            // The supervisor starts the program again; its first tick waits
            // the pause out.
            hooks.requestStop();
            return;
        }
        ignoreRestartWait(row);
        if (hooks.stopRequested())
            return;
    }
    control.pauseHandshake(row, hooks.stopRequested);
}

void ComInputLoop::hourlyRelease()
{
    const qint32 hour = control.CorrectedNow().time().hour();
    if (hour == PingHour)
        return;
    PingHour = hour;
    Guarded(P, [&] { form_.FreeRepeatDb(); });
    log("detail", "monitor/disk", "general", QStringLiteral("Log ping..."));
    mdlZLCommon::Pause(3);
}

void ComInputLoop::Close(QTimer& tmrProcess, const std::function<void()>& closePort,
                         const std::function<void()>& forgetPassConnection)
{
    ProcessContext& c = ctx();
    SkipFailure([&] {
        timer_.stop();
        tmrProcess.stop();
        form_.tmrStop.stop();
    });
    SkipFailure([&] { closePort(); });
    if (!c.ProgramHalting)
        SkipFailure([&] { control.WriteState(false); });
    QCoreApplication::processEvents();
    log("general", "monitor/disk", "general", QStringLiteral("Module Stopped"));
    QCoreApplication::processEvents();
    log("general", "monitor", "stopped", QString());
    QCoreApplication::processEvents();
    if (!c.DatabaseHalted) {
        SkipFailure([&] {
            forgetPassConnection();
            form_.FreeDb();
        });
        SkipFailure([&] { form_.FreeRepeatDb(); });
    }
    mdlZLErrorLogging::FlushLogQueuesAtExit();
    ZlTerminateProcess(0);
}

void ComInputLoop::repeat_timer_Timer()
{
    ProcessContext& c = ctx();
    c.ErrorCount = 0;
    c.ErrorStage = 0;
    timer_.stop();
    Ticking = true;
    // A short, fresh lock wait every tick, different in each process.
    const int delay = int(QRandomGenerator::global()->bounded(50, 100));
    mdlDatabase::SetEngineOptions(delay, 2000 / delay);
    c.EngineLockRetry = 2000 / delay;
    Guarded(P, [&] { control.EnsureDb(); });

    if (!hooks.stopRequested()) {
        Guarded(P, [&] { mdlZLRegistry::LoadMonitorSettings(); });
        log("general", "monitor", "running", QString());
        InputTick::ControlRow row;
        Guarded(P, [&] {
            row = control.ReadControl();
            QCoreApplication::processEvents();
            hooks.readSettings();
        });
        if (row.pause.value_or(false))
            pauseHandling(row);
        if (!hooks.stopRequested()) {
            if (!row.sched_state && !control.first_pass && !control.sync_pending) {
                control.sync_pending = true;
                log("detail", "monitor/disk", "general",
                    QStringLiteral("Unable to synchronize time with database. Using local time."));
            }
            control.clockSynchronisation(row);
            if (row.run == true && control.first_pass)
                hooks.startPass();
            else if (row.run == false)
                hooks.requestStop();
            control.first_pass = false;
            hourlyRelease();
        }
    }
    if (timer_.interval() < 3000)
        timer_.setInterval(3000);
    Ticking = false;
    timer_.start();
}
