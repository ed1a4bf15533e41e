#include "inputs/ascii/frmRizEdavi.h"

#include "inputs/ascii/RizEdaviReaders.h"
#include "inputs/ascii/mdlZLGAscii.h"
#include "shared/db/DBObject.h"
#include "shared/log/ErrorGuard.h"
#include "shared/process/ProcessContext.h"
#include "shared/db/RecordSet.h"
#include "shared/db/mdlDatabase.h"
#include "shared/files/mdlZLCommonFiles.h"
#include "shared/net/mdlZLCommonNet.h"
#include "shared/process/mdlZLCommonProcess.h"
#include "shared/log/mdlZLErrorLogging.h"
#include "shared/registry/mdlZLRegistry.h"

#include <QCoreApplication>
#include <QDir>
#include <QPointer>
#include <QRandomGenerator>

#include <unistd.h>

// Other names for this program's process-wide values, so a search finds them:
// module_name = ctx().ModuleName, main_form_index = MainFormIndex,
// error_count = ErrorCount, series_count = ErrorStage, db_failed =
// DatabaseHalted, halted = ProgramHalting, clock_offset = ServerTimeOffset.

namespace {

QPointer<frmRizEdavi> g_form;
const char* const P = "repeat_timer";

void log(const char* level, const char* dest, const char* event, const QString& text)
{
    mdlZLErrorLogging::LogEvent(QLatin1String(level), QLatin1String(dest), QLatin1String(event), text);
}
void yield() { QCoreApplication::processEvents(); }
using RecordFields::flag;
using RecordFields::number;
QString text(const RecordSet& rs, const char* name) { return mdlDatabase::NzText(rs.Fields(QLatin1String(name))); }
template <class F>
void skip(F&& f)
{
    try {
        f();
    } catch (...) {
    }
}

// The settings columns the tick reads: its own and every pattern column.
QString settingsQuery()
{
    QStringList cols = {QStringLiteral("roverid_enabled"), QStringLiteral("postmaster"), QStringLiteral("domain"),
                        QStringLiteral("purge_after"), QStringLiteral("log_to_disk"), QStringLiteral("log_level"),
                        QStringLiteral("retry_interval"), QStringLiteral("rizedavi_path"), QStringLiteral("rizedavi_poll"),
                        QStringLiteral("rizedavi_single_wildcard"), QStringLiteral("rizedavi_multiple_wildcard"),
                        QStringLiteral("rizedavi_ascii_delimiter"), QStringLiteral("rizedavi_eor"),
                        QStringLiteral("rizedavi_record_start_pattern"), QStringLiteral("rizedavi_record_start_offset"),
                        QStringLiteral("rizedavi_record_end_pattern"), QStringLiteral("rizedavi_record_end_offset")};
    for (const char* field : {"recipient", "from", "message"})
        for (const char* part : {"_static", "_name", "_start_pattern", "_start_offset", "_end_pattern", "_end_offset",
                                 "_lookup"})
            cols << QStringLiteral("rizedavi_") + QLatin1String(field) + QLatin1String(part);
    cols << QStringLiteral("rizedavi_reg_int");
    for (QString& c : cols)
        c = QLatin1Char('"') + c + QLatin1Char('"');
    return QStringLiteral("SELECT ") + cols.join(QStringLiteral(", ")) + QStringLiteral(" FROM \"settings\"");
}

}  // namespace

frmRizEdavi* RizEdaviForm() { return g_form.data(); }

void frmRizEdavi::ConfigureErrorHandler(FormErrorHandler& handler, std::function<void()> unload)
{
    // The scheduler's table serves the whole input family: five silent
    // database retries then a warning and a halt, ten file retries and four
    // warnings, every other number halts at once.
    handler.classes = FormErrorHandler::SchedulerClasses();
    handler.other = FormErrorHandler::OtherClass();
    handler.marksProgramHalting = true;
    handler.unloadForm = std::move(unload);
}

