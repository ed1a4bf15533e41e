// The form's frame: load, the tick with its main pass, the pause handshake,
// the clock, the stop request, the first-pass run flags, the orderly stop,
// the tray and the commands. The module watch and the registrations are in
// frmZephlinkWatch.cpp, the calendar jobs in frmZephlinkCalendar.cpp, the
// error routine in frmZephlinkErrors.cpp.
#include "service/frmZephlink.h"
#include "shared/files/OwnFolder.h"

#include "service/frmZephlinkWindow.h"
#include "service/mdlZephlink.h"
#include "shared/db/DBObject.h"
#include "shared/files/FolderMaker.h"
#include "shared/forms/ModuleEntry.h"
#include "shared/log/ErrorGuard.h"
#include "shared/process/ProcessContext.h"
#include "shared/process/ProcessIdentity.h"
#include "shared/process/ProgramStart.h"
#include "shared/process/ServiceHost.h"
#include "shared/db/mdlDatabase.h"
#include "shared/mdlZLCommon.h"
#include "shared/log/mdlZLErrorLogging.h"
#include "shared/registry/mdlZLRegistry.h"
#include "shared/widgets/mdlZephlinkTray.h"

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QProcess>
#include <QTimeZone>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <optional>

namespace {
QPointer<frmZephlink> g_form;

void processEvents()
{
    if (QCoreApplication::instance())
        QCoreApplication::processEvents();
}

// Whether a program name is a module the service supervises (none for any
// other name, the service program's own included) and, if so, whether its
// switch is on here. The names are those of the running flags.
std::optional<bool> ModuleSwitch(const ServiceSwitches& s, const QString& name)
{
    RunningFlags on;
    on.Scheduler = s.Sched;
    on.RizEdavi = s.RizEdavi;
    on.RovErid = on.MailServer = s.RovErid;
    on.ZovEra = s.ZovEra;
    on.VedEzo = s.VedEzo;
    on.DazAzuzaz = s.DazAzuzaz;
    std::copy(std::begin(s.Connector), std::end(s.Connector), std::begin(on.Connector));
    const bool* flag = on.FlagOf(name);
    if (!flag || flag == &on.Service)
        return std::nullopt;
    return *flag;
}
}  // namespace

frmZephlink* ZephlinkForm() { return g_form; }

bool NtServiceMode() { return ctx().Run_Type == QLatin1String("NTService"); }

ServiceSwitches ServiceSwitches::Read()
{
    using mdlZLRegistry::GetSetting;
    auto on = [](const char* name) { return GetSetting(QLatin1String(name)).toCBool().value_or(false); };
    ServiceSwitches s;
    s.Sched = on("sched_reg_run");
    s.RizEdavi = on("rizedavi_reg_run");
    s.RovErid = on("roverid_reg_run");
    s.ZovEra = on("zovera_reg_run");
    s.VedEzo = on("vedezo_reg_run");
    s.DazAzuzaz = on("dazazuzaz_reg_run");
    for (int n = 1; n <= 16; ++n)
        s.Connector[n] = GetSetting(QStringLiteral("connector_reg_run_%1").arg(n)).toCBool().value_or(false);
    s.Stop = on("zephlink_reg_stop");
    return s;
}

frmZephlink::frmZephlink(QObject* parent) : ZlMainForm(QStringLiteral("frmZephlink"), parent)
{
    g_form = this;
    startHidden = [this](const QString& program, const QStringList& args) { StartRecorded(program, args); };
    localNow = [] { return QDateTime::currentDateTime(); };
    repeat_timer.setInterval(1000);
    repeat_timer.setSingleShot(false);
    connect(&repeat_timer, &QTimer::timeout, this, &frmZephlink::repeat_timer_Timer);
    connect(&NTService1, &ServiceHost::stopRequested, this, &frmZephlink::NTService1_Stop);
    // The window exists only where the program runs with widgets.
    if (qobject_cast<QApplication*>(QCoreApplication::instance()))
        window = new frmZephlinkWindow(this);
}

frmZephlink::~frmZephlink()
{
    for (StartPipe& pipe : StartPipes)
        StartLines::Close(pipe.started);
    if (window)
        delete window.data();
}

