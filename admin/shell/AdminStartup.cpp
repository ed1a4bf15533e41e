// mdlZLAdmin::main: the start-up road from the command line to the main
// window, in its fixed order.
#include "admin/shell/AdminDatabaseStart.h"
#include "admin/shell/AdminOsUser.h"
#include "admin/shell/AdminShellPrompt.h"
#include "admin/shell/StartupDialogs.h"
#include "admin/shell/first_setup.h"
#include "admin/shell/frmLogin.h"
#include "admin/shell/mdlZLAdmin.h"
#include "admin/shell/tadmin.h"
#include "admin/shell/treeform.h"
#include "shared/db/DBObject.h"
#include "shared/db/RecordSet.h"
#include "shared/db/mdlDatabase.h"
#include "shared/files/FolderMaker.h"
#include "shared/files/OwnFolder.h"
#include "shared/files/mdlZLCommonFiles.h"
#include "shared/forms/ModuleEntry.h"
#include "shared/log/ErrorGuard.h"
#include "shared/net/mdlZLCommonNet.h"
#include "shared/process/ProgramStart.h"
#include "shared/process/mdlZLCommonProcess.h"
#include "shared/registry/mdlZLRegistry.h"
#include "shared/text/mdlZLCommonScramble.h"
#include "shared/widgets/ZlPrompt.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QEvent>
#include <QEventLoop>
#include <QLocale>
#include <QTime>

namespace mdlZLAdmin {

namespace {

struct RoadSwitches {
    bool showLogin = false;
    bool firstRun = false;
};

void LetEventsRun() { QCoreApplication::processEvents(); }

// Runs window events until the window is hidden, and returns on the hide
// itself rather than at the next look.
void WaitWhileVisible(QWidget& window)
{
    if (!window.isVisible())
        return;
    QEventLoop loop;
    struct HideWatch : QObject {
        QEventLoop* loop = nullptr;
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::Hide)
                loop->quit();
            return false;
        }
    } watch;
    watch.loop = &loop;
    window.installEventFilter(&watch);
    loop.exec();
    window.removeEventFilter(&watch);
}

RoadSwitches ReadCommandLine()
{
    const QStringList words = CommandLineForTest.isEmpty() ? QCoreApplication::arguments().mid(1) : CommandLineForTest;
    const QString line = words.join(QLatin1Char(' '));
    RoadSwitches s;
    ctx().ArchiveMode = line.contains(QLatin1String("/archive"));
    ArchiveImportMode = line.contains(QLatin1String("/archiveimport"));
    s.showLogin = line.contains(QLatin1String("/showlogin"));
    return s;
}

void DefaultEmptyFolders()
{
    ProcessContext& c = ctx();
    const QString home = mdlZLCommon::HomeFolder() + QLatin1Char('/');
    const struct {
        QString* folder;
        const char* sub;
    } defaults[] = {{&c.DB_Dir, "Database/"}, {&c.Log_Dir, "Logs/"}, {&c.Archive_Dir, "Archive/"},
                    {&c.Backup_Dir, "Database/Backup/"}};
    for (const auto& d : defaults)
        if (d.folder->isEmpty())
            *d.folder = home + QLatin1String(d.sub);
}

bool IsFirstRun()
{
    const ProcessContext& c = ctx();
    if (c.Prog_Dir.isEmpty() || c.DB_Dir.isEmpty() || c.Log_Dir.isEmpty() || c.Archive_Dir.isEmpty() ||
        c.Backup_Dir.isEmpty())
        return true;
    if (!ConnectionFile::DatabaseIn(c.DB_Dir))
        return true;
    return !mdlZLCommon::isfile(c.Prog_Dir + QStringLiteral("zladmin"));
}

