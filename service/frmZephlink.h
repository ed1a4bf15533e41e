// The service program's main window: the home of its timers, its UDP socket
// and its service control; the one-second supervision tick with the pause
// handshake, the clock, the stop request, the first-pass run flags and
// registrations, the module watch and the calendar jobs; the orderly stop;
// the error routine errorsub, which retries a failing step or halts with a
// restart of the family; the tray icon and the window's commands.
#pragma once

#include "shared/log/ErrorGuard.h"
#include "shared/process/ProcessList.h"
#include "shared/process/StartLines.h"
#include "shared/db/QueryObject.h"
#include "shared/db/RecordSet.h"
#include "shared/files/FolderMaker.h"
#include "shared/files/OutsideFiles.h"
#include "shared/forms/ZlMainForm.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <memory>
#include <utility>

class QMenu;
class QWidget;
class QAction;
class QPushButton;
class frmZephlink;

// The service's error routine (frmZephlink_errorsub): silent retries, a
// retry with a warning, or a halt that starts the restart program.
class ZephlinkErrorSub : public ErrorReporter {
public:
    explicit ZephlinkErrorSub(frmZephlink* form) : form_(form) {}
    void HandleError(const ZlError& error, const QString& procedureText) override;
    static const QList<int>& RetryableDatabaseNumbers();

private:
    frmZephlink* form_;
};

// The registry switches of this server, read once per main pass.
struct ServiceSwitches {
    bool Sched = false, RizEdavi = false, RovErid = false, ZovEra = false, VedEzo = false, DazAzuzaz = false;
    bool Connector[17] = {};
    bool Stop = false;
    static ServiceSwitches Read();
};

// The visible window of desktop mode: caption, three buttons, the tray menu.
class frmZephlinkWindow;

class frmZephlink : public ZlMainForm {
    Q_OBJECT
public:
    explicit frmZephlink(QObject* parent = nullptr);
    ~frmZephlink() override;

    // ---- Controls ----------------------------------------------------------
    QTimer repeat_timer;
    // The window of desktop mode, made only when the program runs with
    // widgets (nullptr otherwise).
    QPointer<QWidget> window;
    QPointer<QMenu> ZLsystray;

    // ---- Form state between ticks ----------------------------------------
    qint32 TickCount = 2;
    bool QuitRequested = false;
    bool FirstPass = true;
    bool ClockSyncPending = true;
    QString LastClockStamp;
    RunningFlags Running;  // RunningFlags of the watch
    // One mark per program: 0 scheduler, 1 serial, 2 TAP, 3 mail server,
    // 4 mail, 5 ASCII, 6 web, 7.. connectors 1 to 16 (index 6 + n).
    bool SeenRunning[23] = {};
    bool StartAttempted[23] = {};
    qint32 LastMinute = 0, LastHour = 0, LastDay = 0;
    qint32 ExportMinutes = -1, ImportMinutes = -1;
    // tmp/zephlink: the path for what a person reads, and the folder as
    // opened once at load by the home's rule, inside which every work file
    // is written and removed (WorkFile), whatever is put at the path since.
    QString TempFolder;
    FolderMaker::Opened TempDir;
    // A path that reaches name inside TempDir as opened; empty when the
    // folder was refused.
    QString WorkFile(const QString& name) const;
    // The refusal lines of programs not started, each logged once.
    QSet<QString> RefusedPrograms;
    // A program the program rule refused (ProgramStart): its line is
    // logged, and said on standard error, once.
    void ProgramRefused(const QString& line);
    // The sync's looks at its import folder's files, from pass to pass.
    OutsideFiles::StandStill SyncStillness;
    // The sync's copies of the web settings.
    bool zovera_enabled = false;
    QString zovera_path, zoveracgi_path, zoveracgi_url;
    qint32 TrayIconState = 0;
    ServiceSwitches Switches;  // as read at the start of this main pass

    // The four record sets of the tick.
    std::unique_ptr<RecordSet> SettingsRs, ControlRs, CalendarRs, DialersRs;

    // The processes the default start made, by id, with the program each
    // was started as and its start time: the stop ends those of them still
    // running, whatever the process list calls them yet. An id counts as
    // this program's start only while its start time is the one recorded:
    // one that ended leaves its id to whatever process comes next.
    struct StartedProgram {
        QString name;
        quint64 startTime = 0;
    };
    QHash<qint64, StartedProgram> Started;
    // The default start: the program hidden, without waiting, recorded in
    // Started. A module's plain start outside service mode keeps its first
    // lines (StartLines) in StartPipes, and each tick logs what came.
    void StartRecorded(const QString& program, const QStringList& args);
    struct StartPipe {
        StartLines::Started started;
        QStringList lines;  // read so far
    };
    QList<StartPipe> StartPipes;
    // The lines the modules started wrote before their start check passed
    // (the home refused and why), each into this program's log, its
    // monitor event and its standard error, once.
    void LogStartLines();
    // The program a listed process was started as here; empty for one this
    // program did not start, or whose id has passed on since.
    QString StartedAs(const ProcessEntry& e) const;

    // ---- Seams for tests ---------------------------------------------------
    // Starts a program hidden, without waiting: the path and its arguments.
    std::function<void(const QString& program, const QStringList& args)> startHidden;
    // The local clock the calendar and the offset read (corrected clock
    // = this plus ServerTimeOffset).
    std::function<QDateTime()> localNow;