void frmZephlink::ProgramRefused(const QString& line)
{
    if (RefusedPrograms.contains(line))
        return;
    RefusedPrograms.insert(line);
    ModuleEntry::StartFailure(line, QString());
}

void frmZephlink::StartRecorded(const QString& program, const QStringList& args)
{
    // Whatever it starts (a module, the restart program, the script the
    // shell is given) runs with this program's rights: through the program
    // rule only, so nothing another account could have put or changed.
    // Only a module's plain start runs the start check that hands its
    // standard error over; anything else keeps the null device, so that no
    // program outlives a pipe nobody reads any more.
    using ProgramStart::Way;
    ProgramStart::Request request{.file = program, .args = args};
    if (program == QLatin1String(ProgramStart::kShell) && !args.isEmpty()) {
        request.file = args.first();
        request.way = Way::Script;
        request.args = args.mid(1);
    } else if (!NtServiceMode() && args.isEmpty() && SupervisedProgramNames().contains(ProgramNameOf(program))) {
        request.way = Way::WithLines;
    }
    ProgramStart::Result started = ProgramStart::StartOrLoad(request);
    if (started.Refused()) {
        ProgramRefused(started.refusal);
        return;
    }
    const qint64 pid = started.pid;
    if (started.lines.fd >= 0)
        StartPipes.append({std::move(started.lines), {}});
    if (pid <= 0)
        return;
    // The id is the process that execs the program (the start's last fork),
    // and its start time, the same before and after the exec, is read at
    // once: the program has had no time to end and leave its id to another.
    // One that did ended at its start, and leaves nothing to record.
    const quint64 startTime = ProcessStartTime(pid);
    // Restarts over months must not grow the list: the ended go first, and
    // so do ids that have passed on.
    for (auto it = Started.begin(); it != Started.end();)
        it = ProcessStartTime(it.key()) == it->startTime ? std::next(it) : Started.erase(it);
    if (startTime != 0)
        Started.insert(pid, {ProgramNameOf(program), startTime});
}

void frmZephlink::LogStartLines()
{
    // What a module wrote before a check it passed (a library's warning)
    // went nowhere before either: only a refused start's lines are logged.
    for (auto it = StartPipes.begin(); it != StartPipes.end();) {
        if (StartLines::ReadAvailable(it->started, it->lines)) {
            ++it;
            continue;
        }
        if (it->started.Refused())
            for (const QString& line : std::as_const(it->lines)) {
                if (line.trimmed().isEmpty())
                    continue;
                log("general", line);
                std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
            }
        std::fflush(stderr);
        it = StartPipes.erase(it);
    }
}

QString frmZephlink::StartedAs(const ProcessEntry& e) const
{
    const auto it = Started.constFind(e.pid);
    if (it == Started.constEnd() || e.startTime == 0 || it->startTime != e.startTime)
        return QString();
    return it->name;
}

QString frmZephlink::VersionText()
{
    return QStringLiteral("(v%1.%2.%3)").arg(PROJECT_VERSION_MAJOR).arg(PROJECT_VERSION_MINOR).arg(PROJECT_VERSION_PATCH);
}

QDateTime frmZephlink::NowCorrected() const
{
    QDateTime now = localNow();
    now = now.addMSecs(qint64(ctx().ServerTimeOffset * 86400000.0));
    const QTime t = now.time();
    return QDateTime(now.date(), QTime(t.hour(), t.minute(), t.second()), now.timeZone());
}

// ---- Load, resize, tray, commands ------------------------------------------

