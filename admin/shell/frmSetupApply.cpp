// The program setup page's Apply: checks, the audit row, the folders into the
// registry, then the road that brings the services to the new run mode and
// switches (A: to desktop programs, B: to a service mode with a proven
// account, C: service mode kept, D: the restart). The waits are bounded; a
// statement that fails goes to the reporter ("frmSetup apply") and runs again.
#include "admin/shell/frmSetup.h"
#include "shared/db/DBObject.h"

#include "admin/shell/AdminServiceCommands.h"
#include "admin/shell/SetupFolders.h"
#include "admin/shell/frmServiceLogin.h"
#include "admin/shell/mdlZLAdmin.h"
#include "admin/shell/tadmin.h"
#include "shared/db/mdlDatabase.h"
#include "shared/files/mdlZLCommonFiles.h"
#include "shared/log/ErrorGuard.h"
#include "shared/log/ZlError.h"
#include "shared/process/DataWait.h"
#include "shared/process/ServiceHost.h"
#include "shared/process/mdlZLCommonProcess.h"
#include "shared/registry/mdlZLRegistry.h"
#include "shared/text/mdlZLCommonScramble.h"
#include "shared/widgets/ZlPrompt.h"

#include <QCoreApplication>

namespace zladmin {

namespace {

using SetupFolders::WithSlash;

const QString kRunKey = QStringLiteral("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run");
const QString kRunServicesKey = QStringLiteral("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunServices");
constexpr int kStateLooks = 30;   // of 0.5 s each
constexpr qint64 kStateLookMs = 500;
constexpr int kStopLooks = 60;    // of 1 s each

bool ServiceMode(const QString& runType)
{
    return runType == QLatin1String("NTService") || runType == QLatin1String("ZLService");
}

// One UPDATE of the control row, values bound.
void WriteControl(const QString& assignments, const QVariantList& values)
{
    Guarded("frmSetup apply", [&] {
        mdlZLAdmin::AdminDb->Execute(QStringLiteral("UPDATE \"control\" SET ") + assignments, -1, values);
    });
}

void AskServiceToStop()
{
    WriteControl(QStringLiteral("\"zephlink_run\" = ?"), {mdlDatabase::BindValue(VbValue(false))});
}

// Waits while the state is `busy`, at most the 30 half-second pauses the
// apply allows; true as soon as a look finds it settled. Nothing announces
// a unit's state, so it is looked at every half second.
bool WaitServiceState(const QString& service, const std::function<bool(qint32)>& busy)
{
    return DataWait::For(WaitClock::Program(), qint64(kStateLooks) * kStateLookMs,
                         [&] { return !busy(mdlZLAdmin::GetServiceState(service)); }, {}, kStateLookMs);
}

void RefuseAccount()
{
    mdlZLAdmin::HideWait();
    MsgBox(QStringLiteral("Invalid account or password"), ZlButtons::OK, QStringLiteral("Authentication Failure"));
}

}  // namespace

void frmSetup::takeFolders()
{
    ProcessContext& c = ctx();
    struct Row {
        QString* setting;
        const QLineEdit* field;
        bool service;
    };
    const Row rows[] = {{&c.DB_Dir, &fzledir, true},
                        {&c.Prog_Dir, &fprogdir, true},
                        {&c.Log_Dir, &flogdir, true},
                        {&c.Archive_Dir, &fArchDir, false},
                        {&c.Backup_Dir, &fBackDir, false}};
    for (const Row& row : rows) {
        const QString typed = WithSlash(row.field->text());
        if (row.setting->trimmed().toLower() == typed.toLower())
            continue;
        *row.setting = typed;
        if (row.service)
            ServicesChanged = true;
    }
    QRadioButton* const options[] = {&fapplication, &fntservice, &fzlservice};
    const char* const values[] = {"Application", "NTService", "ZLService"};
    for (int i = 0; i < 3; ++i)
        if (options[i]->isChecked()) {
            c.Run_Type = QLatin1String(values[i]);
            break;
        }
    if (c.Run_Type != LoadedRunType)
        ServicesChanged = true;
}

bool frmSetup::checkFolders()
{
    const ProcessContext& c = ctx();
    if (!SetupFolders::CheckFolder(c.DB_Dir, QStringLiteral("database")))
        return false;
    if (mdlZLAdmin::ServiceProgramMissing && !ConnectionFile::DatabaseIn(c.DB_Dir)) {
        MsgBox(QStringLiteral("The Zephlink database was not found in the database directory. Unable to update."),
               ZlButtons::OK, QStringLiteral("Database Not Found"));
        return false;
    }
    return SetupFolders::CheckFolder(c.Log_Dir, QStringLiteral("log")) &&
           SetupFolders::CheckFolder(c.Archive_Dir, QStringLiteral("archive")) &&
           SetupFolders::CheckFolder(c.Backup_Dir, QStringLiteral("backup"));
}

bool frmSetup::compareSwitches(const Switches& on)
{
    bool switchedOn = false;
    for (int i = 0; i < 6; ++i)
        if (on[i] != LoadedSwitches[i]) {
            ServicesChanged = true;
            switchedOn = switchedOn || on[i];
        }
    // Only the first connector that changed is looked at.
    for (int i = 6; i < 22; ++i)
        if (on[i] != LoadedSwitches[i]) {
            ServicesChanged = true;
            switchedOn = switchedOn || on[i];
            break;
        }
    return switchedOn;
}

void frmSetup::databaseFolderChanged()
{
    AskServiceToStop();  // in the database still open, the old folder's
    MsgBox(QStringLiteral("The database directory has been changed.  ZL Admin must first be restarted, and then the ZL "
                          "Server must be started again."),
           ZlButtons::OK, QStringLiteral("Restart ZL Admin"));
    mdlZLAdmin::ChangesMade = false;
    if (tadmin* main = MainWindow())
        main->close();
}

bool frmSetup::askAccount()
{
    for (;;) {
        mdlZLAdmin::DialogCancelled = false;
        frmServiceLogin dialog(this);
        dialog.Load();
        Prompt().RunModal(dialog);
        if (mdlZLAdmin::DialogCancelled)
            return false;
        // The name reaches a unit's User= line: only a plain account passes.
        try {
            if (!mdlZLAdmin::ServiceAccountName.isEmpty())
                ServiceHost::AccountUser(mdlZLAdmin::ServiceAccountName);
            return true;
        } catch (const ZlError&) {
            RefuseAccount();
        }
    }
}

frmSetup::Verified frmSetup::verifyAccount(bool stopBeforeRemoving)
{
    using namespace mdlZLAdmin;
    ShowWait(QStringLiteral("Verifying Account Information"));
    // A verifier the program rule refuses proves nothing, whatever account
    // is typed: the box has said why, and the road ends.
    if (!InstallVerifier(ServiceAccountName))
        return Verified::ProgramRefused;
    if (!WaitServiceState(QStringLiteral("zlverify"), [](qint32 s) { return s != 1; })) {
        RefuseAccount();
        return Verified::No;
    }
    mdlZLCommon::Pause(0.5);
    ServiceControl(QStringLiteral("start"), QStringLiteral("zlverify"));
    const bool started = WaitServiceState(QStringLiteral("zlverify"), [](qint32 s) { return s != 4; });
    mdlZLCommon::Pause(0.5);
    const auto stop = [] {
        ServiceControl(QStringLiteral("stop"), QStringLiteral("zlverify"));
        WaitServiceState(QStringLiteral("zlverify"), [](qint32 s) { return s > 1; });
    };
    if (!started) {
        // The account cannot run a service.
        if (stopBeforeRemoving) {
            stop();
            RemoveVerifier();
            mdlZLCommon::Pause(0.5);
        } else {
            RemoveVerifier();
            QCoreApplication::processEvents();
        }
        RefuseAccount();
        return Verified::No;
    }
    stop();
    mdlZLCommon::Pause(0.5);
    RemoveVerifier();
    return Verified::Yes;
}

void frmSetup::handOverAccount()
{
    // The service program installs the modules' units under this account;
    // a unit needs no password, so none is handed over.
    WriteControl(QStringLiteral("\"tempdata1\" = ?, \"tempdata2\" = ?"),
                 {mdlZLCommon::Scramble(mdlZLAdmin::ServiceAccountName), QString()});
    QCoreApplication::processEvents();
}

void frmSetup::waitServiceGone(const QString& firstLook)
{
    using namespace mdlZLAdmin;
    FindRunningPrograms(firstLook);
    for (int looks = 0; looks < kStopLooks && ServiceRunning; ++looks) {
        mdlZLCommon::Pause(1);
        FindRunningPrograms(QStringLiteral("current"));
    }
    QCoreApplication::processEvents();
}

void frmSetup::roadA(bool wasRunning, const Switches& on)
{
    using namespace mdlZLAdmin;
    mdlZLRegistry::SetSetting(QStringLiteral("run_type"), VbValue(ctx().Run_Type));
    ShowWait(QStringLiteral("Switching Run Style"));
    if (wasRunning) {
        ServiceControl(QStringLiteral("stop"), QStringLiteral("zephlink"));
        waitServiceGone(QStringLiteral("NTService"));
    }
    writeSwitches(on);
    mdlZLRegistry::DeleteValue(HKEY_LOCAL_MACHINE, kRunKey, QStringLiteral("ZLSTray"));
    mdlZLRegistry::DeleteValue(HKEY_LOCAL_MACHINE, kRunServicesKey, QStringLiteral("Zephlink"));
    mdlZLRegistry::DeleteValue(HKEY_LOCAL_MACHINE, kRunKey, QStringLiteral("Zephlink"));
    if (wasRunning) {
        mdlZLCommon::Pause(1);
        RunServiceProgram();
        mdlZLCommon::Pause(1);
    }
    endX(on);
    endU();
}

bool frmSetup::roadB(bool wasRunning, const Switches& on)
{
    using namespace mdlZLAdmin;
    for (;;) {
        if (!askAccount()) {
            Loader();
            endU();
            return false;
        }
        const Verified verified = verifyAccount(true);
        if (verified == Verified::ProgramRefused) {
            Loader();
            endU();
            return false;
        }
        if (verified == Verified::No)
            continue;
        ShowWait(QStringLiteral("Switching Run Style"));
        handOverAccount();
        if (wasRunning) {
            AskServiceToStop();
            waitServiceGone(QStringLiteral("Application"));
        }
        mdlZLRegistry::SetSetting(QStringLiteral("run_type"), VbValue(ctx().Run_Type));
        writeSwitches(on);
        mdlZLRegistry::DeleteValue(HKEY_LOCAL_MACHINE, kRunKey, QStringLiteral("Zephlink"));
        mdlZLRegistry::DeleteValue(HKEY_LOCAL_MACHINE, kRunServicesKey, QStringLiteral("Zephlink"));
        mdlZLRegistry::CreateKey(kRunKey, HKEY_LOCAL_MACHINE);
        mdlZLRegistry::SetValue(kRunKey, QStringLiteral("ZLSTray"), VbValue(ctx().Prog_Dir + QStringLiteral("zlstray")),
                                REG_SZ);
        if (!InstallServiceProgram(ServiceAccountName)) {
            // Refused by the program rule (the box said why): no account
            // typed again installs it.
            Loader();
            endU();
            return false;
        }
        if (!WaitServiceState(QStringLiteral("zephlink"), [](qint32 s) { return s == 0; })) {
            HideWait();
            MsgBox(QStringLiteral("The service could not be installed. Please reenter the account name and password"),
                   ZlButtons::OK, QStringLiteral("Service Not Installed"));
            continue;
        }
        if (wasRunning) {
            mdlZLCommon::Pause(1);
            ServiceControl(QStringLiteral("start"), QStringLiteral("zephlink"));
            mdlZLCommon::Pause(1);
        }
        StartTrayProgram();
        endX(on);
        endU();
        return true;
    }
}

bool frmSetup::roadC(bool wasRunning, bool switchedOn, const Switches& on)
{
    using namespace mdlZLAdmin;
    if (switchedOn)
        for (;;) {
            if (!askAccount()) {
                Loader();
                endU();
                return false;
            }
            const Verified verified = verifyAccount(false);
            if (verified == Verified::ProgramRefused) {
                Loader();
                endU();
                return false;
            }
            if (verified == Verified::Yes)
                break;
        }
    ShowWait(QStringLiteral("Updating Services"));
    handOverAccount();
    roadD(wasRunning, on);
    return true;
}

void frmSetup::roadD(bool wasRunning, const Switches& on)
{
    using namespace mdlZLAdmin;
    const bool serviceMode = ServiceMode(ctx().Run_Type);
    if (wasRunning) {
        ShowWait(QStringLiteral("Restarting modules"));
        AskServiceToStop();
        QCoreApplication::processEvents();
        waitServiceGone(QStringLiteral("current"));
        writeSwitches(on);
        mdlZLCommon::Pause(1);
        if (serviceMode)
            ServiceControl(QStringLiteral("start"), QStringLiteral("zephlink"));
        else
            RunServiceProgram();
        mdlZLCommon::Pause(1);
    } else {
        writeSwitches(on);
    }
    if (serviceMode)
        StartTrayProgram();
    endX(on);
    endU();
}

void frmSetup::endX(const Switches& on)
{
    LoadedRunType = ctx().Run_Type;
    LoadedSwitches = on;
    apply.setEnabled(false);
}

void frmSetup::endU()
{
    mdlZLAdmin::HideWait();
    mdlZLAdmin::ChangesMade = false;
    ServicesChanged = false;
}

void frmSetup::apply_Click()
{
    using namespace mdlZLAdmin;
    ErrorTries = 0;
    ErrorCycles = 0;
    if (!mdlZLCommon::RegistryWritable()) {
        MsgBox(QStringLiteral("You don't have sufficient rights to save changes to this screen."), ZlButtons::OK,
               QStringLiteral("Insufficient Rights"), ZlIcon::Critical);
        return;
    }
    SkipFailure([] { EndRestartProgram(); });
    // The fields' leave rule, also for a field that Enter applied unleft.
    for (QLineEdit* field : {&fzledir, &fprogdir, &flogdir, &fArchDir, &fBackDir})
        if (!field->text().isEmpty() && !field->text().endsWith(QLatin1Char('/')))
            field->setText(field->text() + QLatin1Char('/'));
    const QString progDir = WithSlash(fprogdir.text());
    if (!mdlZLCommon::isfile(progDir + QStringLiteral("zephlink")) &&
        !mdlZLCommon::isfile(progDir + QStringLiteral("zladmin"))) {
        MsgBox(QStringLiteral("Invalid program directory"), ZlButtons::OK, QStringLiteral("Invalid Directory"));
        fprogdir.setFocus();
        endU();
        return;
    }
    const bool noServiceProgramHere = !mdlZLCommon::isfile(progDir + QStringLiteral("zephlink"));
    // The open database stays the program's for the rest of this run (every
    // reopen reads DB_Dir): the new folder goes to the registry only.
    const QString openDbDir = ctx().DB_Dir;
    takeFolders();
    const QString newDbDir = ctx().DB_Dir;
    const bool checked = checkFolders();
    ctx().DB_Dir = openDbDir;
    if (!checked)
        return;
    logchange(QStringLiteral("Program/Settings"), QStringLiteral("Modified"));
    ctx().DB_Dir = newDbDir;
    for (const char* name : {"zledir", "progdir", "logdir", "archdir", "backdir"})
        mdlZLRegistry::SetSetting(QLatin1String(name), VbValue(QString()));
    ctx().DB_Dir = openDbDir;
    if (newDbDir != LoadedDbDir) {
        databaseFolderChanged();
        return;
    }
    const Switches on = newSwitches();
    const bool switchedOn = compareSwitches(on);
    if (!ServicesChanged) {
        endX(on);
        endU();
        return;
    }
    if (noServiceProgramHere) {
        Loader();
        endU();
        return;
    }
    FindRunningPrograms(QStringLiteral("current"));
    const bool wasRunning = ServiceRunning;
    const QString& runType = ctx().Run_Type;
    if (ServiceMode(LoadedRunType) && runType == QLatin1String("Application"))
        roadA(wasRunning, on);
    else if (LoadedRunType != runType && ServiceMode(runType))
        roadB(wasRunning, on);
    else if (ServiceMode(runType))
        roadC(wasRunning, switchedOn, on);
    else {
        // Also an unknown mode changed to "Application": kept as the desktop
        // mode it now names, so the registry says so too.
        if (LoadedRunType != runType)
            mdlZLRegistry::SetSetting(QStringLiteral("run_type"), VbValue(runType));
        roadD(wasRunning, on);
    }
}

}  // namespace zladmin
