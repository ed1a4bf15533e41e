#include "inputs/tap/frmZLGTap.h"

#include "inputs/tap/mdlZLGTap.h"
#include "shared/db/DBObject.h"
#include "shared/db/RecordSet.h"
#include "shared/db/mdlDatabase.h"
#include "shared/input/InputFilters.h"
#include "shared/log/ErrorGuard.h"
#include "shared/log/mdlZLErrorLogging.h"
#include "shared/net/mdlZLCommonNet.h"
#include "shared/process/ProcessContext.h"
#include "shared/process/mdlZLCommonProcess.h"
#include "shared/registry/mdlZLRegistry.h"
#include "shared/serial/modCOMM.h"
#include "shared/text/Cp1252.h"
#include "shared/text/mdlZLCommonText.h"

#include <QCoreApplication>
#include <QPointer>
#include <QRandomGenerator>

namespace {

QPointer<frmZLGTap> g_form;
const char* const P = "repeat_timer";

void log(const char* level, const char* dest, const char* event, const QString& text)
{
    mdlZLErrorLogging::LogEvent(QLatin1String(level), QLatin1String(dest), QLatin1String(event), text);
}

template <class F>
void skip(F&& f)
{
    try {
        f();
    } catch (...) {
    }
}

}  // namespace

frmZLGTap* ZLGTapForm() { return g_form.data(); }

frmZLGTap::frmZLGTap(QObject* parent)
    : ZlMainForm(QStringLiteral("frmZLGTap"), parent),
      line(state),
      receiver(state, line),
      control(*this, repeat_timer, QStringLiteral("vedezo_"), {})
{
    g_form = this;
    NTService1.ServiceName = QStringLiteral("ZLGTap");
    NTService1.DisplayName = QStringLiteral("Zephlink VedEzo");
    repeat_timer.setSingleShot(true);
    repeat_timer.setInterval(1000);
    tmrProcess.setInterval(1000);
    connect(&repeat_timer, &QTimer::timeout, this, &frmZLGTap::repeat_timer_Timer);
    connect(&tmrProcess, &QTimer::timeout, this, &frmZLGTap::tmrProcess_Timer);
    connect(&NTService1, &ServiceHost::stopRequested, this, &frmZLGTap::NTService1_Stop);
    errorsub.classes = FormErrorHandler::ComInputClasses();
    errorsub.other = FormErrorHandler::OtherClass();
    errorsub.marksProgramHalting = false;
    errorsub.unloadForm = [this] { Close(); };
    control.hooks.connected = [this] { state.db = MainDb.get(); };
}

frmZLGTap::~frmZLGTap() = default;

void frmZLGTap::Form_Load()
{
    ctx().ErrorCount = 0;
    ctx().ErrorStage = 0;
    Guarded("form_load", [&] {
        state.CreatorMachine = mdlZLCommon::GetComputerName().left(40);
        state.ExchangeFolder = InputFilters::ExchangeFolder();
        const QString extras = mdlZLRegistry::GetSetting(QStringLiteral("VedEzoIdExtras")).toText();
        receiver.IdExtras = Cp1252::fromUnicode(mdlZLCommon::UnescapeText(extras));
    });
}

void frmZLGTap::StartTick()
{
    repeat_timer.setInterval(1000);
    repeat_timer.start();
}

void frmZLGTap::readSettings()
{
    ProcessContext& c = ctx();
    control.EnsureDb();
    state.MailOutDir = c.DB_Dir + QStringLiteral("MailOut/");
    auto rs = MainDb->OpenRecordset(QStringLiteral(
        "SELECT \"vedezo_init_string\", \"vedezo_modem_settings\", \"vedezo_port\", \"log_to_disk\", \"log_level\", "
        "\"retry_interval\", \"roverid_enabled\", \"postmaster\", \"domain\", \"vedezo_sender\" FROM \"settings\""));
    if (!rs->Eof()) {
        state.vedezo_init_string = mdlDatabase::NzText(rs->Fields(QStringLiteral("vedezo_init_string")));
        state.vedezo_modem_settings = mdlDatabase::NzText(rs->Fields(QStringLiteral("vedezo_modem_settings")));
        state.vedezo_port = qint16(RecordFields::number(*rs, "vedezo_port"));
        c.log_to_disk = RecordFields::flag(*rs, "log_to_disk");
        c.log_level = RecordFields::number(*rs, "log_level");
        state.RetryInterval = RecordFields::number(*rs, "retry_interval");
        state.RoveridEnabled = RecordFields::flag(*rs, "roverid_enabled");
        state.Postmaster = mdlDatabase::NzText(rs->Fields(QStringLiteral("postmaster")));
        state.Domain = mdlDatabase::NzText(rs->Fields(QStringLiteral("domain")));
        state.vedezo_sender = mdlDatabase::NzText(rs->Fields(QStringLiteral("vedezo_sender")));
    }
    FreeRs(rs);
    state.DeriveLineKind();
}