void frmZephlink::Form_Load()
{
    ctx().ErrorCount = 0;
    ctx().ErrorStage = 0;
    RetriedAfter([this](const ZlError& e) { errorsub.HandleError(e, QStringLiteral("Procedure: form_load")); },
                 [this] {
                     if (window)
                         static_cast<frmZephlinkWindow*>(window.data())->takeIcon();
                 });
    for (bool& s : SeenRunning)
        s = false;
    FirstPass = true;
    QuitRequested = false;
    const QDateTime now = NowCorrected();
    LastDay = now.date().day();
    LastHour = now.time().hour();
    LastMinute = now.time().minute();
    ClockSyncPending = true;
    TickCount = 2;
    ExportMinutes = -1;
    ImportMinutes = -1;
    // The work files carry scrambled passwords and address lists: they live
    // in a folder of the service's own that nobody else may read, opened by
    // the home's rule (a folder or link another account put there is
    // refused, never written into) and closed to others through what was
    // opened.
    TempFolder = QDir::cleanPath(mdlZLCommon::HomeFolder() + QStringLiteral("/tmp/zephlink")) + QLatin1Char('/');
    TempDir = FolderMaker::Open(TempFolder, 0700);
    if (TempDir.IsOpen())
        TempDir.SetMode(0700);
    else
        log("general", TempDir.Refused() ? TempDir.RefusalLine() + QStringLiteral(" - no export or archive files")
                                         : QStringLiteral("Unable to open ") + TempFolder + QStringLiteral(": ") +
                                               TempDir.Why());
}

QString frmZephlink::WorkFile(const QString& name) const
{
    // The kernel resolves the descriptor's own entry: the folder opened, not
    // whatever stands at its path now.
    if (!TempDir.IsOpen())
        return QString();
    return QStringLiteral("/proc/self/fd/%1/").arg(TempDir.Fd()) + name;
}

void frmZephlink::Form_Resize(bool minimized)
{
    if (minimized)
        go_to_systray();
}

void frmZephlink::go_to_systray()
{
    // Without widgets there is no icon to show: nothing to do, every tick.
    if (!window)
        return;
    QSystemTrayIcon* icon = mdlZephlink::TrayIcon(this);
    mdlZephlink::HookTrayWindow(icon, [this] { SysTrayMouseEventHandler(); });
    TrayIconState = mdlZephlink::AddTrayIcon(icon, window->windowIcon(), QStringLiteral("Zephlink"));
    window->hide();
}

void frmZephlink::SysTrayMouseEventHandler()
{
    if (window) {
        window->raise();
        window->activateWindow();
    }
    if (ZLsystray)
        ZLsystray->popup(QCursor::pos());
}

namespace {
void startShown(const QString& program)
{
    const ProgramStart::Result started = ProgramStart::StartOrLoad(
        {.file = mdlZLCommon::ProgramFolder() + program, .way = ProgramStart::Way::Detached, .hidden = false});
    if (started.Refused()) {
        if (frmZephlink* form = ZephlinkForm())
            form->ProgramRefused(started.refusal);
        else
            ModuleEntry::StartFailure(started.refusal, QString());
    }
    processEvents();
}
}  // namespace

void frmZephlink::Command1_Click() { startShown(QStringLiteral("zladmin")); }
void frmZephlink::Command2_Click() { startShown(QStringLiteral("zlmonitor")); }
void frmZephlink::Command3_Click() { QuitRequested = true; }
void frmZephlink::zladmin_Click() { startShown(QStringLiteral("zladmin")); }
void frmZephlink::zlmonitor_Click() { startShown(QStringLiteral("zlmonitor")); }

void frmZephlink::unload_zephlink_Click()
{
    mdlZephlink::UnhookTrayWindow();
    processEvents();
    processEvents();
    processEvents();
    QuitRequested = true;
}

void frmZephlink::zephlink_Click()
{
    mdlZephlink::UnhookTrayWindow();
    if (window) {
        window->showNormal();
    }
    QCNet_RemoveTrayIcon();
}

// ---- Helpers of the tick ------------------------------------------------------

void frmZephlink::step(const std::function<void()>& f)
{
    BlockFailures own;
    for (;;) {
        try {
            f();
            return;
        } catch (const ZlError& e) {
            if (e.number == 53)
                return;  // "file not found": the statement is passed over
            own.Before();
            errorsub.HandleError(e, QStringLiteral("Procedure: repeat_timer"));
            own.After();
        }
    }
}

DBObject& frmZephlink::db()
{
    if (!MainDb)
        MainDb = std::make_unique<DBObject>();
    return *MainDb;
}

void frmZephlink::freeTickRecordSets()
{
    SettingsRs.reset();
    ControlRs.reset();
    CalendarRs.reset();
    DialersRs.reset();
}

