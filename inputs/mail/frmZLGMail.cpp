/*
 * Wires the mail window into the shared tick frame and fills the one state record that both mail
 * passes work from. The constructor hands the frame its hooks, so a timer tick enters through
 * tick.Tick() and control comes back here for the settings, the postmaster check and the pass.
 * Form_Load sets what stays the same from tick to tick, while readSettings and mailPass renew the
 * rest. The database pointer in state is borrowed from MainDb and is valid only between the
 * connected and releasing hooks.
 */
#include "inputs/mail/frmZLGMail.h"
#include "shared/files/OwnFolder.h"

#include "inputs/mail/AltMailPass.h"
#include "inputs/mail/MailPass.h"
#include "inputs/mail/mdlZLGMail.h"
#include "shared/db/DBObject.h"
#include "shared/db/RecordSet.h"
#include "shared/db/mdlDatabase.h"
#include "shared/db/mdlDatabaseTemplates.h"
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

// A QPointer turns null by itself when the window is destroyed, so ZLGMailForm() gives nullptr
// afterwards as well, not a dangling pointer.
QPointer<frmZLGMail> g_form;
const char* const P = "repeat_timer";

}  // namespace

frmZLGMail* ZLGMailForm() { return g_form.data(); }

// The header declares repeat_timer before tick, and members are constructed in that order, so the
// timer already exists when tick's constructor receives it. Keep the two in that order.
frmZLGMail::frmZLGMail(QObject* parent, std::function<QDateTime()> clock)
    : ZlMainForm(QStringLiteral("frmZLGMail"), parent),
      tick(*this, repeat_timer, QStringLiteral("roverid_"), std::move(clock))
{
    g_form = this;
    NTService1.ServiceName = QStringLiteral("ZLGMail");
    NTService1.DisplayName = QStringLiteral("Zephlink RovErid");
    repeat_timer.setInterval(1000);
    connect(&repeat_timer, &QTimer::timeout, this, &frmZLGMail::repeat_timer_Timer);
    connect(&NTService1, &ServiceHost::stopRequested, this, &frmZLGMail::NTService1_Stop);
    // The scheduler's table serves the whole input family: five silent
    // database retries then a warning and a halt, ten file retries and four
    // warnings, every other number halts at once.
    errorsub.classes = FormErrorHandler::SchedulerClasses();
    errorsub.other = FormErrorHandler::OtherClass();
    errorsub.marksProgramHalting = true;
    // Close is declared [[noreturn]], so whoever calls unloadForm does not get control back.
    errorsub.unloadForm = [this] { Close(); };

    tick.hooks.readSettings = [this] { readSettings(); };
    tick.hooks.firstPassWork = [this] { CheckPostmaster(); };
    tick.hooks.pass = [this] { return mailPass(); };
    // MainDb keeps ownership; state holds a bare pointer. The releasing hook sets it to null so
    // that no pass can reach a connection that has been given up.
    tick.hooks.connected = [this] { state.db = MainDb.get(); };
    tick.hooks.releasing = [this] { state.db = nullptr; };
    tick.hooks.stop = [this] { StopProgram(); };
    // Asked through a function, not copied as a value, so a pass that is already running sees a
    // stop that arrives in the middle of it.
    state.stopRequested = [this] { return tick.StopRequested; };
}

frmZLGMail::~frmZLGMail() = default;

void frmZLGMail::Form_Load()
{
    ctx().ErrorCount = 0;
    ctx().ErrorStage = 0;
    Guarded("form_load", [&] {
        StartDate = QDate::currentDate();
        tick.Load(0);
        // A switch by its presence, of the program folder's: only a file the
        // rule takes sets it; another at its name is passed over, its line
        // in the log.
        QString refusal;
        state.UseFriendlyName = OwnFolder::FlagSet(
            OwnFolder::FindNoCase(mdlZLCommon::ProgramFolder() + QStringLiteral("UseFriendlyName")),
            OwnFolder::Rule::Family, &refusal);
        if (!refusal.isEmpty())
            mdlZLErrorLogging::LogEvent(QStringLiteral("general"), QStringLiteral("monitor/disk"),
                                        QStringLiteral("general"), refusal);
        state.CreatorName = QStringLiteral("RovErid");
        state.CreatorMachine = mdlZLCommon::GetComputerName().left(40);
        state.ExchangeFolder = InputFilters::ExchangeFolder();
        // DB_Dir must end in a slash, for "Filters/" is appended to it as it stands. A global list
        // that exists but cannot be read throws ZlError 75 out of this block; one refused by the
        // ownership rule is only logged and counts as empty.
        ZLGMail::LoadSenderLists(state.Lists, ctx().DB_Dir);
    });
}