frmRizEdavi::frmRizEdavi(QObject* parent, std::function<QDateTime()> clock)
    : ZlMainForm(QStringLiteral("frmRizEdavi"), parent), CorrectedNow(std::move(clock))
{
    g_form = this;
    if (!CorrectedNow)
        CorrectedNow = [] { return mdlDatabase::NowCorrected(); };
    NTService1.ServiceName = QStringLiteral("ZLGAscii");
    NTService1.DisplayName = QStringLiteral("Zephlink RizEdavi");
    repeat_timer.setInterval(1000);
    connect(&repeat_timer, &QTimer::timeout, this, &frmRizEdavi::repeat_timer_Timer);
    connect(&NTService1, &ServiceHost::stopRequested, this, &frmRizEdavi::NTService1_Stop);
    ConfigureErrorHandler(errorsub, [this] { Close(); });
    // Failure notices: the readers' default, the scheduler's shared writer
    // on the window's connection (state.db).
}

frmRizEdavi::~frmRizEdavi() = default;

void frmRizEdavi::ensureDb()
{
    if (!MainDb)
        MainDb = std::make_unique<DBObject>();
    state.db = MainDb.get();
}

void frmRizEdavi::Form_Load()
{
    ctx().ErrorCount = 0;
    ctx().ErrorStage = 0;
    Guarded("form_load", [&] {
        state.wm_list.clear();
        main_hwnd = qint32(::getpid());
        state.temp_folder = mdlZLCommon::GetTempFolder();
        first_pass = true;
        last_hour = CorrectedNow().time().hour();
        sync_pending = true;
        state.rizedavi_poll = 1;
        tick_count = 100000;
        state.creator_name = QStringLiteral("RizEdavi");
        state.creator_machine = mdlZLCommon::GetComputerName().left(40);
        state.first_input_pass = true;
    });
}

void frmRizEdavi::HookCopyData()
{
    Guarded("form_load", [&] { mdlZLGAscii::HookCopyData(state); });
}

void frmRizEdavi::UnhookCopyData() { mdlZLGAscii::UnhookCopyData(state); }

void frmRizEdavi::StartTick()
{
    repeat_timer.setInterval(1000);
    repeat_timer.start();
}

void frmRizEdavi::NTService1_Stop() { Close(); }

void frmRizEdavi::NTService1_Start()
{
    try {
        mdlZLGAscii::ServiceStarted = true;
        mdlZLGAscii::main2();
    } catch (const ZlError& e) {
        mdlZLErrorLogging::WriteLogLine(QStringLiteral("Startup error in Service Start:") + QString::number(e.number) +
                                        QLatin1Char(' ') + e.description + QStringLiteral("... exiting"));
        yield();
        ZlTerminateProcess(1);
    }
}

// ---- The tick ---------------------------------------------------------------

frmRizEdavi::ControlRow frmRizEdavi::readControl()
{
    ensureDb();
    auto rs = MainDb->OpenRecordset(QStringLiteral(
        "SELECT \"rizedavi_pause\", \"rizedavi_run\", \"sched_state\", \"zephlink_time\" FROM \"control\""));
    ControlRow c;
    if (!rs->Eof()) {
        c.rizedavi_pause = flag(*rs, "rizedavi_pause");
        c.rizedavi_run = flag(*rs, "rizedavi_run");
        c.sched_state = flag(*rs, "sched_state");
        c.zephlink_time = rs->Fields(QStringLiteral("zephlink_time")).toCDate().value_or(QDateTime());
    }
    FreeRs(rs);
    return c;
}

void frmRizEdavi::readSettings(std::unique_ptr<RecordSet>& settingsRs)
{
    ensureDb();
    FreeRs(settingsRs);
    settingsRs = MainDb->OpenRecordset(settingsQuery());
}

void frmRizEdavi::writeState(bool value)
{
    ensureDb();
    MainDb->Execute(QStringLiteral("UPDATE \"control\" SET \"rizedavi_state\" = ") +
                    (value ? QStringLiteral("TRUE") : QStringLiteral("FALSE")));
}

