// zladmin: the administration program. A desktop program: without a display
// it says so and ends with 1; otherwise the start-up road brings up the main
// window and the program runs on window events until that window closes.
#include "admin/shell/mdlZLAdmin.h"
#include "shared/forms/ZlApplication.h"
#include "shared/widgets/ZlStartRefusal.h"
#include "shared/process/ProgramUsage.h"

#include <QApplication>
#include <QGuiApplication>

int main(int argc, char** argv)
{
    // What the program writes (the database, logs, copies, the registry) is
    // the owner's and the group's, whatever umask the desktop started it with.
    ZlStartProcess();
    ProgramUsage::Answer(argc, argv,
                         QStringLiteral("usage: zladmin [/archive] [/archiveimport] [/showlogin]\n"
                                        "The administration program (a desktop program).\n"
                                        "  /archive        works on the archive database\n"
                                        "  /archiveimport  the archive import mode\n"
                                        "  /showlogin      shows the login window\n"));
    if (ZlRefusedForNoDisplay("zladmin: no display (set DISPLAY, WAYLAND_DISPLAY or QT_QPA_PLATFORM)\n"))
        return 1;
    QApplication app(argc, argv);
    ProgramUsage::RefuseDoubleDash(app.arguments().mid(1));
    // The registry it reads names the program folder it starts programs
    // from and the database it opens: read only from a home and registry/
    // that nobody but this account and root may write.
    if (!ZlStartRefusal::SettingsSound(QStringLiteral("ZL Admin"), false))
        return 1;
    app.setQuitOnLastWindowClosed(false);
    mdlZLAdmin::main();
    return app.exec();
}