void WriteFirstRunSwitches()
{
    using mdlZLRegistry::SetSetting;
    const QStringList names = zladmin::first_setup::SwitchNames();
    if (!mdlZLCommon::isfile(ctx().Prog_Dir + QStringLiteral("zephlink"))) {
        ServiceProgramMissing = true;
        // Scheduler, ASCII, mail, serial, TAP, web, then connectors 1 to 16.
        for (const char* name : {"sched_reg_run", "rizedavi_reg_run", "roverid_reg_run", "dazazuzaz_reg_run",
                                 "vedezo_reg_run", "zovera_reg_run"})
            SetSetting(QLatin1String(name), VbValue(QStringLiteral("False")));
        for (int n = 1; n <= 16; ++n)
            SetSetting(QStringLiteral("connector_reg_run_%1").arg(n), VbValue(QStringLiteral("False")));
        return;
    }
    if (mdlZLRegistry::ValueExists(mdlZLRegistry::ServicesKey, QStringLiteral("Sched_Run"),
                                   HKEY_LOCAL_MACHINE) == QLatin1String("True")) {
        // An earlier installation: only its connector switches are carried over.
        for (int n = 1; n <= 16; ++n)
            if (mdlZLRegistry::QueryValueLM(mdlZLRegistry::ServicesKey, QStringLiteral("Dialer%1_Run").arg(n))
                    .toLower() == QLatin1String("true"))
                SetSetting(QStringLiteral("connector_reg_run_%1").arg(n), VbValue(QStringLiteral("True")));
        return;
    }
    const auto put = [](const char* name, bool on) {
        SetSetting(QLatin1String(name), VbValue(on ? QStringLiteral("True") : QStringLiteral("False")));
    };
    put("sched_reg_run", true);
    put("rizedavi_reg_run", true);
    put("roverid_reg_run", true);
    put("zovera_reg_run", true);
    put("dazazuzaz_reg_run", false);
    put("vedezo_reg_run", false);
    put("connector_reg_run_1", true);
    for (int n = 2; n <= 16; ++n)
        SetSetting(QStringLiteral("connector_reg_run_%1").arg(n), VbValue(QStringLiteral("False")));
}

void FirstRun()
{
    ProcessContext& c = ctx();
    if (!IsAdminUser()) {
        MsgBox(QStringLiteral("ZL Admin must be 'Run as administrator' the first time it is started."), ZlButtons::OK,
               QStringLiteral("Insufficient Rights"), ZlIcon::Information);
        EndProgram(0);
    }
    const QString own = OwnFolderForTest.isEmpty() ? QCoreApplication::applicationDirPath() : OwnFolderForTest;
    c.Prog_Dir = mdlZLCommon::LongPathName(own) + QLatin1Char('/');
    DefaultEmptyFolders();
    WriteFirstRunSwitches();
    c.ZLM_Port = QStringLiteral("10101");
    c.ZLM_Enabled = true;
    zladmin::first_setup dialog;
    dialog.Load();
    Prompt().ShowModeless(dialog);
    WaitWhileVisible(dialog);
    // Closed without a completed Apply: its unload has ended the program.
    if (!dialog.SetupApplied())
        EndProgram(0);
    LetEventsRun();
    DefaultEmptyFolders();
    for (int n = 1; n <= 3; ++n)
        c.ZLM_IP[n].clear();
    mdlZLRegistry::SaveSettings();
}

[[noreturn]] void FatalEnd(const QString& text)
{
    MsgBox(text, ZlButtons::OK, QStringLiteral("Fatal Error"), ZlIcon::Information);
    EndProgram(1);
}

// A home that is not there is most often a mistyped ZEPHLINK_HOME: the user
// hears of it, with its path, before anything is written, and the folder is
// made only when the setup is to go on there.
void EnsureHome()
{
    const QString home = mdlZLCommon::HomeFolder();
    if (mdlZLCommon::isdir(home))
        return;
    if (MsgBox(QStringLiteral("The home folder %1 does not exist.  Do you want to create it and set up ZL Admin "
                              "there?")
                   .arg(home),
               ZlButtons::YesNo, QStringLiteral("Home Folder Not Found")) != ZlAnswer::Yes)
        EndProgram(0);
    if (!FolderMaker::Open(home).IsOpen())
        FatalEnd(QStringLiteral("Unable to create the home folder ") + home);
}

void EnsureFolder(const QString& folder, const QString& failure, OwnFolder::Rule rule = OwnFolder::Rule::Owned)
{
    if (mdlZLCommon::isdir(folder))
        return;
    // Made inside the folders on its way as rule opens them (the home's for
    // a folder of the home): never through a link nor into a folder others
    // may write.
    const OwnFolder made(folder, rule, FolderMaker::kMode);
    if (!made.IsOpen() && !failure.isEmpty())
        FatalEnd(made.Refused() ? failure + QStringLiteral(": ") + made.RefusalLine() : failure);
    LetEventsRun();
}

