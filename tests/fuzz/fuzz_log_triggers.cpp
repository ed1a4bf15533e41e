// Log triggers: the rule file LogMonitorInfo.txt (four quoted fields a rule,
// escapes in the find text) and the split of a rule's command into program
// and arguments. The rules are read, never run.
#include "FuzzInput.h"

#include "shared/log/mdlZLErrorLogging.h"

#include <QFile>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Setup();
    fuzz::Input in(data, size);
    QFile f(ctx().DB_Dir + QStringLiteral("LogMonitorInfo.txt"));
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 0;
    f.write(in.rest());
    f.close();
    // The rules are read only from a file nobody but its owner may write.
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    mdlZLErrorLogging::ResetLogTriggers();
    mdlZLErrorLogging::LoadLogTriggers();
    for (const auto& rule : mdlZLErrorLogging::LogTriggers())
        mdlZLErrorLogging::SplitCommand(rule.command);
    mdlZLErrorLogging::ResetLogTriggers();
    return 0;
}