void frmZephlink::openSnapshots()
{
    SettingsRs = db().OpenRecordset(QStringLiteral(
        "SELECT \"sched_poll\", \"rizedavi_enabled\", \"roverid_enabled\", \"zovera_enabled\", \"vedezo_enabled\", "
        "\"dazazuzaz_enabled\", \"log_to_disk\", \"log_level\", \"export_enabled\", \"export_time\", "
        "\"import_enabled\", \"import_time\", \"zovera_path\", \"zoveracgi_path\", \"zoveracgi_url\" FROM \"settings\""));
    reopenControl();
}

void frmZephlink::reopenControl()
{
    ControlRs.reset();
    ControlRs = db().OpenRecordset(QStringLiteral("SELECT * FROM \"control\""));
}

bool frmZephlink::cflag(const char* column) const
{
    if (!ControlRs || ControlRs->Eof())
        return false;
    return ControlRs->Fields(QLatin1String(column)).toCBool().value_or(false);
}

bool frmZephlink::sflag(const char* column) const
{
    if (!SettingsRs || SettingsRs->Eof())
        return false;
    return SettingsRs->Fields(QLatin1String(column)).toCBool().value_or(false);
}

void frmZephlink::writeControl(const QList<VbValue>& pairs)
{
    QueryObject q;
    db().Execute(q.Build(0, QStringLiteral("control"), pairs));
}

void frmZephlink::writeDialers(qint32 n, const QList<VbValue>& pairs)
{
    QueryObject q;
    db().Execute(q.Build(0, QStringLiteral("dialers"), pairs, QStringLiteral("[num] =") + mdlDatabase::SqlNumber(n)));
}

void frmZephlink::log(const char* level, const QString& text)
{
    mdlZLErrorLogging::LogEvent(QLatin1String(level), QStringLiteral("monitor/disk"), QStringLiteral("general"), text);
}

bool frmZephlink::serverDatabase() const
{
    if (ctx().SqlServerMode)
        return true;
    return ConnectionFile::Present(ctx().DB_Dir);
}

void frmZephlink::refresh() { GetProcesses(Running); }

// ---- The tick -------------------------------------------------------------------

void frmZephlink::repeat_timer_Timer()
{
    ctx().ErrorCount = 0;
    ctx().ErrorStage = 0;
    repeat_timer.stop();
    TickCount += 1;
    if (QuitRequested) {
        Form_Unload();
        processEvents();
        mdlZephlink::EndProgram(0);
    }
    if (TrayIconState != 1)
        go_to_systray();
    LogStartLines();
    step([&] { db(); });
    if (TickCount % 3 == 0)
        MainPass();
    freeTickRecordSets();
    if (!stopping_)
        repeat_timer.start(1000);
}

void frmZephlink::MainPass()
{
    passEndsEarly_ = false;
    step([&] { mdlZLRegistry::LoadMonitorSettings(); });
    mdlZLErrorLogging::LogEvent(QStringLiteral("general"), QStringLiteral("monitor"), QStringLiteral("running"), QString());
    step([&] { openSnapshots(); });
    processEvents();
    step([&] {
        if (!SettingsRs || SettingsRs->Eof())
            return;
        zovera_enabled = sflag("zovera_enabled");
        zovera_path = mdlDatabase::NzText(SettingsRs->Fields(QStringLiteral("zovera_path")));
        zoveracgi_path = mdlDatabase::NzText(SettingsRs->Fields(QStringLiteral("zoveracgi_path")));
        zoveracgi_url = mdlDatabase::NzText(SettingsRs->Fields(QStringLiteral("zoveracgi_url")));
    });
    Switches = ServiceSwitches::Read();

    if (cflag("zephlink_pause")) {
        if (FirstPass)
            step([&] { writeControl({QStringLiteral("zephlink_pause"), false}); });
        else
            PauseHandshake();
    }
    if (!FirstPass)
        ClockSynchronisation();
    StopRequest();
    if (ControlRs && !ControlRs->Eof() && !cflag("zephlink_state"))
        step([&] { writeControl({QStringLiteral("zephlink_state"), true}); });
    if (FirstPass) {
        RegisterModules();
        FirstPassRunFlags();
        processEvents();
        step([&] { reopenControl(); });
        processEvents();
    }
    ModuleWatch();
    if (passEndsEarly_)
        return;
    Calendar();
}

