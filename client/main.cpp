// zlc: the desktop client. A desktop program: without a display it says so
// and ends with 1; otherwise the start-up road brings up the send window and
// the program runs on window events until that window closes.
#include "client/core/QCNet.h"
#include "shared/forms/ZlApplication.h"
#include "shared/widgets/ZlStartRefusal.h"
#include "shared/process/ProgramUsage.h"

#include <QApplication>

int main(int argc, char** argv)
{
    // What the program writes (the database, logs, copies, the registry) is
    // the owner's and the group's, whatever umask the desktop started it with.
    ZlStartProcess();
    ProgramUsage::Answer(argc, argv,
                         QStringLiteral("usage: zlc [/showlogin]\n"
                                        "The desktop client: sends pages from a workstation (a desktop program).\n"
                                        "  /showlogin  shows the login window\n"));
    if (ZlRefusedForNoDisplay("zlc: no display (set DISPLAY, WAYLAND_DISPLAY or QT_QPA_PLATFORM)\n"))
        return 1;
    QApplication app(argc, argv);
    ProgramUsage::RefuseDoubleDash(app.arguments().mid(1));
    // The machine's registry file lives in the home: a home that is not
    // there would be made by the first read of it, as no other program of
    // the family does.
    if (!ZlStartRefusal::SettingsSound(QStringLiteral("Zephlink Client"), true))
        return 1;
    app.setQuitOnLastWindowClosed(false);
    QCNet::main();
    return app.exec();
}
