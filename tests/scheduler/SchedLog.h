// The scheduler's module state in a test process: its log (level 3, on disk
// in the given folder, its queues started) and a pause that does not wait.
#pragma once

#include "shared/log/mdlZLErrorLogging.h"
#include "shared/process/ProcessContext.h"

#include <QString>

inline void startSchedulerLog(const QString& logDir)
{
    mdlZLErrorLogging::ResetModuleState();
    ctx().ModuleName = QStringLiteral("ZLSched");
    ctx().Log_Dir = logDir;
    ctx().log_to_disk = true;
    ctx().log_level = 3;
    ctx().pauseHook = [](double) {};
    mdlZLErrorLogging::InitLogQueues();
}