bool frmZephlink::schedulerToWatch() const
{
    // Whatever the process list shows at the wait's start: a scheduler
    // killed between its pause request and this wait is gone already.
    return Switches.Sched;
}

bool frmZephlink::schedulerGone(bool watched)
{
    if (!watched)
        return false;
    refresh();
    return !Running.Scheduler;
}

frmZephlink::MaintenanceWait frmZephlink::waitMaintenanceEnd(int checks, bool watchScheduler)
{
    if (serverDatabase()) {
        mdlZLCommon::Pause(1);
        DBObject waitDb;
        MaintenanceWait end = MaintenanceWait::TimedOut;
        for (int i = 0; i < checks && end == MaintenanceWait::TimedOut; ++i) {
            mdlZLCommon::Pause(0.5);
            step([&] {
                auto rs = waitDb.OpenRecordset(QStringLiteral("SELECT \"sched_pause\" FROM \"control\" LIMIT 1"));
                if (!rs->Eof() && !rs->Fields(0).toCBool().value_or(false))
                    end = MaintenanceWait::Ended;
            });
            if (end == MaintenanceWait::TimedOut && schedulerGone(watchScheduler))
                end = MaintenanceWait::SchedulerGone;
        }
        SkipFailure([&] { waitDb.CloseDb(); });
        return end;
    }
    // The maintenance's end is a flag by its presence: only a file the rule
    // takes ends the wait; another at its name is passed over, its line once.
    const QString flag = ctx().DB_Dir + QStringLiteral("connect.flg");
    QString logged;
    for (int i = 0; i < checks; ++i) {
        QString refusal;
        if (OwnFolder::FlagSet(flag, OwnFolder::Rule::Owned, &refusal))
            return MaintenanceWait::Ended;
        if (!refusal.isEmpty() && refusal != logged)
            log("general", logged = refusal);
        if (schedulerGone(watchScheduler))
            return MaintenanceWait::SchedulerGone;
        mdlZLCommon::Pause(0.5);
    }
    return MaintenanceWait::TimedOut;
}

bool frmZephlink::maintenanceWaitOver(MaintenanceWait end)
{
    if (end == MaintenanceWait::TimedOut)
        log("general", QStringLiteral("Timed out waiting for db connect flag"));
    else if (end == MaintenanceWait::SchedulerGone)
        log("general", QStringLiteral("Scheduler ended during its cleanup routine... continuing"));
    return end != MaintenanceWait::SchedulerGone;
}

void frmZephlink::resumeLines()
{
    log("general", QStringLiteral("Module Resumed ") + VersionText());
    log("general", QStringLiteral("Operating System: ") + mdlZLCommon::WindowsVersionText());
    log("general", QStringLiteral("User Account: ") + mdlZLCommon::GetUserName());
    log("general", QStringLiteral("Program Directory: ") + ctx().Prog_Dir);
    log("general", QStringLiteral("Database Directory: ") + ctx().DB_Dir);
    log("general", serverDatabase() ? QStringLiteral("Using SQL Database") : QStringLiteral("Using Jet Database"));
    log("general", QStringLiteral("Log Directory: ") + ctx().Log_Dir);
    log("general", QStringLiteral("Archive Directory: ") + ctx().Archive_Dir);
}

void frmZephlink::PauseHandshake()
{
    log("general", QStringLiteral("Module paused"));
    log("general", QStringLiteral("Running cleanup routine"));
    step([&] { writeControl({QStringLiteral("zephlink_state"), false}); });
    const bool watched = schedulerToWatch();
    // Let go of the database, so that the maintenance has it to itself.
    freeTickRecordSets();
    SkipFailure([&] { FreeDb(); });
    bool gone = !maintenanceWaitOver(waitMaintenanceEnd(360, watched));
    step([&] { openSnapshots(); });
    processEvents();
    int checks = 0;
    while (!gone && cflag("zephlink_pause") && checks < 300) {
        ++checks;
        mdlZLCommon::Pause(0.5);
        step([&] { reopenControl(); });
        processEvents();
        gone = schedulerGone(watched);
        if (gone)
            maintenanceWaitOver(MaintenanceWait::SchedulerGone);
    }
    if (checks == 300)
        log("general", QStringLiteral("Timed out wating for pause to clear"));
    step([&] {
        writeControl({QStringLiteral("zephlink_state"), true, QStringLiteral("rizedavi_state"), false,
                      QStringLiteral("roverid_state"), false, QStringLiteral("zovera_state"), false,
                      QStringLiteral("vedezo_state"), false, QStringLiteral("dazazuzaz_state"), false,
                      QStringLiteral("zephlink_pause"), false, QStringLiteral("roverid_pause"), false,
                      QStringLiteral("rizedavi_pause"), false, QStringLiteral("zovera_pause"), false,
                      QStringLiteral("vedezo_pause"), false, QStringLiteral("dazazuzaz_pause"), false});
    });
    resumeLines();
    ClockSyncPending = true;
    for (bool& a : StartAttempted)
        a = false;
    TickCount = 2;
}

