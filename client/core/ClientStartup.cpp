// QCNet::main: the client's start-up road, in its fixed order, from the
// settings to the shown send window with its timer running. Each step runs
// under the road's own error handling: a refused database password asks for
// one, an unreachable database offers another folder, anything else goes to
// the error routine; then the step runs again.
#include "client/core/ClientLogin.h"
#include "client/core/ClientWindowRegistry.h"
#include "client/core/ClientErrorReporter.h"
#include "client/core/PresetWindows.h"
#include "client/core/Presets.h"
#include "client/core/about_form.h"
#include "client/core/frmGroupMembers.h"
#include "client/core/frmInfo.h"
#include "client/core/frmMorePresets.h"
#include "client/core/local_users_form.h"
#include "client/core/setup_form.h"
#include "client/core/QCNet.h"
#include "client/core/frmDBPassword.h"
#include "client/core/frmNewDBLocation.h"
#include "client/core/frmServerList.h"
#include "client/core/serverwait_form.h"
#include "client/core/ServerList.h"
#include "client/send/HelpContents.h"
#include "client/send/options_form.h"
#include "client/send/send_form.h"
#include "client/queues/QueueWindows.h"
#include "shared/db/ConnectionFile.h"
#include "shared/db/RecordSet.h"
#include "shared/db/mdlDatabase.h"
#include "shared/files/mdlZLCommonFiles.h"
#include "shared/log/mdlZLErrorLogging.h"
#include "shared/forms/ModuleEntry.h"
#include "shared/log/ErrorGuard.h"
#include "shared/net/mdlZLCommonNet.h"
#include "shared/process/DataWait.h"
#include "shared/process/mdlZLCommonProcess.h"
#include "shared/registry/mdlZLRegistry.h"
#include "shared/widgets/ZlPrompt.h"
#include "shared/widgets/ZlStartRefusal.h"

#include <QCoreApplication>
#include <QDate>
#include <QFileInfo>
#include <QLocale>

#include <cstdio>
#include <optional>