// Sets the interval again because the tick may have shortened it since the constructor ran.
void frmZLGMail::StartTick()
{
    repeat_timer.setInterval(1000);
    repeat_timer.start();
}

void frmZLGMail::readSettings()
{
    ProcessContext& c = ctx();
    // Must come first: MainDb is dereferenced below.
    tick.EnsureDb();
    state.MailInDir = c.DB_Dir + QStringLiteral("MailIn/");
    state.MailOutDir = c.DB_Dir + QStringLiteral("MailOut/");
    auto rs = MainDb->OpenRecordset(QStringLiteral(
        "SELECT \"roverid_poll\", \"retry_interval\", \"roverid_enabled\", \"ad_hoc_mail\", \"postmaster\", \"domain\", "
        "\"log_to_disk\", \"log_level\" FROM \"settings\""));
    // With no row in the table the values of the earlier reading stay in force; only the two
    // folder paths are renewed.
    if (!rs->Eof()) {
        tick.poll_ticks = RecordFields::number(*rs, "roverid_poll");
        state.RetryInterval = RecordFields::number(*rs, "retry_interval");
        state.RoveridEnabled = RecordFields::flag(*rs, "roverid_enabled");
        state.AdHocMail = RecordFields::flag(*rs, "ad_hoc_mail");
        state.Postmaster = mdlDatabase::NzText(rs->Fields(QStringLiteral("postmaster")));
        state.Domain = mdlDatabase::NzText(rs->Fields(QStringLiteral("domain")));
        c.log_to_disk = RecordFields::flag(*rs, "log_to_disk");
        c.log_level = RecordFields::number(*rs, "log_level");
    }
    FreeRs(rs);
}

// Empties the postmaster setting when it is no valid address, or when it lies in our own domain
// but its mailbox has no row in users. An address in another domain is kept on its form alone,
// since users cannot tell whether it exists.
void frmZLGMail::CheckPostmaster()
{
    const QString pm = state.Postmaster;
    if (pm.isEmpty())
        return;
    Guarded(P, [&] {
        bool clear = false;
        if (!mdlZLCommon::IsValidEmail(pm)) {
            clear = true;
        } else if (mdlZLCommon::AddressDomain(pm) == state.Domain) {
            // The mailbox is passed as a bound value, so a quote in it stays text and does not
            // become part of the statement.
            auto rs = MainDb->OpenRecordset(QStringLiteral("SELECT \"user\" FROM \"users\" WHERE \"user\" = ? LIMIT 1"), 8,
                                            true, true, -1, {mdlZLCommon::AddressMailbox(pm)});
            clear = rs->Eof();
            FreeRs(rs);
        }
        // The table and the copy in state are both cleared: readSettings made the copy earlier,
        // and without this the pass that follows would still use the old address. If the UPDATE
        // throws, the copy keeps matching the table.
        if (clear) {
            MainDb->Execute(QStringLiteral("UPDATE \"settings\" SET \"postmaster\" = ''"));
            state.Postmaster.clear();
        }
    });
}

// Builds the settings of this pass afresh, so a changed template takes effect at the next pass.
// The result goes back to the tick frame through the pass hook.
bool frmZLGMail::mailPass()
{
    TemplateSettings pass;
    mdlDatabase::DefaultTemplateSettings(pass);
    TemplateSettings interfaceRec;
    TemplateSettings globalRec;
    Guarded(P, [&] {
        // Both records are reset inside the guarded block, so running it again does not build on a
        // half-filled load.
        mdlDatabase::DefaultTemplateSettings(interfaceRec);
        mdlDatabase::DefaultTemplateSettings(globalRec);
        mdlDatabase::LoadInterfaceAndGlobalTemplates(2, *MainDb, interfaceRec, globalRec);
    });
    mdlDatabase::MergeTemplateSettings(pass, interfaceRec);
    mdlDatabase::MergeTemplateSettings(pass, globalRec);
    // Stored before the choice of pass, because either pass is given nothing but state.
    state.MailSettings = pass;
    if (state.MailSettings.AltParser.Value)
        return ZLGMail::check_for_messages2(state);
    return ZLGMail::check_for_messages(state);
}

void frmZLGMail::repeat_timer_Timer() { tick.Tick(); }

void frmZLGMail::NTService1_Stop()
{
    // Inside a pass the mail in work is queued and deleted first.
    tick.StopEvent([this] { Close(); });
}

void frmZLGMail::NTService1_Start() { InputModuleEntry::ServiceStart(mdlZLGMail::ServiceStarted, &mdlZLGMail::main2); }

// Declared [[noreturn]], so CloseWindow must end the process; the function passed to it drops the
// borrowed database pointer.
void frmZLGMail::Close()
{
    tick.CloseWindow(repeat_timer, [this] { state.db = nullptr; });
}