void frmZephlink::ClockSynchronisation()
{
    const bool sched = cflag("sched_state");
    auto stampText = [&] {
        return ControlRs && !ControlRs->Eof() ? mdlDatabase::NzText(ControlRs->Fields(QStringLiteral("zephlink_time")))
                                              : QString();
    };
    QString stamp = stampText();
    if (!sched && !ClockSyncPending) {
        ClockSyncPending = true;
        log("general", QStringLiteral("Unable to synchronize time with database. Using local time."));
        return;
    }
    if (!(sched && stamp != LastClockStamp && ClockSyncPending))
        return;
    if (!ctx().SyncTimeWithServer) {
        ClockSyncPending = false;
        return;
    }
    if (serverDatabase()) {
        ClockSyncPending = false;
        log("detail", QStringLiteral("Time synchronized with database"));
        return;
    }
    if (Switches.Sched) {
        ctx().ServerTimeOffset = 0;
        ClockSyncPending = false;
        log("detail", QStringLiteral("Time synchronized with database"));
        return;
    }
    LastClockStamp = stamp;
    for (int i = 0; i < 10 && stamp == LastClockStamp; ++i) {
        mdlZLCommon::Pause(0.5);
        step([&] { reopenControl(); });
        stamp = stampText();
    }
    if (stamp != LastClockStamp) {
        const auto when = ControlRs->Fields(QStringLiteral("zephlink_time")).toCDate();
        if (when) {
            ctx().ServerTimeOffset = double(localNow().msecsTo(*when)) / 86400000.0;
            ClockSyncPending = false;
            log("detail", QStringLiteral("Time synchronized with database"));
            return;
        }
    }
    ctx().ServerTimeOffset = 0;
    log("detail", QStringLiteral("Unable to synchronized time with database. Using local time."));
}

void frmZephlink::StopRequest()
{
    bool runOff = false;
    if (ControlRs && !ControlRs->Eof()) {
        const VbValue run = ControlRs->Fields(QStringLiteral("zephlink_run"));
        // A Null value does not stop the service.
        runOff = !run.isNull() && !run.isEmpty() && !run.toCBool().value_or(true);
    }
    if (!runOff && !Switches.Stop)
        return;
    const QString& mode = ctx().Run_Type;
    if (mode == QLatin1String("NTService") || mode == QLatin1String("ZLService")) {
        // A refused stop (its line logged) brings no stop to wait for.
        if (NTService1.StopService())
            mdlZLCommon::Pause(30);
        mdlZephlink::EndProgram(0);
    }
    Form_Unload();
    mdlZephlink::EndProgram(0);
}

void frmZephlink::FirstPassRunFlags()
{
    const ServiceSwitches& s = Switches;
    QList<VbValue> pairs;
    if (s.Sched)
        pairs << QStringLiteral("sched_run") << true;
    struct Iface {
        bool on;
        const char* run;
        const char* enabled;
    };
    const Iface ifaces[] = {{s.RizEdavi, "rizedavi_run", "rizedavi_enabled"},
                            {s.RovErid, "roverid_run", "roverid_enabled"},
                            {s.ZovEra, "zovera_run", "zovera_enabled"},
                            {s.VedEzo, "vedezo_run", "vedezo_enabled"},
                            {s.DazAzuzaz, "dazazuzaz_run", "dazazuzaz_enabled"}};
    for (const Iface& i : ifaces)
        if (s.Sched || i.on)
            pairs << QString::fromLatin1(i.run) << (sflag(i.enabled) && i.on);
    if (!pairs.isEmpty())
        step([&] { writeControl(pairs); });
    for (int n = 1; n <= 16; ++n)
        if (s.Connector[n] || s.Sched)
            step([&] { writeDialers(n, {QStringLiteral("run"), true}); });
}

