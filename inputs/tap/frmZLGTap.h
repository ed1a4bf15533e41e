// The TAP receiver's hidden main window "Get TAP": its load (creator values, exchange folder, ID
// extras), the COM inputs' main loop over the `vedezo_` control columns (settings copies and line
// kind, pause and run requests, clock, VedEzo_Ignore_Restart), the input pass on tmrProcess after
// the first tick, and the stop through tmrStop once the pass ended its call (a cleared run flag or
// the service's Stop event alike). Failing steps go to errorsub, the COM inputs' table; every
// closing clears vedezo_state (unless halted) and ends.
#pragma once

#include "inputs/tap/TapLine.h"
#include "inputs/tap/TapReceiver.h"
#include "inputs/tap/TapState.h"
#include "shared/forms/FormErrorHandler.h"
#include "shared/forms/ZlMainForm.h"
#include "shared/input/ComInputLoop.h"

#include <QTimer>

class frmZLGTap : public ZlMainForm {
    Q_OBJECT
public:
    explicit frmZLGTap(QObject* parent = nullptr);
    ~frmZLGTap() override;

    QTimer repeat_timer;  // the main tick: first after 1 s, then 3 s after each end
    QTimer tmrProcess;    // the input pass, 1000 ms, on from the first tick
    TapState state;
    TapLine line;
    ZLGTap::TapReceiver receiver;
    ComInputLoop loop;
    InputTick& control;  // the loop's control row read and state writes

    void Form_Load();
    [[noreturn]] void Close();
    void UnloadForm() override { Close(); }
    bool StopAcknowledged() const override { return state.ReceiverStopped || !receiver.Busy; }
    void StartTick() { loop.Start(); }
    // A cleared run flag, a later pause or the Stop event during a call:
    // the call in progress ends first.
    void RequestStop();

    FormErrorHandler errorsub;

public slots:
    void repeat_timer_Timer() { loop.repeat_timer_Timer(); }
    void tmrProcess_Timer();
    void NTService1_Start();
    void NTService1_Stop();

private:
    void readSettings();
    // The pass's connection (MainDb; the loop keeps RepeatDb), made when
    // missing and given back once an hour.
    void passConnection();
    void releaseHourly();
    qint32 LastHour = 0;
};

frmZLGTap* ZLGTapForm();