// One file of the program folder or Database/ copied out by the program
// rule (ProgramStart::InstallCopy); a refusal goes to the log and to the
// box the start shows for what it cannot do.
void InstallCopy(const QString& source, const QString& target, const QString& name)
{
    QString refusal;
    if (ProgramStart::InstallCopy(source, target, ServedFile(name),
                                  InstalledProgram(name) ? QStringLiteral("Program") : QStringLiteral("File"), &refusal) ||
        refusal.isEmpty())
        return;
    WriteAdminLog(refusal);
    MsgBox(refusal, ZlButtons::OK, QStringLiteral("Warning"));
}

const QStringList& WebFiles()
{
    static const QStringList files = {
        QStringLiteral("basic.htm"),    QStringLiteral("anyuser.htm"),  QStringLiteral("ad-hoc.htm"),
        QStringLiteral("multipage.htm"), QStringLiteral("list.htm"),    QStringLiteral("guilist.htm"),
        QStringLiteral("pager.gif"),    QStringLiteral("zephlinkwebclient.gif"), QStringLiteral("formdock"),
        QStringLiteral("formdock-old"), QStringLiteral("formdata"),     QStringLiteral("beepsend"),
        QStringLiteral("beepsend32")};
    return files;
}

void PrepareFolders()
{
    const ProcessContext& c = ctx();
    EnsureFolder(c.Log_Dir + QStringLiteral("badmsg"), QStringLiteral("Unable to create bad message directory"));
    EnsureFolder(c.DB_Dir + QStringLiteral("MailIn"), QStringLiteral("Unable to create mail folders"));
    EnsureFolder(c.DB_Dir + QStringLiteral("MailOut"), QStringLiteral("Unable to create mail folders"));
    // The archive folder may lie outside the home (decision 12's rule).
    EnsureFolder(c.Archive_Dir, QString(), OwnFolder::Rule::Trusted);
    EnsureFolder(c.Backup_Dir, QString());
    // The database folder keeps the web files that the interface pages
    // install for the web server later: served copies from the start, so
    // that what is installed from here stays readable by the server.
    // What is copied is taken only as the program rule takes it (the web
    // server runs the programs, serves the pages): a refused one is not
    // copied, and says so.
    for (const QString& file : WebFiles()) {
        if (!mdlZLCommon::isfile(c.DB_Dir + file) && mdlZLCommon::isfile(c.Prog_Dir + file))
            InstallCopy(c.Prog_Dir + file, c.DB_Dir + file, file);
        LetEventsRun();
    }
}

void CopyFirstRunFiles(const StartSettings& s)
{
    const QString& db = ctx().DB_Dir;
    const auto copyInto = [&](const QString& folder, const QStringList& files) {
        if (folder.isEmpty() || !mdlZLCommon::isdir(folder))
            return;
        for (const QString& f : files)
            SkipFailure([&] {
                if (mdlZLCommon::isfile(db + f))
                    InstallCopy(db + f, folder + f, f);
            });
    };
    copyInto(s.rizedavi_path, {QStringLiteral("beepsend"), QStringLiteral("beepsend32")});
    copyInto(s.zoveracgi_path, {QStringLiteral("formdock"), QStringLiteral("formdock-old"), QStringLiteral("formdata")});
    LetEventsRun();
}

void SeedGlobalTemplate()
{
    RoadStep([] {
        auto rs = AdminDb->OpenRecordset(
            QStringLiteral("SELECT \"name\" FROM \"templates\" WHERE \"type\" = 0 AND \"name\" = 'global' LIMIT 1"));
        if (!rs->Eof())
            return;
        const QString settings = QStringLiteral(
            "SubjectDelimiter = \\013\\010|\\013|\\010\r\nSubjectSearchLength = 40\r\nInternetDomain = "
            "example.com\r\nSMTPHelloHost = %InternetDomain%\r\nSMTPSubjectDefault = Text Message\r\n");
        AdminDb->Execute(QStringLiteral("INSERT INTO \"templates\" (\"type\", \"name\", \"subject\", \"body\", "
                                        "\"settings\") VALUES (0, 'global', '', '', ?)"),
                         -1, {settings});
    });
}

