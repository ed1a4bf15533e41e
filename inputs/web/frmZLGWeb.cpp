/*
 * Joins the web-form window to the shared tick and supplies the steps that the tick calls back.
 * The constructor fills the hooks, Form_Load prepares the state, and StartTick sets the timer
 * going; every timeout is then handed to tick.Tick. readSettings and filePass work on the same
 * WebState, so a pass sees the settings last read.
 */
#include "inputs/web/frmZLGWeb.h"

#include "inputs/web/WebReader.h"
#include "inputs/web/WebRecipients.h"
#include "inputs/web/mdlZLGWeb.h"
#include "shared/db/DBObject.h"
#include "shared/db/RecordSet.h"
#include "shared/db/mdlDatabase.h"
#include "shared/files/mdlZLCommonFiles.h"
#include "shared/input/InputFilters.h"
#include "shared/input/InputModuleEntry.h"
#include "shared/log/ErrorGuard.h"
#include "shared/log/mdlZLErrorLogging.h"
#include "shared/net/mdlZLCommonNet.h"
#include "shared/process/ProcessContext.h"
#include "shared/process/mdlZLCommonProcess.h"

#include <QCoreApplication>
#include <QPointer>

namespace {

// A QPointer falls back to null when the window is destroyed, so ZLGWebForm never hands out a
// dangling pointer.
QPointer<frmZLGWeb> g_form;

}  // namespace

frmZLGWeb* ZLGWebForm() { return g_form.data(); }

// The class declares repeat_timer ahead of tick, so the timer is already built when tick receives
// it; keep that order of members.
frmZLGWeb::frmZLGWeb(QObject* parent, std::function<QDateTime()> clock)
    : ZlMainForm(QStringLiteral("frmZLGWeb"), parent),
      tick(*this, repeat_timer, QStringLiteral("zovera_"), std::move(clock))
{
    g_form = this;
    NTService1.ServiceName = QStringLiteral("ZLGWeb");
    NTService1.DisplayName = QStringLiteral("Zephlink ZovEra");
    repeat_timer.setInterval(1000);
    connect(&repeat_timer, &QTimer::timeout, this, &frmZLGWeb::repeat_timer_Timer);
    connect(&NTService1, &ServiceHost::stopRequested, this, &frmZLGWeb::NTService1_Stop);
    // The scheduler's table: database retries with warnings, file retries,
    // every other number halts at once.
    errorsub.classes = FormErrorHandler::SchedulerClasses();
    errorsub.other = FormErrorHandler::OtherClass();
    errorsub.marksProgramHalting = true;
    errorsub.unloadForm = [this] { Close(); };

    tick.hooks.readSettings = [this] { readSettings(); };
    tick.hooks.firstPassWork = [this] { state.BlackList = ZLGWeb::GetBlackList(ctx().DB_Dir); };
    tick.hooks.pass = [this] { return filePass(); };
    // WebState only borrows the connection: the pointer is set here and cleared by the releasing
    // hook and by Close.
    tick.hooks.connected = [this] { state.db = MainDb.get(); };
    tick.hooks.releasing = [this] { state.db = nullptr; };
    tick.hooks.stop = [this] { StopProgram(); };
    // The flag is read at every call, so a stop that arrives during a pass is seen at the next
    // check; a copied value would stay as it was now.
    state.stopRequested = [this] { return tick.StopRequested; };
}

frmZLGWeb::~frmZLGWeb() = default;

void frmZLGWeb::Form_Load()
{
    // Both counters are cleared ahead of the guarded step, so errors of the load count from zero.
    ctx().ErrorCount = 0;
    ctx().ErrorStage = 0;
    Guarded("form_load", [&] {
        tick.Load(0);
        state.CreatorName = QStringLiteral("ZovEra");
        // Holds at most 40 characters: a computer name of 45 loses its last 5.
        state.CreatorMachine = mdlZLCommon::GetComputerName().left(40);
        state.ExchangeFolder = InputFilters::ExchangeFolder();
        state.FirstCheck = true;
    });
}

void frmZLGWeb::StartTick()
{
    repeat_timer.setInterval(1000);
    repeat_timer.start();
}

void frmZLGWeb::readSettings()
{
    ProcessContext& c = ctx();
    // Must come before the query, which uses MainDb without a check.
    tick.EnsureDb();
    state.MailOutDir = c.DB_Dir + QStringLiteral("MailOut/");
    auto rs = MainDb->OpenRecordset(QStringLiteral(
        "SELECT \"roverid_enabled\", \"postmaster\", \"domain\", \"zoveracgi_path\", \"retry_interval\", \"zovera_poll\", "
        "\"log_to_disk\", \"log_level\" FROM \"settings\""));
    // Without a settings row the earlier values stay in force; MailOutDir is set either way.
    if (!rs->Eof()) {
        state.RoveridEnabled = RecordFields::flag(*rs, "roverid_enabled");
        state.Postmaster = mdlDatabase::NzText(rs->Fields(QStringLiteral("postmaster")));
        state.Domain = mdlDatabase::NzText(rs->Fields(QStringLiteral("domain")));
        const QString cgi = mdlDatabase::NzText(rs->Fields(QStringLiteral("zoveracgi_path")));
        // An unset path stays empty and gets no separator, while "/srv/cgi" becomes "/srv/cgi/".
        state.CgiFolder = cgi.isEmpty() ? QString() : mdlZLCommon::AddBackslash(cgi);
        state.RetryInterval = RecordFields::number(*rs, "retry_interval");
        tick.poll_ticks = RecordFields::number(*rs, "zovera_poll");
        c.log_to_disk = RecordFields::flag(*rs, "log_to_disk");
        c.log_level = RecordFields::number(*rs, "log_level");
    }
    FreeRs(rs);
}

bool frmZLGWeb::filePass()
{
    const bool found = ZLGWeb::check_for_messages(state);
    // Cleared after the check, so the first pass still runs with the flag set; an exception from
    // the check would leave it set for the next pass.
    state.FirstCheck = false;
    return found;
}

void frmZLGWeb::repeat_timer_Timer() { tick.Tick(); }

void frmZLGWeb::NTService1_Stop()
{
    // Inside a pass the form in work is queued and deleted first.
    tick.StopEvent([this] { Close(); });
}

void frmZLGWeb::NTService1_Start() { InputModuleEntry::ServiceStart(mdlZLGWeb::ServiceStarted, &mdlZLGWeb::main2); }

void frmZLGWeb::Close()
{
    tick.CloseWindow(repeat_timer, [this] { state.db = nullptr; });
}