// ---- The orderly stop --------------------------------------------------------------

void frmZephlink::Form_Unload() { OrderlyStop(false); }
void frmZephlink::NTService1_Stop() { OrderlyStop(true); }
void frmZephlink::NTService1_Start() { mdlZephlink::ServiceStart(); }

namespace {

// One of the orderly stop's flag writes, tried once: a database another
// writer holds fails it after the engine's own wait for the lock, not
// after a frame of repeats (about 6 s under a held database, paid before
// the next program was even asked). The stop asks every program by its
// signal right after its writes, and each program's closing writes its own
// state. A lost connection is opened afresh by the frame, as anywhere.
void stopWrite(DBObject& db, const QString& sql)
{
    SkipFailure([&] {
        try {
            db.ExecuteOnce(sql);
        } catch (const ZlError& e) {
            if (e.number != 3151)
                throw;
            db.Execute(sql);
        }
    });
}

}  // namespace

void frmZephlink::OrderlyStop(bool fromStopEvent)
{
    // A second stop (another signal, a click) during the waits of the first
    // has nothing to add: the first one ends the program.
    if (stopping_)
        return;
    stopping_ = true;
    ProcessContext& c = ctx();
    QueryObject q;
    repeat_timer.stop();
    if (!c.ProgramHalting) {
        const ServiceSwitches s = ServiceSwitches::Read();
        const auto control = [&](const QList<VbValue>& pairs) {
            stopWrite(db(), q.Build(0, QStringLiteral("control"), pairs));
        };
        control({QStringLiteral("zephlink_run"), false});
        struct Iface {
            bool on;
            const char* name;
            const char* run;
            const char* state;
        };
        const Iface ifaces[] = {{s.RizEdavi, "RizEdavi", "rizedavi_run", "rizedavi_state"},
                                {s.RovErid, "RovErid", "roverid_run", "roverid_state"},
                                {s.ZovEra, "ZovEra", "zovera_run", "zovera_state"},
                                {s.VedEzo, "VedEzo", "vedezo_run", "vedezo_state"},
                                {s.DazAzuzaz, "DazAzuzaz", "dazazuzaz_run", "dazazuzaz_state"}};
        for (const Iface& i : ifaces) {
            if (!i.on)
                continue;
            log("detail", QStringLiteral("Asking %1 service to stop").arg(QLatin1String(i.name)));
            control({QString::fromLatin1(i.run), false, QString::fromLatin1(i.state), false});
        }
        for (int n = 1; n <= 16; ++n) {
            if (!s.Connector[n])
                continue;
            log("detail", QStringLiteral("Asking Connector%1 service to stop").arg(n));
            stopWrite(db(), q.Build(0, QStringLiteral("dialers"), {QStringLiteral("run"), false, QStringLiteral("state"), false},
                                    QStringLiteral("[num] =") + mdlDatabase::SqlNumber(n)));
        }
        // A program still in its start-up reads its run flag only once that
        // is done; its Stop event ends it now (a connector in a delivery
        // still finishes the message in work first).
        SignalFamily(s, false);
        if (s.Sched) {
            mdlZLCommon::Pause(3);
            log("detail", QStringLiteral("Asking Scheduler service to stop"));
            control({QStringLiteral("sched_run"), false, QStringLiteral("sched_state"), false});
        }
        // The scheduler's start-up maintenance waits minutes for the others
        // before it reads sched_run; it is signalled after them, as its flag
        // is written after theirs.
        SignalFamily(s, true);
        int waited = 0;
        refresh();
        while (StopWaitsFor(StopWait::Modules, Running) && waited < 30) {
            ++waited;
            mdlZLCommon::Pause(1);
            SignalFamily(s, true);
            refresh();
        }
        // Through the Stop event the connectors get their own 120 s; the
        // unload shares one limit over both waits.
        if (fromStopEvent)
            waited = 0;
        refresh();
        while (StopWaitsFor(StopWait::Connectors, Running) && waited < 120) {
            ++waited;
            mdlZLCommon::Pause(1);
            SignalFamily(s, true);
            refresh();
        }
        SignalFamily(s, true);
        if (s.Sched)
            control({QStringLiteral("zephlink_state"), false});
    }
    SkipFailure([] { mdlZLCommon::CloseDbMonitor(); });
    processEvents();
    log("general", QStringLiteral("Module Stopped"));
    mdlZLErrorLogging::LogEvent(QStringLiteral("general"), QStringLiteral("monitor"), QStringLiteral("stopped"), QString());
    processEvents();
    mdlZephlink::UnhookTrayWindow();
    QCNet_RemoveTrayIcon();
    processEvents();
    freeTickRecordSets();
    if (!c.DatabaseHalted)
        SkipFailure([&] { FreeDb(); });
    if (window)
        window->hide();
    mdlZephlink::EndProgram(c.ProgramHalting ? 1 : 0);
}