// The marker login: an account of the system user whose password is the
// scrambled marker logs in without the dialog.
void MarkerLogin(const QString& osName)
{
    RoadStep([&] {
        auto rs = AdminDb->OpenRecordset(
            QStringLiteral("SELECT \"password\", \"rights\", \"alias\" FROM \"security\" WHERE \"username\" = ?"), 8,
            true, true, -1, {osName});
        if (rs->Eof() || rs->Fields(QStringLiteral("password")).toText() !=
                             mdlZLCommon::Scramble(QStringLiteral("%Ntlogon%")))
            return;
        LoginRights = rs->Fields(QStringLiteral("rights")).toCLng().value_or(0);
        const QString alias = rs->Fields(QStringLiteral("alias")).toText();
        if (!alias.isEmpty())
            LoginAlias = alias;
    });
}

void Login(const StartSettings& s, const RoadSwitches& sw)
{
    LoginName.clear();
    LoginAlias.clear();
    LoginRights = 0;
    if (!s.admin_security || ArchiveImportMode) {
        LoginRights = 32767;
    } else {
        const QString osName = OsUserName();
        LoginName = osName;
        LoginAlias = osName;
        // No passwd entry, no automatic login.
        if (!sw.showLogin && !osName.isEmpty())
            MarkerLogin(osName);
        const bool noLoginOption =
            mdlZLRegistry::QueryValueLM(mdlZLRegistry::ProductKey, QStringLiteral("NoLoginOption")).toLower() ==
            QLatin1String("true");
        if (LoginRights == 0 && (!noLoginOption || sw.showLogin)) {
            zladmin::frmLogin dialog;
            dialog.Load();
            Prompt().RunModal(dialog);
        }
    }
    if ((LoginRights & 2047) == 0) {
        if (!DialogCancelled)
            MsgBox(QStringLiteral("You don't have sufficient rights to start ZL Admin"), ZlButtons::OK,
                   QStringLiteral("Insufficient Rights"), ZlIcon::Information);
        AdminDb->CloseDb();
        EndProgram(0);
    }
}

void RegionalValues()
{
    MachineName = mdlZLCommon::GetComputerName();
    const QLocale locale = QLocale::system();
    MonthFirstDates = locale.toDate(QStringLiteral("01/02/1999"), locale.dateFormat(QLocale::ShortFormat)) ==
                          QDate(1999, 1, 2) ||
                      locale.dateFormat(QLocale::ShortFormat).indexOf(QLatin1Char('M')) <
                          locale.dateFormat(QLocale::ShortFormat).indexOf(QLatin1Char('d'));
    TimeFormatName = locale.toString(QTime::currentTime(), QLocale::LongFormat).toLower().contains(QLatin1Char('m'))
                         ? QStringLiteral("Medium Time")
                         : QStringLiteral("Short Time");
}

double DaysFromNowTo(const QDateTime& stamp)
{
    return double(QDateTime::currentDateTime().msecsTo(stamp)) / 86400000.0;
}

void ClockOffset()
{
    ProcessContext& c = ctx();
    c.ServerTimeOffset = 0;
    TimeNotSynchronized = false;
    if (!c.SyncTimeWithServer)
        return;
    if (UsingSqlServer) {
        RoadStep([] { mdlDatabase::TakeStartOffset(*AdminDb); });
        return;
    }
    if (mdlZLRegistry::GetSetting(QStringLiteral("sched_reg_run")).toText().toLower() != QLatin1String("true"))
        return;
    const auto readStamp = [](bool& running) {
        return RoadStep([&] {
            auto rs = AdminDb->OpenRecordset(QStringLiteral("SELECT \"sched_state\", \"zephlink_time\" FROM \"control\""));
            running = !rs->Eof() && rs->Fields(QStringLiteral("sched_state")).toCBool().value_or(false);
            return rs->Eof() ? QDateTime() : rs->Fields(QStringLiteral("zephlink_time")).toCDate().value_or(QDateTime());
        });
    };
    bool running = false;
    const QDateTime first = readStamp(running);
    if (!running) {
        TimeNotSynchronized = true;
        return;
    }
    // The scheduler writes its clock every few seconds: the offset is taken
    // right after a new stamp, when the stamp is the scheduler's "now".
    QDateTime stamp = first;
    for (int pauses = 0; stamp == first && pauses < 10; ++pauses) {
        mdlZLCommon::Pause(0.5);
        stamp = readStamp(running);
    }
    if (stamp == first) {
        TimeNotSynchronized = true;
        return;
    }
    c.ServerTimeOffset = DaysFromNowTo(stamp);
}

