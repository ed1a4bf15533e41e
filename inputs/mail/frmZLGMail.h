// The mail interface's hidden main window "GET MAIL": its load (sender lists, friendly-name switch,
// creator values), its one-second tick on the input family's frame over the `roverid_` control
// columns (settings copies, the postmaster check of the first database tick, template settings
// and the pass, the alternative pass when AltParser is set) and its closing. Failing steps go to
// errorsub, the input family's handler, which retries or halts; every closing clears
// roverid_state (unless halted) and ends the process, the service's Stop event's only once the mail
// in work of a pass is queued and deleted (at once when a halt broke the pass off).
#pragma once

#include "inputs/mail/GMailState.h"
#include "shared/forms/FormErrorHandler.h"
#include "shared/forms/ZlMainForm.h"
#include "shared/input/InputTick.h"

#include <QDateTime>
#include <QTimer>

#include <functional>

class frmZLGMail : public ZlMainForm {
    Q_OBJECT
public:
    // clock: the corrected clock of the hourly step (tests pass a fake).
    explicit frmZLGMail(QObject* parent = nullptr, std::function<QDateTime()> clock = {});
    ~frmZLGMail() override;

    QTimer repeat_timer;  // 1000 ms (500 ms while passes find mail); off at load
    GMailState state;
    InputTick tick;
    QDate StartDate;

    void Form_Load();
    [[noreturn]] void Close();
    void UnloadForm() override { Close(); }
    [[noreturn]] void StopProgram() { StopProgramNow(); }
    void StartTick();
    // The postmaster check of the first database tick.
    void CheckPostmaster();

    FormErrorHandler errorsub;

public slots:
    void repeat_timer_Timer();
    void NTService1_Start();
    void NTService1_Stop();

private:
    void readSettings();
    bool mailPass();
};

// The one interface window of the process (nullptr before it is made).
frmZLGMail* ZLGMailForm();
