// The scheduler's hidden main window: its timers (the one-second tick, the
// 3-second clock stamp, the log flush), the copies of settings and control
// the tick keeps, the hooks into routing and connector assignment, the
// nightly maintenance around a restart, and the closing sequence. Errors of
// its procedures go to errorsub, which retries the failing step or halts
// the program (every halt leaves control.sched_state as it was).
#pragma once
#include "shared/forms/FormErrorHandler.h"
#include "shared/db/NVPList.h"
#include "shared/process/ProcessList.h"
#include "shared/text/VbValue.h"
#include "shared/forms/ZlMainForm.h"

#include <QDate>
#include <QDateTime>
#include <QElapsedTimer>
#include <QTimer>

#include <functional>
#include <limits>
#include <memory>

// Where the scheduler's time comes from: the local calendar and clock (the
// maintenance's date change), the corrected clock (minute and hour work),
// and a monotonic millisecond reading for the tick's interval clocks, which
// neither midnight nor a clock step disturbs. Tests pass fakes.
struct SchedClock {
    std::function<QDateTime()> LocalNow;
    std::function<QDateTime()> CorrectedNow;
    std::function<qint64()> ElapsedMs;
    static SchedClock System();
};

class frmZLSched : public ZlMainForm {
    Q_OBJECT
public:
    explicit frmZLSched(QObject* parent = nullptr, SchedClock clock = SchedClock::System());
    ~frmZLSched() override;

    // ---- Controls --------------------------------------------------------
    QTimer tmrZlTime;     // 3000 ms from the load on: the clock stamp
    QTimer repeat_timer;  // 1000 ms (100 ms while rows wait), from the module start

    // ---- Form state --------------------------------------------------------
    // The scheduler's connection is the frame's work connection, so that the
    // frame's FreeDb and FreeRs release it.
    std::unique_ptr<DBObject>& SchedDb = MainDb;
    SchedClock Clock;
    NVPList RecentTransactions;  // routing's duplicate keys; grow step 20
    qint32 rotationOffset = 0;   // the assignment's rotation, 0 at creation
    qint32 LastHour = 0;
    qint32 LastMinute = 0;
    bool FirstPass = true;
    bool ClockStampEnabled = false;
    QDate LastCleanupDate;
    // Monotonic milliseconds of the last pass; kLongAgo forces the next one.
    static constexpr qint64 kLongAgo = std::numeric_limits<qint64>::min() / 4;
    qint64 HousekeepingClock = kLongAgo;
    qint64 RoutingClock = kLongAgo;
    qint64 AssignmentClock = kLongAgo;
    // The tick's copies of the settings row.
    qint32 sched_poll = 0;
    bool ArchiveLogs = false;
    qint32 log_length = 0;
    qint32 retry_interval = 0;
    bool roverid_enabled = false;
    QString Postmaster;
    QString Domain;
    QString rizedavi_path;
    qint32 dialer_threshold = 0;
    VbValue purge_after;
    bool ZipLogArchive = true;
    // The desktop-client switch as read and as last acted on.
    bool GuiEnabled = false;
    bool GuiEnabledLast = false;
    // One flag per program of the system, filled by GetProcesses.
    RunningFlags Running;

    // ---- Routing and assignment -------------------------------------------
    // The passes of the routing unit; while a hook is unset the pass does
    // nothing (false, 0) and touches no row.
    std::function<bool()> RoutingPass;
    std::function<qint32()> AssignmentPass;
    std::function<void()> TransLifePass;
    bool schedule_messages();
    qint32 schedule_dialers();
    void IncTransLife();

    // ---- Procedures ----------------------------------------------------------
    void Form_Load();
    // The closing sequence; ends the process. fromUnload: the window's
    // unload (timers off tick first), else the service's Stop event.
    [[noreturn]] void Close(bool fromUnload);
    void UnloadForm() override { Close(true); }
    // A line on behalf of the desktop-client interface while GuiEnabled.
    void GUILogIt(const QString& level, const QString& destinations, const QString& event, const QString& text);
    void GetProcesses();
    void trim_log(const QString& LogName);
    // Ends the program as a cleared run flag does: the service stop in
    // "NTService", else the unload.
    [[noreturn]] void StopProgram();

    // The maintenance trigger of a housekeeping pass: the first pass after a
    // start, Cleanup "now", or a new local date unless Cleanup is "disabled"
    // (Cleanup lower-cased and trimmed by the caller or not: both work).
    static bool MaintenanceDue(bool FirstPass, const QString& Cleanup, const QDate& today,
                               const QDate& LastCleanupDate);
    // Both halves of the maintenance; the record sets are the housekeeping
    // pass's, opened anew when the start-up half returns.
    void StartupMaintenance(std::unique_ptr<RecordSet>& settingsRs, std::unique_ptr<RecordSet>& controlRs);
    [[noreturn]] void DailyShutdown(const QString& Cleanup);

    // errorsub: the scheduler's handler, installed as the program's reporter.
    FormErrorHandler errorsub;
    // The module start's hand-over.
    void StartTick();

public slots:
    void repeat_timer_Timer();
    void tmrZlTime_Timer();
    void NTService1_Start();
    void NTService1_Stop();

private:
    void openSettings(std::unique_ptr<RecordSet>& settingsRs);
    void openControl(std::unique_ptr<RecordSet>& controlRs);
    void copySettings(const RecordSet& s);
    void reportGuiSwitch();
    void pauseRequest(std::unique_ptr<RecordSet>& controlRs);
    void hourlyPass(std::unique_ptr<RecordSet>& settingsRs, std::unique_ptr<RecordSet>& controlRs);
    void hourlyPurge();
    void execute(const QString& sql, const QVariantList& params = {});
    bool interfacesStillRunning(const RecordSet& control, bool ignoreTap, bool ignoreSerial);
    bool connectorsStillRunning();
    void compactDatabase();
};

// The one scheduler window of the process (nullptr before it is made).
frmZLSched* SchedForm();
