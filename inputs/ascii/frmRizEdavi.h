// The ASCII interface's hidden main window "GET ASCII": its one-second tick (run, pause and stop
// through the control row, clock correction, settings reload, the input pass over drop files,
// watched files and the desktop hand-over, the hourly publication and connection release), its
// load and its closing. Failing steps go to errorsub, the input family's handler, which retries
// or halts; every closing clears the published running state and ends the process, the service's
// Stop event's only once the drop file in work of a pass is queued and removed (at once when a
// halt broke the pass off).
#pragma once

#include "inputs/ascii/RizEdaviState.h"
#include "shared/forms/FormErrorHandler.h"
#include "shared/forms/ZlMainForm.h"
#include "shared/input/InputTick.h"

#include <QDateTime>
#include <QTimer>

#include <functional>
#include <memory>

class frmRizEdavi : public ZlMainForm {
    Q_OBJECT
public:
    // clock: the corrected clock of the hourly step and the old-file limit
    // (tests pass a fake); unset: mdlDatabase::NowCorrected.
    explicit frmRizEdavi(QObject* parent = nullptr, std::function<QDateTime()> clock = {});
    ~frmRizEdavi() override;

    // ---- Controls --------------------------------------------------------
    QTimer repeat_timer;  // 1000 ms (500 ms while drop files keep coming); off at load

    // ---- Form state ------------------------------------------------------
    // What the readers share: settings copies, pattern rules, wm_list, the
    // window-message endpoint and the running lock. Its db points at the
    // frame's work connection (MainDb) while a tick runs.
    RizEdaviState state;
    std::function<QDateTime()> CorrectedNow;
    // The input family's tick over the rizedavi_ control columns.
    InputTick tick;
    qint32 purge_after = 0;
    qint32 main_hwnd = 0;  // the process id: the window-message socket is found by caption

    // ---- Procedures ------------------------------------------------------
    void Form_Load();
    // Listens on "GET ASCII"; only once the single-instance lock is held,
    // so that a second start never takes over the live instance's socket.
    void HookCopyData();
    void UnhookCopyData();
    // The closing of the unload and of the service's Stop event; ends the
    // process.
    [[noreturn]] void Close();
    void UnloadForm() override { Close(); }
    // A cleared run flag or a pause request after start: the service stop
    // in "NTService" (its Stop event ends the process), else the unload.
    [[noreturn]] void StopProgram();
    void StartTick();
    // Files of process/, good/ and bad/ older than purge_after days.
    void RemoveOldFiles();

    // errorsub: the input family's handler with module "ZLGAscii".
    FormErrorHandler errorsub;
    static void ConfigureErrorHandler(FormErrorHandler& handler, std::function<void()> unload);

public slots:
    void repeat_timer_Timer();
    void NTService1_Start();
    void NTService1_Stop();

private:
    void ensureDb();
    void readSettings();
    void takeSettings();
    void startupWork(bool regInt);
    void publishLists();
    bool inputPass();
    std::unique_ptr<RecordSet> settingsRs;
};

// The one interface window of the process (nullptr before it is made).
frmRizEdavi* RizEdaviForm();
