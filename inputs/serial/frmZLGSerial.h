// The serial input's hidden main window "Get Serial": its load (creator values, exchange folder),
// the COM inputs' main loop over the `dazazuzaz_` control columns (settings copies with the eight
// patterns decoded), the input pass on tmrProcess after the first tick, and the stop through
// tmrStop once the pass acknowledged it, whether a cleared run flag or the service's Stop event
// asked for it (the pass queues every record it read first). Failing steps go to errorsub, the COM
// inputs' table; every closing keeps what was read and not queued for the next start, closes the
// port, clears dazazuzaz_state (unless halted) and ends the process.
#pragma once

#include "inputs/serial/SerialPort.h"
#include "inputs/serial/SerialRecords.h"
#include "inputs/serial/SerialState.h"
#include "shared/forms/FormErrorHandler.h"
#include "shared/forms/ZlMainForm.h"
#include "shared/input/ComInputLoop.h"

#include <QTimer>

class frmZLGSerial : public ZlMainForm {
    Q_OBJECT
public:
    explicit frmZLGSerial(QObject* parent = nullptr);
    ~frmZLGSerial() override;

    QTimer repeat_timer;  // the main loop: first after 1 s, then 3 s after each end
    QTimer tmrProcess;    // the input pass, 1000 ms, on from the first tick
    SerialState state;
    SerialPort port;
    ZLGSerial::SerialRecords records;
    ComInputLoop loop;

    void Form_Load();
    [[noreturn]] void Close();
    void UnloadForm() override { Close(); }
    // The pass has seen the stop and queued what it read, or no pass is
    // running or due (before the first tick switched tmrProcess on).
    bool StopAcknowledged() const override
    {
        return state.ReceiverStopped || (!records.Busy && !tmrProcess.isActive());
    }
    void StartTick() { loop.Start(); }
    void RequestStop();

    FormErrorHandler errorsub;

public slots:
    void repeat_timer_Timer() { loop.repeat_timer_Timer(); }
    void tmrProcess_Timer();
    void NTService1_Start();
    void NTService1_Stop();

private:
    void readSettings();
};

frmZLGSerial* ZLGSerialForm();
