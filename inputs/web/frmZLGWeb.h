// The web-form interface's hidden main window "GET WEB": its load (creator values, exchange
// folder), its one-second tick on the input family's frame over the `zovera_` control columns (the
// settings copies, the black list at the first database tick, the file pass every `zovera_poll`
// ticks) and its closing. Failing steps go to errorsub, the scheduler's table, which retries or
// halts; every closing clears zovera_state (unless halted) and ends the process, the service's
// Stop event's only once the form in work of a pass is queued and deleted (at once when a halt
// broke the pass off).
#pragma once

#include "inputs/web/WebState.h"
#include "shared/forms/FormErrorHandler.h"
#include "shared/forms/ZlMainForm.h"
#include "shared/input/InputTick.h"

#include <QDateTime>
#include <QTimer>

#include <functional>

class frmZLGWeb : public ZlMainForm {
    Q_OBJECT
public:
    // clock: the corrected clock of the hourly step (tests pass a fake).
    explicit frmZLGWeb(QObject* parent = nullptr, std::function<QDateTime()> clock = {});
    ~frmZLGWeb() override;

    QTimer repeat_timer;  // 1000 ms (500 ms after a pass that found files); off at load
    WebState state;
    InputTick tick;

    void Form_Load();
    [[noreturn]] void Close();
    void UnloadForm() override { Close(); }
    [[noreturn]] void StopProgram() { StopProgramNow(); }
    void StartTick();

    FormErrorHandler errorsub;

public slots:
    void repeat_timer_Timer();
    void NTService1_Start();
    void NTService1_Stop();

private:
    void readSettings();
    bool filePass();
};

// The one interface window of the process (nullptr before it is made).
frmZLGWeb* ZLGWebForm();