void frmRizEdavi::pauseHandshake(ControlRow& control)
{
    Guarded(P, [&] { writeState(false); });
    int waits = 0;
    while (control.rizedavi_pause && waits < 300) {
        mdlZLCommon::Pause(1);
        ++waits;
        Guarded(P, [&] { control = readControl(); });
    }
    Guarded(P, [&] { writeState(true); });
    sync_pending = true;
    log("general", "monitor/disk", "general", QStringLiteral("Module resumed"));
}

void frmRizEdavi::clockSynchronisation(ControlRow& control)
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
        last_stamp = control.zephlink_time;
        int waits = 0;
        while (control.zephlink_time == last_stamp && waits < 10) {
            mdlZLCommon::Pause(0.5);
            ++waits;
            Guarded(P, [&] { control = readControl(); });
        }
        if (control.zephlink_time != last_stamp && control.zephlink_time.isValid()) {
            c.ServerTimeOffset = double(QDateTime::currentDateTime().secsTo(control.zephlink_time)) / 86400.0;
            sync_pending = false;
            log("detail", "monitor/disk", "general", synced);
        } else {
            c.ServerTimeOffset = 0;
            log("detail", "monitor/disk", "general", unable);
        }
    }
}

void frmRizEdavi::publishLists()
{
    RizEdavi::UpdateIntegrationSettings(state);
    RizEdavi::UpdateIntegrationRecipients(state);
    RizEdavi::UpdateIntegrationGroups(state);
}

void frmRizEdavi::startupWork(bool regInt)
{
    log("general", "monitor/disk", "general", QStringLiteral("Base polling folder: ") + state.rizedavi_path);
    if (regInt) {
        log("debug", "monitor/disk", "general", QStringLiteral("Updating integration values"));
        // The publication has its own failure lines and raises nothing.
        RizEdavi::UpdateIntegrationRunning(state, 1);
        publishLists();
    }
    log("debug", "monitor/disk", "general", QStringLiteral("Removing old file history"));
    RemoveOldFiles();
    first_pass = false;
}

void frmRizEdavi::RemoveOldFiles()
{
    if (state.rizedavi_path.isEmpty())
        return;
    const QDateTime limit = CorrectedNow().addSecs(-qint64(purge_after) * 86400);
    const QString base = mdlZLCommon::AddBackslash(state.rizedavi_path);
    for (const char* sub : {"process", "good", "bad"}) {
        const QString folder = base + QLatin1String(sub) + QLatin1Char('/');
        if (!Guarded(P, [&] { return mdlZLCommon::isdir(folder); }))
            continue;
        const QFileInfoList files =
            QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
        for (const QFileInfo& fi : files) {
            if (fi.lastModified() < limit)
                Guarded(P, [&] { mdlZLCommon::DeleteFile(fi.absoluteFilePath()); });
            yield();
        }
    }
}

bool frmRizEdavi::inputPass(const RecordSet& settings)
{
    RizEdavi::LoadPatternSettings(state, settings);
    RizEdavi::scan_for_files(state);
    if (state.rizedavi_reg_int) {
        RizEdavi::check_wm_list(state);
        RizEdavi::check_registry(state);
    }
    const bool found = RizEdavi::check_for_messages(state);
    state.first_input_pass = false;
    tick_count = 0;
    return found;
}

void frmRizEdavi::hourlyStep()
{
    const qint32 hour = CorrectedNow().time().hour();
    if (hour == last_hour)
        return;
    last_hour = hour;
    if (state.rizedavi_reg_int) {
        ensureDb();
        publishLists();
    }
    Guarded(P, [&] {
        state.db = nullptr;
        FreeDb();
    });
    log("detail", "monitor/disk", "general", QStringLiteral("Log ping..."));
    mdlZLCommon::Pause(3);
}

