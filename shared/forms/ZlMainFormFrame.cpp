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
        SkipFailure([] {
            if (ZlMainForm* form = MainForm())
                form->NTService1.StopService();
        });
        SkipFailure([] { mdlZLCommon::Pause(30); });
        return;
    }
    // The Stop event stays held: the closing's own yields must not run it a
    // second time.
    if (closing)
        SkipFailure([&] { closing(); });
}

void ZlMainForm::StopProgramNow()
{
    if (ctx().Run_Type == QLatin1String("NTService")) {
        try {
            NTService1.StopService();
        } catch (...) {
        }
        mdlZLCommon::Pause(30);
    } else {
        UnloadForm();
    }
    mdlZLErrorLogging::FlushLogQueuesAtExit();
    ZlTerminateProcess(0);
}

void ZlMainForm::tmrStop_Timer()
{
    // A halt that has begun ends the program itself, after its line; a
    // tick met in its yields or its pause must not close before it.
    if (ctx().HaltBegun)
        return;
    if (StopAcknowledged() || StopTicks > 20) {
        // A stop that came as the service's Stop event (the signal) needs
        // no second one: the service manager is already stopping the
        // program and sends none, so asking it again would only sit out the
        // pause and end without the closing.
        if (ctx().Run_Type != QLatin1String("NTService") || ServiceHost::StopSignalled()) {
            UnloadForm();
        } else {
            NTService1.StopService();
            mdlZLCommon::Pause(30);
        }
        mdlZLErrorLogging::FlushLogQueuesAtExit();
        ZlTerminateProcess(0);
    }
    ++StopTicks;
}
