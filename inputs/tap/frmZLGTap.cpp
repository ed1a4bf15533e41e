#include "inputs/tap/frmZLGTap.h"

#include "inputs/tap/mdlZLGTap.h"
#include "shared/db/DBObject.h"
#include "shared/input/InputModuleEntry.h"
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

namespace {

QPointer<frmZLGTap> g_form;

}  // namespace

frmZLGTap* ZLGTapForm() { return g_form.data(); }

frmZLGTap::frmZLGTap(QObject* parent)
    : ZlMainForm(QStringLiteral("frmZLGTap"), parent),
      line(state),
      receiver(state, line),
      loop(*this, repeat_timer, QStringLiteral("vedezo_"), QStringLiteral("vedezoignorerestart")),
      control(loop.control)
{
    g_form = this;
    NTService1.ServiceName = QStringLiteral("ZLGTap");
    NTService1.DisplayName = QStringLiteral("Zephlink VedEzo");
    tmrProcess.setInterval(1000);
    connect(&repeat_timer, &QTimer::timeout, this, &frmZLGTap::repeat_timer_Timer);
    connect(&tmrProcess, &QTimer::timeout, this, &frmZLGTap::tmrProcess_Timer);
    connect(&NTService1, &ServiceHost::stopRequested, this, &frmZLGTap::NTService1_Stop);
    errorsub.classes = FormErrorHandler::ComInputClasses();
    errorsub.other = FormErrorHandler::OtherClass();
    errorsub.marksProgramHalting = false;
    errorsub.unloadForm = [this] { Close(); };
    loop.hooks.readSettings = [this] { readSettings(); };
    loop.hooks.startPass = [this] { tmrProcess.start(); };
    loop.hooks.requestStop = [this] { RequestStop(); };
    loop.hooks.stopRequested = [this] { return state.StopRequested; };
    loop.hooks.setPauseFlag = [this](bool on) { state.PauseFlag = on; };
    receiver.ReleaseConnection = [this] {
        state.db = nullptr;
        FreeDb();
    };
    receiver.Reconnect = [this] { passConnection(); };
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
        loop.Load();
        LastHour = loop.PingHour;
    });
}

void frmZLGTap::readSettings()
{
    ProcessContext& c = ctx();
    QCoreApplication::processEvents();
    state.MailOutDir = c.DB_Dir + QStringLiteral("MailOut/");
    auto rs = RepeatDb->OpenRecordset(QStringLiteral(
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
    FreeRepeatRs(rs);
    QCoreApplication::processEvents();
    state.DeriveLineKind();
}

void frmZLGTap::RequestStop()
{
    if (!state.StopRequested) {
        state.StopRequested = true;
        StopTicks = 0;
    }
    line.StopAsked();
    // The receiver sets the flag itself when its line fails: the stop timer
    // must run then too, or the halted program never ends.
    if (!tmrStop.isActive())
        tmrStop.start(kStopTickMs);
}

void frmZLGTap::tmrProcess_Timer()
{
    if (receiver.Busy || loop.Ticking)
        return;
    tmrProcess.stop();
    passConnection();
    receiver.ProcessInput();
    releaseHourly();
    if (!state.StopRequested)
        tmrProcess.start(1000);
    else
        RequestStop();
}

void frmZLGTap::passConnection()
{
    if (!MainDb)
        MainDb = std::make_unique<DBObject>();
    state.db = MainDb.get();
}

void frmZLGTap::releaseHourly()
{
    // A fresh connection each hour: one held for weeks outlives server
    // restarts and network changes.
    const qint32 hour = control.CorrectedNow().time().hour();
    if (hour == LastHour)
        return;
    LastHour = hour;
    state.db = nullptr;
    Guarded("ProcessInput", [&] { FreeDb(); });
}

void frmZLGTap::NTService1_Stop()
{
    // Without a caller (idle, waiting for a ring, starting) nothing is in
    // work: the program closes now. A caller is answered first: the stop
    // takes the road of a cleared run flag, the call ends with its
    // goodbye and the stop timer closes. Once the call has ended, or the
    // stop timer has given up on it, or a halt broke the call off, this is
    // the end.
    if (StopClosesNow(!line.InCall || state.ReceiverStopped || StopWaitOver(StopTicks)))
        Close();
    RequestStop();
}

void frmZLGTap::NTService1_Start() { InputModuleEntry::ServiceStart(mdlZLGTap::ServiceStarted, &mdlZLGTap::main2); }

void frmZLGTap::Close()
{
    loop.Close(tmrProcess, [] { modCOMM::CloseAll(); }, [this] { state.db = nullptr; });
}
