// zlstray: the service's icon in the desktop's notification area while the
// family runs as services; its menu starts and stops the service and opens
// the administration program and the monitor.
#include "shared/log/mdlZLErrorLogging.h"
#include "shared/process/mdlZLCommonProcess.h"
#include "utilities/zlstray/frmZLSTray.h"
#include "utilities/zlstray/mdlZLSTray.h"

#include <QApplication>

#include "shared/forms/ZlApplication.h"
#include "shared/widgets/ZlStartRefusal.h"
#include "shared/process/ProgramUsage.h"

int main(int argc, char** argv)
{
    ZlStartProcess();
    ProgramUsage::AnswerNoArguments(argc, argv, QStringLiteral("usage: zlstray\nThe service's icon in the notification area while the family runs as services (a desktop program).\n"));
    if (ZlRefusedForNoDisplay("zlstray: no display\n"))
        return 1;
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    mdlZLCommon::ExportHomeFolder();
    // The machine's registry file lives in the home: its first read would
    // make the folder.
    if (!ZlStartRefusal::SettingsSound(QStringLiteral("ZLSTray"), true))
        return 1;
    if (!mdlZLSTray::AcquireInstanceLock())
        return 0;
    mdlZLSTray::get_reg_values();
    if (!mdlZLSTray::ServiceMode(mdlZLSTray::Run_Type))
        return 0;
    frmZLSTray form;
    form.Form_Load();
    form.go_to_systray();
    form.repeat_timer.start();
    const int code = app.exec();
    mdlZLErrorLogging::FlushLogQueuesAtExit();
    return code;
}
