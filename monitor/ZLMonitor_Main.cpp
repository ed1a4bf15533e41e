#include "monitor/ZLMonitor_Main.h"

#include "monitor/WindowState.h"
#include "monitor/ZLMonitor_Module.h"
#include "monitor/status_monitor.h"
#include "shared/widgets/ZlImageLists.h"
#include "shared/forms/ModuleEntry.h"
#include "shared/forms/ZlApplication.h"
#include "shared/widgets/ZlStartRefusal.h"
#include "shared/process/ProcessContext.h"
#include "shared/process/mdlZLCommonProcess.h"
#include "shared/widgets/mdlZLAdminShared.h"

#include <QApplication>
#include <QStringList>

#include "shared/process/ProgramUsage.h"

namespace ZLMonitor_Module {

bool main()
{
    mdlZLAdmin::InitCommonControls();
    if (zlmonitor::CommandLine.trimmed().isEmpty() && !ModuleEntry::AcquireSingleInstance(QStringLiteral("ZLMonitor")))
        return false;
    SetStartValues();
    // Every window of the monitor takes the program's icon.
    QApplication::setWindowIcon(ZlImageLists::MonitorImage(1));
    // Lives until the process ends through the exit path.
    auto* board = new zlmonitor::status_monitor;
    board->Load();
    board->show();
    return true;
}

int RunProgram(int argc, char** argv)
{
    ZlStartProcess();
    ProgramUsage::Answer(argc, argv,
                         QStringLiteral("usage: zlmonitor [/p=port]\n"
                                        "The monitor: shows what the family's programs report (a desktop program).\n"
                                        "  /p=port  listens for their datagrams on that UDP port\n"));
    if (ZlRefusedForNoDisplay("zlmonitor: no display to show its windows on (set DISPLAY)\n"))
        return 1;
    mdlZLCommon::ExportHomeFolder();
    ctx().LogEnabled = false;
    ctx().ModuleName = QStringLiteral("ZLMonitor");
    QApplication app(argc, argv);
    QStringList words;
    for (int i = 1; i < argc; ++i)
        words << QString::fromLocal8Bit(argv[i]);
    ProgramUsage::RefuseDoubleDash(words);
    // Its lock and window state live in the home: a home that is not there
    // would be made by the first of them, as no other program of the family
    // does.
    if (!ZlStartRefusal::SettingsSound(QStringLiteral("ZL Monitor"), true))
        return 1;
    zlmonitor::CommandLine = words.join(QLatin1Char(' '));
    if (!main())
        ZlTerminateProcess(0);
    app.exec();
    ZlTerminateProcess(0);
}

}  // namespace ZLMonitor_Module