namespace QCNet {

namespace {

struct StartSettings {
    std::optional<qint32> dbversion;
    bool gui_enabled = true;
    bool client_security = false;
    bool admin_security = false;
};

void LetEventsRun() { QCoreApplication::processEvents(); }

void OfferNewLocation()
{
    zlc::frmNewDBLocation dialog;
    dialog.Load();
    Prompt().RunModal(dialog);
}

// The road's handling of one failed step; returns when the step may run again.
void HandleRoadError(const ZlError& e)
{
    const int n = e.number;
    if (n == 3031) {
        MsgBox(QStringLiteral("A password is required for the database"), ZlButtons::OK,
               QStringLiteral("Invalid Password"));
        zlc::frmDBPassword dialog;
        dialog.Load();
        Prompt().RunModal(dialog);
        if (DialogCancelled)
            EndProgram(0);
        return;
    }
    const bool notOpen = !Db || !Db->IsOpen();
    if (n == 3051 || (n == 91 && notOpen) || (n >= 3000 && n <= 4000)) {
        // A folder the user has no right to comes with its line, its fix
        // too: the box is where a desktop user looks.
        if (n == 3051 || n == 91)
            SayAccessDenied(n == 3051 ? e.description : QString());
        if (NewLocationOffered != 0)
            EndProgram(0);
        NewLocationOffered = 1;
        OfferNewLocation();
        return;
    }
    HandleError(e, QStringLiteral("Procedure: main"));
}

template <class Step>
auto RoadStep(Step&& step) -> decltype(step())
{
    return RetriedAfter(HandleRoadError, std::forward<Step>(step));
}

void FirstRunSetup()
{
    Settings.DB_Dir = mdlZLCommon::HomeFolder() + QStringLiteral("/Database/");
    Settings.Sender = QStringLiteral("%LoginName%");
    Settings.MinimizeToTaskBar = true;
    FirstRun = true;
    // Leaving the setup window without applying ends the program there.
    if (!OpenWindow(QStringLiteral("setup_form")))
        EndProgram(0);
    FirstRun = false;
}

void ChooseServer()
{
    LetEventsRun();
    // A list passed over says so where a desktop program's refusals go, and
    // counts as none.
    QString passedOver;
    const bool listed = HasServerList(ProgramFolder(), &passedOver);
    if (!passedOver.isEmpty())
        std::fprintf(stderr, "%s\n", passedOver.toLocal8Bit().constData());
    if (listed) {
        zlc::frmServerList dialog;
        dialog.Load();
        Prompt().RunModal(dialog);
        return;
    }
    // A server list means several copies may run, each on its own server.
    static bool instanceHeld = false;
    if (!instanceHeld && !ModuleEntry::AcquireUserSingleInstance(QStringLiteral("ZephlinkClient"))) {
        MsgBox(QStringLiteral("Another copy of the Zephlink Client is already running.  Quitting..."), ZlButtons::OK,
               QStringLiteral("Duplicate Application"));
        EndProgram(0);
    }
    instanceHeld = true;
}

// A line of the road's own, where a desktop user's terminal and the
// client's log read it.
void SayLine(const QString& line)
{
    mdlZLErrorLogging::WriteLogLine(line);
    std::fprintf(stderr, "zlc: %s\n", line.toLocal8Bit().constData());
    std::fflush(stderr);
}

// A file that stands in the folder and the rule passes over (the
// connection file, or a link at the SQLite file that is not the
// operator's) opens no database, never the other one in its place: the
// start ends with the file's line, in the program's log, in a box and on
// standard error.
void RefusePassedOverFile(const QString& folder)
{
    const QString line = ConnectionFile::RefusalIn(folder);
    if (line.isEmpty())
        return;
    SayLine(line);
    ZlStartRefusal::Show(QStringLiteral("Zephlink Client"), {line});
    EndProgram(1);
}

void CheckDatabaseFolder()
{
    // A folder that stands there and holds nothing for this account (the
    // rule refuses it, or the account may not open it) is an access
    // failure, not a folder without a database: the road's access error
    // offers another folder once and ends when it comes again.
    RoadStep([] {
        const ConnectionFile::Reading folder = ConnectionFile::Read(Settings.DB_Dir, false);
        if (folder.FolderHoldsNothing()) {
            SayLine(folder.folderLine);
            throw ZlError(3051, folder.folderLine, Settings.DB_Dir);
        }
        // One that cannot be reached now is a folder without a database,
        // whose line says why.
        if (folder.FolderUnreachable())
            SayLine(folder.folderLine);
        RefusePassedOverFile(Settings.DB_Dir);
    });
    if (HoldsDatabase(Settings.DB_Dir))
        return;
    OfferNewLocation();
    RefusePassedOverFile(Settings.DB_Dir);
    if (!HoldsDatabase(Settings.DB_Dir))
        EndProgram(0);
}

StartSettings OpenStartDatabase()
{
    return RoadStep([] {
        // A file of the database this user may not open is the road's
        // access failure, as a folder that holds nothing for the user is:
        // said with its line, never the error routine's rounds over a
        // right that no retry brings.
        if (const QString denied = OpenDatabaseUnlessDenied(); !denied.isEmpty()) {
            SayLine(denied);
            throw ZlError(3051, denied, Settings.DB_Dir);
        }
        auto rs = Db->OpenRecordset(QStringLiteral(
            "SELECT \"dbversion\", \"gui_enabled\", \"client_security\", \"admin_security\", \"retry_interval\" FROM "
            "\"settings\""));
        if (rs->Eof())
            throw ZlError(3021, QStringLiteral("No current record."));
        StartSettings s;
        s.dbversion = rs->Fields(QStringLiteral("dbversion")).toCLng();
        // A Null switch: the client enabled, security off.
        s.gui_enabled = rs->Fields(QStringLiteral("gui_enabled")).toCBool().value_or(true);
        s.client_security = rs->Fields(QStringLiteral("client_security")).toCBool().value_or(false);
        s.admin_security = rs->Fields(QStringLiteral("admin_security")).toCBool().value_or(false);
        RetryInterval = rs->Fields(QStringLiteral("retry_interval")).toCLng().value_or(0);
        LetEventsRun();
        return s;
    });
}

void CheckVersionAndSwitch(const StartSettings& s)
{
    if (s.dbversion.value_or(0) != 1000) {
        MsgBox(QStringLiteral("The Zephlink Client cannot start. This version of the Zephlink Client does not match the "
                              "software version on the paging server."),
               ZlButtons::OK, QStringLiteral("Version Mismatch"));
        OfferNewLocation();
        Db->CloseDb();
        EndProgram(0);
    }
    if (!s.gui_enabled) {
        MsgBox(QStringLiteral("The Zephlink Client interface is not enabled on the paging server"), ZlButtons::OK,
               QStringLiteral("Client Disabled"));
        Db->CloseDb();
        EndProgram(0);
    }
}

struct ControlRow {
    bool running = false;
    QDateTime stamp;
};

ControlRow ReadControl()
{
    return RoadStep([] {
        auto rs = Db->OpenRecordset(QStringLiteral("SELECT \"sched_state\", \"zephlink_time\" FROM \"control\""));
        if (rs->Eof())
            throw ZlError(3021, QStringLiteral("No current record."));
        ControlRow c;
        c.running = rs->Fields(QStringLiteral("sched_state")).toCBool().value_or(false);
        c.stamp = rs->Fields(QStringLiteral("zephlink_time")).toCDate().value_or(QDateTime());
        return c;
    });
}

void UseLocalTime()
{
    MsgBox(QStringLiteral("Unable to synchronize time with the scheduler. Using local time"), ZlButtons::OK,
           QStringLiteral("Using Local Time"));
    TimeNotSynchronized = true;
}

void ClockOffset()
{
    ctx().ServerTimeOffset = 0;
    if (!Settings.SyncTimeWithServer) {
        TimeNotSynchronized = false;
        return;
    }
    if (UseSqlServer) {
        RoadStep([] { mdlDatabase::TakeStartOffset(*Db); });
        TimeNotSynchronized = false;
        return;
    }
    if (mdlZLRegistry::GetSetting(QStringLiteral("sched_reg_run")).toText().toLower() == QLatin1String("true")) {
        TimeNotSynchronized = false;
        return;
    }
    const ControlRow first = ReadControl();
    if (!first.running) {
        UseLocalTime();
        return;
    }
    // The scheduler writes its stamp every 3 s: the offset is taken right
    // after a new stamp, when the stamp is the scheduler's "now".
    // No event tells of a new stamp: it is looked at every half second, for
    // at most five seconds.
    ControlRow now = first;
    DataWait::For(WaitClock::Real(), 5000, [&] {
        now = ReadControl();
        return now.stamp != first.stamp;
    }, {}, 500);
    if (now.stamp == first.stamp) {
        UseLocalTime();
        return;
    }
    ctx().ServerTimeOffset = double(QDateTime::currentDateTime().msecsTo(now.stamp)) / 86400000.0;
    TimeNotSynchronized = false;
}

bool DatesMonthFirst()
{
    const QLocale locale = QLocale::system();
    const QString format = locale.dateFormat(QLocale::ShortFormat);
    return format.indexOf(QLatin1Char('M')) < format.indexOf(QLatin1Char('d'));
}

void ShowSendWindow()
{
    auto* send = new zlc::send_form;  // lives until the program ends
    if (!zlc::frmServerList::ChosenServerCaption.isEmpty())
        send->setWindowTitle(QStringLiteral("Zephlink Client - ") + zlc::frmServerList::ChosenServerCaption);
    send->Load();
    send->show();
    LetEventsRun();
    send->show_users();
}

}  // namespace

bool HoldsDatabase(const QString& folder)
{
    if (folder.isEmpty())
        return false;
    // What the rule refuses there holds no database: its line says why.
    if (const QString line = ConnectionFile::RefusalIn(folder); !line.isEmpty()) {
        SayLine(line);
        return false;
    }
    return ConnectionFile::DatabaseIn(folder);
}

QString ProgramFolder()
{
    const QString own = OwnFolderForTest.isEmpty() ? QCoreApplication::applicationDirPath() : OwnFolderForTest;
    return own.endsWith(QLatin1Char('/')) ? own : own + QLatin1Char('/');
}

QString CommandLine()
{
    const QStringList words = CommandLineForTest.isEmpty() ? QCoreApplication::arguments().mid(1) : CommandLineForTest;
    return words.join(QLatin1Char(' '));
}

void UseDbDir() { ctx().DB_Dir = Settings.DB_Dir; }

QString DeniedAccessLine(const ZlError& error)
{
    if (error.number != 70)
        return QString();
    // A refusal comes as its line; the system's bare cause gets the file.
    if (error.description != ZlErrorTextForNumber(70) || error.source.isEmpty())
        return error.description;
    return QStringLiteral("File cannot be opened (") + error.description + QStringLiteral(") - no database is opened: ") +
           error.source;
}

QString OpenDatabaseUnlessDenied()
{
    try {
        OpenDatabase();
        return QString();
    } catch (const ZlError& e) {
        const QString denied = DeniedAccessLine(e);
        if (denied.isEmpty())
            throw;
        return denied;
    }
}

void SayAccessDenied(const QString& line)
{
    const QString text = QStringLiteral("Unable to access the paging server's database. This is usually caused by "
                                        "insufficient rights.");
    MsgBox(line.isEmpty() ? text : text + QStringLiteral("\n\n") + line, ZlButtons::OK, QStringLiteral("Access Denied"));
}

void OpenDatabase()
{
    if (Db->IsOpen())
        return;
    UseDbDir();
    ctx().DB_Password = RunPassword.isEmpty() ? Settings.DB_Password : RunPassword;
    Db->OpenDb(1, true);
}

void main()
{
    ProcessContext& c = ctx();
    zlc::about_form::Register();
    zlc::setup_form::Register();
    zlc::options_form::Register();
    zlc::local_users_form::Register();
    zlc::frmInfo::Register();
    zlc::frmGroupMembers::Register();
    zlc::preset_form::Register();
    zlc::frmMorePresets::Register();
    zlc::RegisterQueueWindows();
    zlc::RegisterHelpContents();
    ErrorCount = 0;
    ErrorSeries = 0;
    c.ModuleName = QStringLiteral("ZephlinkClient");
    c.LogEnabled = false;
    InstallErrorReporter();
    Db = std::make_unique<DBObject>();
    SentTransactions.Clear();
    SentTransactions.GrowSize = 100;
    ModuleEntry::ApplyEngineOptions(ModuleEntry::DrawEngineOptions(500));
    NewLocationOffered = 0;
    ProgramName = QStringLiteral("ZephlinkClient");
    zlc_get_reg_values();
    c.SyncTimeWithServer = Settings.SyncTimeWithServer;
    zlc::ShowServerWait();
    LetEventsRun();
    if (Settings.DB_Dir.isEmpty())
        FirstRunSetup();
    FirstRun = false;
    RoadStep([] { PrepareStartPresets(); });
    ChooseServer();
    CheckDatabaseFolder();
    const StartSettings s = OpenStartDatabase();
    CheckVersionAndSwitch(s);
    ClockOffset();
    RoadStep([&] { StartupLogin(s.client_security, s.admin_security); });
    CreatorMachine = mdlZLCommon::GetComputerName().left(40);
    LetEventsRun();
    MonthFirstDates = DatesMonthFirst();
    LetEventsRun();
    zlc::UnloadServerWait();
    LetEventsRun();
    ShowLocalRecipients = true;
    ShowSendWindow();
    RoadStep([] { LoadStartPresets(); });
    SendForm->repeat_timer.setInterval(100);
    SendForm->repeat_timer.start();
}

}  // namespace QCNet
