#include "inputs/ascii/frmRizEdavi.h"

#include "shared/input/InputFilters.h"
#include "inputs/ascii/RizEdaviReaders.h"
#include "inputs/ascii/mdlZLGAscii.h"
#include "shared/db/DBObject.h"
#include "shared/log/ErrorGuard.h"
#include "shared/files/OwnFolder.h"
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
    : ZlMainForm(QStringLiteral("frmRizEdavi"), parent),
      CorrectedNow(clock ? std::move(clock) : std::function<QDateTime()>([] { return mdlDatabase::NowCorrected(); })),
      tick(*this, repeat_timer, QStringLiteral("rizedavi_"), CorrectedNow)
{
    g_form = this;
    tick.hooks.registryStep = [this] {
        state.unhide_files = mdlZLRegistry::GetSetting(QStringLiteral("rizedaviunhide")).toCBool().value_or(false);
    };
    tick.hooks.readSettings = [this] { readSettings(); };
    tick.hooks.takeSettings = [this] { takeSettings(); };
    tick.hooks.firstPassWork = [this] {
        const bool regInt = Guarded(P, [&] { return flag(*settingsRs, "rizedavi_reg_int"); });
        startupWork(regInt);
    };
    tick.hooks.pass = [this] { return inputPass(); };
    tick.hooks.beforeHourlyRelease = [this] {
        if (state.rizedavi_reg_int) {
            ensureDb();
            publishLists();
        }
    };
    tick.hooks.connected = [this] { state.db = MainDb.get(); };
    tick.hooks.releasing = [this] {
        FreeRs(settingsRs);
        state.db = nullptr;
    };
    tick.hooks.endTick = [this] { FreeRs(settingsRs); };
    tick.hooks.stop = [this] { StopProgram(); };
    state.stopRequested = [this] { return tick.StopRequested; };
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

void frmRizEdavi::ensureDb() { tick.EnsureDb(); }

void frmRizEdavi::Form_Load()
{
    ctx().ErrorCount = 0;
    ctx().ErrorStage = 0;
    Guarded("form_load", [&] {
        state.wm_list.clear();
        main_hwnd = qint32(::getpid());
        state.temp_folder = InputFilters::ExchangeFolder();
        tick.Load(100000);
        state.rizedavi_poll = 1;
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

void frmRizEdavi::NTService1_Stop()
{
    // Inside a pass the drop file in work is queued and removed first.
    tick.StopEvent([this] { Close(); });
}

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

void frmRizEdavi::readSettings()
{
    ensureDb();
    FreeRs(settingsRs);
    settingsRs = MainDb->OpenRecordset(settingsQuery());
}

void frmRizEdavi::takeSettings()
{
    ProcessContext& c = ctx();
    const RecordSet& s = *settingsRs;
    state.roverid_enabled = flag(s, "roverid_enabled");
    state.postmaster = text(s, "postmaster");
    state.domain = text(s, "domain");
    state.rizedavi_path = text(s, "rizedavi_path");
    state.retry_interval = number(s, "retry_interval");
    state.rizedavi_poll = number(s, "rizedavi_poll");
    tick.poll_ticks = state.rizedavi_poll;
    purge_after = number(s, "purge_after");
    c.log_to_disk = flag(s, "log_to_disk");
    c.log_level = number(s, "log_level");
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
}

void frmRizEdavi::RemoveOldFiles()
{
    if (state.rizedavi_path.isEmpty())
        return;
    const QDateTime limit = CorrectedNow().addSecs(-qint64(purge_after) * 86400);
    for (const char* sub : {"process", "good", "bad"}) {
        // Removed inside the folder as opened: a folder swapped for a link
        // must not have the purge remove old files where the link points.
        const OwnFolder folder = RizEdavi::OpenSubfolder(state, QLatin1String(sub));
        if (!folder.IsOpen())
            continue;
        for (const QString& name : folder.FileNames()) {
            struct stat st {};
            if (folder.LookAt(name, st) && QDateTime::fromSecsSinceEpoch(st.st_mtim.tv_sec) < limit)
                folder.Remove(name);
            yield();
        }
    }
}

bool frmRizEdavi::inputPass()
{
    RizEdavi::LoadPatternSettings(state, *settingsRs);
    RizEdavi::scan_for_files(state);
    if (state.rizedavi_reg_int) {
        RizEdavi::check_wm_list(state);
        RizEdavi::check_registry(state);
    }
    const bool found = RizEdavi::check_for_messages(state);
    state.first_input_pass = false;
    return found;
}

void frmRizEdavi::repeat_timer_Timer() { tick.Tick(); }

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
        skip([&] { tick.WriteState(false); });
    skip([&] { RizEdavi::SayUnwrittenRecords(state); });
    yield();
    log("general", "monitor/disk", "general", QStringLiteral("Module Stopped"));
    yield();
    log("general", "monitor", "stopped", QString());
    yield();
    skip([&] { state.wm_list.clear(); });
    if (!c.DatabaseHalted)
        skip([&] {
            FreeRs(settingsRs);
            state.db = nullptr;
            FreeDb();
        });
    mdlZLErrorLogging::FlushLogQueuesAtExit();
    ZlTerminateProcess(0);
}
