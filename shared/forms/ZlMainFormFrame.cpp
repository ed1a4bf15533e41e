// The release routines and the orderly stop of the main-window base: what
// every server program's main window shares beyond its log flush.
#include "shared/forms/ZlMainForm.h"

#include "shared/process/ProcessContext.h"
#include "shared/db/mdlDatabase.h"
#include "shared/process/mdlZLCommonProcess.h"
#include "shared/log/mdlZLErrorLogging.h"
#include "shared/log/ErrorGuard.h"

void ZlMainForm::FreeDb() { mdlDatabase::CloseDbObject(MainDb); }
void ZlMainForm::FreeRepeatDb() { mdlDatabase::CloseDbObject(RepeatDb); }
void ZlMainForm::FreeRs(std::unique_ptr<RecordSet>& rs) { mdlDatabase::CloseRecordset(MainDb.get(), rs); }
void ZlMainForm::FreeRepeatRs(std::unique_ptr<RecordSet>& rs) { mdlDatabase::CloseRecordset(RepeatDb.get(), rs); }

void ZlMainForm::UnloadForm()
{
    mdlZLErrorLogging::FlushLogQueuesAtExit();
    ZlTerminateProcess(0);
}

bool ZlMainForm::StopClosesNow(bool workDone) { return workDone || ctx().HaltBegun; }

void ZlMainForm::HaltBegins()
{
    ProcessContext& c = ctx();
    c.HaltBegun = true;
    c.StopEventHeld = true;
}

void ZlMainForm::EndHalt(bool serviceMode, const std::function<void()>& closing)
{
    ProcessContext& c = ctx();
    if (serviceMode && !ServiceHost::StopSignalled()) {
        // The Stop event this asks for must reach the window now.
        c.StopEventHeld = false;
        bool asked = true;
        SkipFailure([&] {
            if (ZlMainForm* form = MainForm())
                asked = form->NTService1.StopService();
        });
        // A refused systemctl brings no Stop event to wait for: the halt
        // closes as a program's does.
        if (asked) {
            SkipFailure([] { mdlZLCommon::Pause(30); });
            return;
        }
        c.StopEventHeld = true;
    }
    // The Stop event stays held: the closing's own yields must not run it a
    // second time.
    if (closing)
        SkipFailure([&] { closing(); });
}

void ZlMainForm::StopProgramNow()
{
    bool asked = false;
    if (ctx().Run_Type == QLatin1String("NTService")) {
        try {
            asked = NTService1.StopService();
        } catch (...) {
            asked = true;
        }
    }
    if (asked)
        mdlZLCommon::Pause(30);
    else
        UnloadForm();
    mdlZLErrorLogging::FlushLogQueuesAtExit();
    ZlTerminateProcess(0);
}

void ZlMainForm::tmrStop_Timer()
{
    // A halt that has begun ends the program itself, after its line; a
    // tick met in its yields or its pause must not close before it.
    if (ctx().HaltBegun)
        return;
    if (StopAcknowledged() || StopWaitOver(StopTicks)) {
        // A stop that came as the service's Stop event (the signal) needs
        // no second one: the service manager is already stopping the
        // program and sends none, so asking it again would only sit out the
        // pause and end without the closing.
        // A refused systemctl (its line logged) brings no Stop event either.
        if (ctx().Run_Type != QLatin1String("NTService") || ServiceHost::StopSignalled() ||
            !NTService1.StopService()) {
            UnloadForm();
        } else {
            mdlZLCommon::Pause(30);
        }
        mdlZLErrorLogging::FlushLogQueuesAtExit();
        ZlTerminateProcess(0);
    }
    ++StopTicks;
}
