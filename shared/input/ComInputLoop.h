// The main loop of the COM-port inputs (serial records, TAP receiver): a tick 1 s after the start,
// then 3 s after each ends, reading the `control` row by the program's prefix and the settings; a
// pause met at start is waited out ("Module resumed"), a later one stops ("Running cleanup
// routine") or, with ignore-restart, is sat out holding no connection; the clock from the
// scheduler's stamp, the pass switched on at the first tick, a cleared run flag stopping through
// tmrStop, the connection given back hourly. Failing steps go to the handler as "Procedure: repeat_timer".
#pragma once

#include "shared/input/InputTick.h"

#include <QDateTime>
#include <QString>
#include <QTimer>

#include <functional>

class ZlMainForm;

class ComInputLoop {
public:
    struct Hooks {
        // The settings copy of the tick (after the control row): the
        // patterns decoded, or the line kind derived.
        std::function<void()> readSettings;
        // The first tick found the run flag set: tmrProcess on.
        std::function<void()> startPass;
        // StopRequested and tmrStop (the pass ends its work first).
        std::function<void()> requestStop;
        std::function<bool()> stopRequested;
        // The pause flag the pass holds on while the loop sits a pause out.
        std::function<void(bool)> setPauseFlag;
    };

    // prefix: "dazazuzaz_" or "vedezo_"; ignoreRestart: the registry
    // setting ("dazazuzazignorerestart", i.e. DazAzuzaz_Ignore_Restart) that
    // keeps the program alive through a pause; clock: the corrected
    // clock of the hourly release (tests pass a fake).
    ComInputLoop(ZlMainForm& form, QTimer& repeat_timer, const QString& prefix, const QString& ignoreRestart,
                 std::function<QDateTime()> clock = {});

    Hooks hooks;
    InputTick control;  // the control read, the state writes, the resume wait and the clock
    qint32 PingHour = 0;
    // A tick is running. The pass must not start inside one of its waits:
    // a pass waits for the line without end, and the tick below it (whose
    // timer is off meanwhile) would never end, so no pause or run flag
    // would be seen again. The pass's timer tries again a second later.
    bool Ticking = false;

    // The state of the window's load: first pass, clock wanted, the hour.
    void Load();
    // The start: the first tick 1 s on.
    void Start();
    void repeat_timer_Timer();
    // The window's closing (unload, service stop, halt): the timers off, the
    // port closed, the state column false unless halted, "Module Stopped",
    // both connections given back unless a database halt forbids it, the
    // last flush and the end. Failing steps are skipped.
    [[noreturn]] void Close(QTimer& tmrProcess, const std::function<void()>& closePort,
                            const std::function<void()>& forgetPassConnection);

private:
    void pauseHandling(InputTick::ControlRow& row);
    void ignoreRestartWait(InputTick::ControlRow& row);
    void hourlyRelease();
    bool ignoreRestart() const;

    ZlMainForm& form_;
    QTimer& timer_;
    QString ignoreRestart_;
};