void frmZLGTap::resumeWait(InputTick::ControlRow& row)
{
    Guarded(P, [&] { control.WriteState(false); });
    int waits = 0;
    while (row.pause.value_or(false) && waits < 300) {
        mdlZLCommon::Pause(1);
        ++waits;
        Guarded(P, [&] { row = control.ReadControl(); });
    }
    Guarded(P, [&] { control.WriteState(true); });
    log("general", "monitor/disk", "general", QStringLiteral("Module resumed"));
}

void frmZLGTap::RequestStop()
{
    if (!state.StopRequested) {
        state.StopRequested = true;
        StopTicks = 0;
    }
    // The receiver sets the flag itself when its line fails: the stop timer
    // must run then too, or the halted program never ends.
    if (!tmrStop.isActive())
        tmrStop.start(1000);
}

void frmZLGTap::repeat_timer_Timer()
{
    ProcessContext& c = ctx();
    c.ErrorCount = 0;
    c.ErrorStage = 0;
    repeat_timer.stop();
    const int delay = int(QRandomGenerator::global()->bounded(50, 100));
    mdlDatabase::SetEngineOptions(delay, 2000 / delay);
    c.EngineLockRetry = 2000 / delay;
    Guarded(P, [&] { mdlZLRegistry::LoadMonitorSettings(); });
    log("general", "monitor", "running", QString());
    InputTick::ControlRow row;
    Guarded(P, [&] {
        row = control.ReadControl();
        QCoreApplication::processEvents();
        readSettings();
    });
    QCoreApplication::processEvents();
    if (row.pause.value_or(false)) {
        if (FirstPass) {
            resumeWait(row);
        } else {
            log("general", "monitor/disk", "general", QStringLiteral("Running cleanup routine"));
            RequestStop();
        }
    }
    state.PauseFlag = false;
    if (row.run == false)
        RequestStop();
    if (FirstPass && !state.StopRequested) {
        FirstPass = false;
        tmrProcess.start();
    }
    if (!state.StopRequested) {
        repeat_timer.setInterval(3000);
        repeat_timer.start();
    }
}

void frmZLGTap::tmrProcess_Timer()
{
    if (receiver.Busy)
        return;
    tmrProcess.stop();
    receiver.ProcessInput();
    if (!state.StopRequested)
        tmrProcess.start(1000);
    else
        RequestStop();
    // The call's connection is given back each hour by a fresh one.
}

void frmZLGTap::NTService1_Stop() { Close(); }

void frmZLGTap::NTService1_Start()
{
    try {
        mdlZLGTap::ServiceStarted = true;
        mdlZLGTap::main2();
    } catch (const ZlError& e) {
        mdlZLErrorLogging::WriteLogLine(QStringLiteral("Startup error in Service Start:") + QString::number(e.number) +
                                        QLatin1Char(' ') + e.description + QStringLiteral("... exiting"));
        QCoreApplication::processEvents();
        ZlTerminateProcess(1);
    }
}

void frmZLGTap::Close()
{
    ProcessContext& c = ctx();
    skip([&] {
        repeat_timer.stop();
        tmrProcess.stop();
        tmrStop.stop();
    });
    skip([&] { modCOMM::CloseAll(); });
    if (!c.ProgramHalting && MainDb)
        skip([&] { control.WriteState(false); });
    QCoreApplication::processEvents();
    log("general", "monitor/disk", "general", QStringLiteral("Module Stopped"));
    QCoreApplication::processEvents();
    log("general", "monitor", "stopped", QString());
    QCoreApplication::processEvents();
    if (!c.DatabaseHalted)
        skip([&] {
            state.db = nullptr;
            FreeDb();
        });
    mdlZLErrorLogging::FlushLogQueuesAtExit();
    ZlTerminateProcess(0);
}