bool NoRecipients()
{
    return RoadStep([] { return AdminDb->OpenRecordset(QStringLiteral("SELECT 1 FROM \"users\" LIMIT 1"))->Eof(); });
}

void ShowMainWindow()
{
    auto* main = zladmin::MainWindow();
    if (!main) {
        main = new zladmin::tadmin;  // lives until the program ends
        main->Load();
    }
    auto* tree = new zladmin::treeform(main);  // owned by the main window's client area
    main->show();
    tree->show();
    main->Form_Resize();
    tree->Load();
    ChangesMade = false;
    zladmin::UnloadStartupWindow();
    tree->setFocus();
    tree->Form_Activate();
}

}  // namespace

bool ServedFile(const QString& name)
{
    // The senders are run by the family's own account and group alone.
    return name != QLatin1String("beepsend") && name != QLatin1String("beepsend32");
}

bool InstalledProgram(const QString& name)
{
    static const QStringList programs = {QStringLiteral("beepsend"), QStringLiteral("beepsend32"),
                                         QStringLiteral("formdock"), QStringLiteral("formdock-old"),
                                         QStringLiteral("formdata")};
    return programs.contains(name);
}

int main()
{
    // The audit list and the pages turn every stored stamp into local time.
    mdlZLCommon::KeepLocalZone();
    ProcessContext& c = ctx();
    c.ModuleName = QStringLiteral("ZLAdmin");
    c.LogEnabled = false;
    InitCommonControls();
    InstallErrorReporter();
    static AdminShellPrompt shell;
    SetAdminShell(&shell);
    AdminDb = std::make_unique<DBObject>();
    ModuleEntry::ApplyEngineOptions(ModuleEntry::DrawEngineOptions(500));
    const RoadSwitches sw = ReadCommandLine();
    RoadSwitches road = sw;
    EnsureHome();
    // The lock is held for the life of the process, so a road run again in
    // the same process is no second instance.
    static bool instanceHeld = false;
    if (!c.ArchiveMode && !instanceHeld) {
        instanceHeld = ModuleEntry::AcquireSingleInstance(QStringLiteral("ZLAdmin"));
        if (!instanceHeld) {
            ModuleEntry::StartFailure(QStringLiteral("Another instance of ZL Admin is already running... exiting"),
                                      ModuleEntry::InstanceLockFile(QStringLiteral("ZLAdmin")));
            EndProgram(1);
        }
    }
    zladmin::ShowStartupWindow();
    mdlZLCommon::Pause(0.1);
    AppTitle = QStringLiteral("ZL Admin");
    c.DB_Password.clear();
    mdlZLRegistry::LoadSettings();
    LetEventsRun();
    // What cannot be read is no first run: only a home that holds nothing
    // yet is set up anew.
    RefuseUnreadRegistry();
    RefuseUnusableDatabaseFolder();
    MendPassedOverConnection();
    RefuseUnreadDatabase();
    if (!c.ArchiveMode && IsFirstRun()) {
        road.firstRun = true;
        FirstRun();
    }
    ServiceProgramMissing = !mdlZLCommon::isfile(c.Prog_Dir + QStringLiteral("zephlink"));
    DatabasePresence();
    LetEventsRun();
    if (!c.ArchiveMode)
        PrepareFolders();
    const StartSettings s = OpenStartDatabase();
    if (road.firstRun && !c.ArchiveMode)
        CopyFirstRunFiles(s);
    CheckDatabaseVersion(s.dbversion);
    SeedGlobalTemplate();
    Login(s, road);
    RegionalValues();
    ClockOffset();
    if (!c.ArchiveMode && NoRecipients()) {
        if (!zladmin::MainWindow()) {
            auto* main = new zladmin::tadmin;  // lives until the program ends
            main->Load();
        }
        zladmin::frmRightClick hint;
        hint.Load();
        Prompt().RunModal(hint);
    }
    ShowMainWindow();
    return 0;
}

}  // namespace mdlZLAdmin