void frmRizEdavi::repeat_timer_Timer()
{
    ProcessContext& c = ctx();
    c.ErrorCount = 0;
    c.ErrorStage = 0;
    repeat_timer.stop();
    ++tick_count;

    // A short, fresh lock wait every tick, different in each process.
    const int delay = int(QRandomGenerator::global()->bounded(50, 100));
    mdlDatabase::SetEngineOptions(delay, 2000 / delay);
    c.EngineLockRetry = 2000 / delay;
    Guarded(P, [&] { ensureDb(); });

    bool foundDropFiles = false;
    std::unique_ptr<RecordSet> settingsRs;
    if (tick_count % 3 == 0 || tick_count >= state.rizedavi_poll) {
        Guarded(P, [&] {
            mdlZLRegistry::LoadMonitorSettings();
            state.unhide_files =
                mdlZLRegistry::GetSetting(QStringLiteral("rizedaviunhide")).toCBool().value_or(false);
        });
        log("general", "monitor", "running", QString());
        ControlRow control;
        Guarded(P, [&] {
            readSettings(settingsRs);
            control = readControl();
        });
        yield();
        if (!control.rizedavi_run)
            StopProgram();
        Guarded(P, [&] {
            const RecordSet& s = *settingsRs;
            state.roverid_enabled = flag(s, "roverid_enabled");
            state.postmaster = text(s, "postmaster");
            state.domain = text(s, "domain");
            state.rizedavi_path = text(s, "rizedavi_path");
            state.retry_interval = number(s, "retry_interval");
            state.rizedavi_poll = number(s, "rizedavi_poll");
            purge_after = number(s, "purge_after");
            c.log_to_disk = flag(s, "log_to_disk");
            c.log_level = number(s, "log_level");
        });
        if (control.rizedavi_pause) {
            if (first_pass) {
                pauseHandshake(control);
            } else {
                log("general", "monitor/disk", "general", QStringLiteral("Running cleanup routine"));
                StopProgram();
            }
        }
        if (!control.sched_state && !first_pass && !sync_pending) {
            sync_pending = true;
            log("detail", "monitor/disk", "general",
                QStringLiteral("Unable to synchronize time with database. Using local time."));
        }
        if (first_pass) {
            const bool regInt = Guarded(P, [&] { return flag(*settingsRs, "rizedavi_reg_int"); });
            startupWork(regInt);
        }
        clockSynchronisation(control);
        if (!control.rizedavi_run)
            StopProgram();
        if (tick_count >= state.rizedavi_poll)
            foundDropFiles = inputPass(*settingsRs);
    }

    hourlyStep();

    if (foundDropFiles) {
        // More files may be waiting: the next input pass half a second on.
        repeat_timer.setInterval(500);
        tick_count = state.rizedavi_poll;
    } else if (repeat_timer.interval() < 1000) {
        repeat_timer.setInterval(1000);
    }
    skip([&] { FreeRs(settingsRs); });
    repeat_timer.start();
}

// ---- Ending -----------------------------------------------------------------

void frmRizEdavi::StopProgram()
{
    // The Stop event ends the process during the pause.
    StopProgramNow();
}

void frmRizEdavi::Close()
{
    ProcessContext& c = ctx();
    skip([&] { repeat_timer.stop(); });
    skip([&] { RizEdavi::UpdateIntegrationRunning(state, 0); });
    skip([&] { UnhookCopyData(); });
    yield();
    // A halted program leaves rizedavi_state as it was; without a
    // connection (the tick never ran) there is nothing to write through.
    if (!c.ProgramHalting && MainDb)
        skip([&] { writeState(false); });
    yield();
    log("general", "monitor/disk", "general", QStringLiteral("Module Stopped"));
    yield();
    log("general", "monitor", "stopped", QString());
    yield();
    skip([&] { state.wm_list.clear(); });
    if (!c.DatabaseHalted)
        skip([&] {
            state.db = nullptr;
            FreeDb();
        });
    mdlZLErrorLogging::FlushLogQueuesAtExit();
    ZlTerminateProcess(0);
}
