// The program's log lines kept queued for the test's lifetime, where the
// test reads them (mdlZLErrorLogging::OwnLogQueue) instead of a log file;
// logging to disk switched on, and the queues emptied again at the end.
#pragma once

#include "shared/log/mdlZLErrorLogging.h"
#include "shared/process/ProcessContext.h"

#include <QString>
#include <QStringList>

class HeldLog {
public:
    HeldLog()
    {
        ctx().LogEnabled = true;
        ctx().log_to_disk = true;
        mdlZLErrorLogging::InitLogQueues();
        mdlZLErrorLogging::HoldDiskLog();
    }
    ~HeldLog()
    {
        mdlZLErrorLogging::ReleaseDiskLog();
        mdlZLErrorLogging::InitLogQueues();
    }
    HeldLog(const HeldLog&) = delete;
    HeldLog& operator=(const HeldLog&) = delete;

    // The queued lines that hold text, their times off.
    static QStringList Lines(const QString& text)
    {
        QStringList out;
        for (const QString& line : mdlZLErrorLogging::OwnLogQueue())
            if (line.contains(text))
                out << line.section(QStringLiteral("  "), 1);
        return out;
    }
};