bool frmZephlink::StopWaitsFor(StopWait wait, const RunningFlags& running)
{
    RunningFlags flags = running;
    for (const QString& name : SupervisedProgramNames()) {
        if (name == QLatin1String("zephlink"))
            continue;  // this program
        const bool connector = name.startsWith(QLatin1String("zlconnector"));
        if (connector == (wait == StopWait::Connectors) && *flags.FlagOf(name))
            return true;
    }
    return false;
}

void frmZephlink::StopModuleUnits(const ServiceSwitches& s, bool withScheduler)
{
    // Every module switched on here, or running as a unit, is asked by its
    // unit once, whatever its flag write gave: a unit the stop left to
    // itself would run on, taking work, after this program ended. The
    // scheduler is asked in a later call than the others (its flag comes
    // last), so its stop job is queued after theirs, and its unit's order
    // (the others' After=zlsched.service) stops it after them.
    for (const QString& name : SupervisedProgramNames()) {
        if (name == QLatin1String("zephlink") || unitsAsked_.contains(name))
            continue;
        if (name == QLatin1String("zlsched") && !withScheduler)
            continue;
        const std::optional<bool> switchedOn = ModuleSwitch(s, name);
        const bool* running = Running.FlagOf(name);
        if (!(switchedOn.value_or(false) || (running && *running)))
            continue;
        unitsAsked_.insert(name);
        startHidden(ServiceHost::SystemctlProgram(),
                    {QStringLiteral("stop"), QStringLiteral("--no-block"), name + QStringLiteral(".service")});
    }
}

void frmZephlink::SignalFamily(const ServiceSwitches& s, bool withScheduler)
{
    // In "NTService" the modules are units, asked by systemd's stop as
    // well: a module's Stop event is the same SIGTERM either way.
    if (NtServiceMode())
        StopModuleUnits(s, withScheduler);
    const qint64 self = QCoreApplication::applicationPid();
    for (const ProcessEntry& e : CurrentProcessSource().ProcessEntries()) {
        if (e.pid <= 0 || e.pid == self)
            continue;
        // An id recorded at a start that no longer holds that process is
        // judged by its own name, as any other: a program of this home that
        // took a module's old id (zlsnpp, zladmin) is no module.
        const QString startedAs = StartedAs(e);
        const QString module = startedAs.isEmpty() ? e.name : startedAs;
        // Started as a module, or running as one that this machine runs.
        const std::optional<bool> switchedOn = ModuleSwitch(s, module);
        if (!switchedOn || (startedAs.isEmpty() && !*switchedOn))
            continue;
        if (module == QLatin1String("zlsched") && !withScheduler)
            continue;
        // Signalled already under the name it still has: its Stop event is
        // on its way. A copy of this program that has since become the
        // module had this program's handler then, and is asked again.
        const auto was = signalled_.constFind(e.pid);
        if (was != signalled_.constEnd() && was->first == e.startTime && was->second == e.name)
            continue;
        if (SignalSameProcess(e.pid, e.startTime, SIGTERM))
            signalled_.insert(e.pid, {e.startTime, e.name});
    }
}
