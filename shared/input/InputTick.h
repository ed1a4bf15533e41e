// The one-second tick of an input interface's hidden window: a database tick every third tick and
// at every pass, the `control` row read by the module's prefix (a null flag is neither true nor
// false), the resume wait of a pause met at start and the stop on a later one ("Running cleanup
// routine"), the scheduler's clock, the stop on a cleared run flag, the pass, the hourly release
// of the connection and a 500-ms re-run while passes find files; the interfaces differ in hooks.
// The service's Stop event closes at once, or, met inside a pass, once the file in work is done.
// Failing steps go to the program's error handler under "Procedure: repeat_timer".
#pragma once

#include <QDateTime>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

class DBObject;
class ZlMainForm;

class InputTick {
public:
    struct ControlRow {
        std::optional<bool> pause;
        std::optional<bool> run;
        bool sched_state = false;
        QDateTime zephlink_time;
    };
    struct Hooks {
        // Registry values re-read at each database tick (the monitor
        // targets are always re-read first).
        std::function<void()> registryStep;
        // Reads the settings row (before the control row is read).
        std::function<void()> readSettings;
        // Takes the settings values over (after a cleared run flag stopped
        // the program); sets poll_ticks.
        std::function<void()> takeSettings;
        // The work of the first database tick (after the pause handshake).
        std::function<void()> firstPassWork;
        // The input pass; true when its listing found anything.
        std::function<bool()> pass;
        // Before the hourly release of the connection.
        std::function<void()> beforeHourlyRelease;
        // The window's connection was made or is about to be released.
        std::function<void()> connected;
        std::function<void()> releasing;
        // At the end of every tick, before the timer runs again.
        std::function<void()> endTick;
        // Ends the program (the service stop or the unload); never returns.
        std::function<void()> stop;
        // The clock synchronisation is about to wait for a new stamp.
        std::function<void()> beforeStampWait;
    };

    // prefix: the control columns' prefix ("rizedavi_"); clock: the
    // corrected clock of the hourly step (tests pass a fake).
    InputTick(ZlMainForm& form, QTimer& timer, const QString& prefix, std::function<QDateTime()> clock);

    Hooks hooks;
    // The window's connection this tick reads and writes through (the COM
    // inputs' loop keeps its own, RepeatDb, apart from the pass's).
    std::unique_ptr<DBObject> ZlMainForm::*connection;  // MainDb unless set
    bool first_pass = true;
    bool sync_pending = true;
    qint64 tick_count = 0;
    qint32 poll_ticks = 1;
    qint32 last_hour = 0;
    QDateTime last_stamp;  // control.zephlink_time before the last wait

    // Start of the form: first pass, clock wanted, the hour of the clock.
    void Load(qint64 firstTickCount);
    void Tick();
    ControlRow ReadControl();
    // control.<prefix>state.
    void WriteState(bool value);
    void EnsureDb();
    QDateTime CorrectedNow() const { return clock_(); }
    // The resume wait of a pause: state false, the pause awaited (300 x 1 s),
    // state true, the clock wanted again, "Module resumed". stopping, when
    // given and true, ends the wait there: the program is ending, not resuming.
    void pauseHandshake(ControlRow& control, const std::function<bool()>& stopping = {});
    // The orderly end of a file input's window: the main tick's timer
    // stopped, the state column cleared (not when halted, nor when the tick
    // never connected), "Module Stopped" and the monitor's "stopped", the
    // connection released unless the database halted (releaseState first
    // drops the window's copies of it), the logs flushed; ends the process.
    [[noreturn]] void CloseWindow(QTimer& repeatTimer, const std::function<void()>& releaseState);
    // The corrected clock from the scheduler's stamp, when one is due.
    void clockSynchronisation(ControlRow& control);

    // The service's Stop event: close (the window's closing, which ends the
    // process) at once; inside a pass, StopRequested instead, so that the
    // pass ends once the file in work is queued and gone, and close then.
    // A halt inside the pass closes at once: that pass never goes on. A
    // pass that halts after a Stop event was put off ends through the halt,
    // which runs the closing itself once its line is written.
    void StopEvent(const std::function<void()>& close);
    // A Stop event came while a pass was in work: the pass takes no further
    // file (its stopping test reads this).
    bool StopRequested = false;
    bool PassRunning = false;

private:
    bool databaseTick();
    void hourlyStep();
    [[noreturn]] void stop();

    ZlMainForm& form_;
    QTimer& timer_;
    QString prefix_;
    std::function<QDateTime()> clock_;
    std::function<void()> closeAfterPass_;
};