    // ---- Procedures ----------------------------------------------------------
    void Form_Load();
    void Form_Resize(bool minimized);
    void go_to_systray();
    void SysTrayMouseEventHandler();
    ZephlinkErrorSub errorsub{this};
    // The orderly stop; both entries end the process (a second call while the
    // first runs returns at once).
    void Form_Unload();
    void UnloadForm() override { Form_Unload(); }
    void OrderlyStop(bool fromStopEvent);
    // The stop's Stop event (SIGTERM, as a service manager sends it) to the
    // programs of this home the stop ends: each one this program started,
    // and each running one whose switch is on here; the scheduler only when
    // asked. One signalled before it showed its own name (still the copy of
    // this program that becomes it) is signalled again once it does. Each
    // signal reaches the process listed, never one that took its id since
    // (SignalSameProcess). In "NTService" each module's unit is also
    // stopped through systemctl (StopModuleUnits), once.
    void SignalFamily(const ServiceSwitches& s, bool withScheduler);
    void StopModuleUnits(const ServiceSwitches& s, bool withScheduler);
    // What the stop waits for, decided here alone: its first wait holds
    // while any program of the family but the connectors runs (the
    // scheduler, an input, the mail server with a mail whose data has
    // begun), its second while a connector runs. Every name the process
    // list counts is in one of them, so the stop ends, within its limits,
    // only once each program it started has ended: a service started after
    // it finds no old server that still holds a port or a session.
    enum class StopWait { Modules, Connectors };
    static bool StopWaitsFor(StopWait wait, const RunningFlags& running);
    bool Stopping() const { return stopping_; }

    // Main pass stretches (public for tests).
    void MainPass();
    void PauseHandshake();
    void ClockSynchronisation();
    void StopRequest();
    void FirstPassRunFlags();
    void RegisterModules();
    void ModuleWatch();
    void Calendar();
    void RunExport();
    void RunArchive();

    // The corrected clock of this form.
    QDateTime NowCorrected() const;

    // ---- The configuration sync's interface ---------------------------------
    // The import pass and the exporters (service/sync/); tests override them.
    virtual void SyncImport();
    virtual void ExportCarriers(const QString& file);
    virtual void ExportCarrierTemplates(const QString& file);
    virtual void ExportRecipients(const QString& file);
    virtual void ExportRecipientTemplates(const QString& file);
    virtual void ExportGroups(const QString& headersFile, const QString& membersFile);
    virtual void ExportMailboxes(const QString& file);
    virtual void ExportOnCall(const QString& file);
    virtual void ExportAhm(const QString& file);
    virtual void ExportSecurity(const QString& file);
    // Writes the selected messages into file and returns their message_id
    // values; marking them archived is MarkMessagesArchived, called once the
    // file is safe in the archive folder.
    virtual QList<qint64> ExportMessages(const QString& file, qint32 ageDays);
    virtual void MarkMessagesArchived(const QList<qint64>& messageIds);
    virtual void CopyExportFiles(const QString& sourceFolder, const QString& destinationFolder, qint64 runNumber);
    // The rebuild after an import: the pages of the groups that show their
    // member list, and the web-form user list.
    void UpdateAllGroupLists();
    void update_cgi_userlist();

    // Program start of a module: "net start" as a unit in "NTService", else
    // the program file from the program folder.
    void StartModuleProgram(const QString& programName);

    // The version text "(v10.0.0)".
    static QString VersionText();

    // How a wait on the scheduler's maintenance ended. A wait that watches
    // the scheduler (it runs here) ends as soon as that scheduler is gone: a
    // killed one never lets the family go, and its successor, started by the
    // next watch, redoes the maintenance.
    enum class MaintenanceWait { Ended, TimedOut, SchedulerGone };
    MaintenanceWait waitMaintenanceEnd(int checks, bool watchScheduler = false);
    // Whether the scheduler runs on this machine (its switch), so that the
    // process list can tell when it is gone.
    bool schedulerToWatch() const;
    bool schedulerGone(bool watched);
    // The end of a wait on the maintenance, logged; true when it went on.
    bool maintenanceWaitOver(MaintenanceWait end);

public slots:
    void repeat_timer_Timer();
    void NTService1_Start();
    void NTService1_Stop();
    void Command1_Click();
    void Command2_Click();
    void Command3_Click();
    void zephlink_Click();
    void zladmin_Click();
    void zlmonitor_Click();
    void unload_zephlink_Click();

    // ---- Helpers of the tick (public for tests) ------------------------------
    // One statement of the tick: "file not found" skips it, any other error
    // goes to errorsub and the statement runs again.
    void step(const std::function<void()>& f);
    DBObject& db();
    void freeTickRecordSets();
    void openSnapshots();
    void reopenControl();
    bool cflag(const char* column) const;
    bool sflag(const char* column) const;
    void writeControl(const QList<VbValue>& pairs);
    void writeDialers(qint32 n, const QList<VbValue>& pairs);
    void log(const char* level, const QString& text);
    void resumeLines();
    bool serverDatabase() const;
    void watchOne(int index, bool running, const char* stateColumn, bool stateNow, bool startAllowed,
                  const QString& name, const QString& programName, double pauseAfter);
    void refresh();

private:
    bool stopping_ = false;
    // id -> the process signalled under it (its start time) and the name
    // it had then.
    QHash<qint64, std::pair<quint64, QString>> signalled_;
    // The module units the stop has asked systemd to stop.
    QSet<QString> unitsAsked_;
    bool passEndsEarly_ = false;
};

// The form of the process (nullptr before it is made).
frmZephlink* ZephlinkForm();

// Whether the family runs as systemd units (the "NTService" run mode),
// whose starts and stops go through systemctl.
bool NtServiceMode();
