#include "shared/forms/ZlApplication.h"

#include "shared/files/FileMaker.h"
#include "shared/process/StartLines.h"
#include "shared/registry/mdlZLRegistry.h"

#include <QApplication>

#include <cstdio>

#include <sys/stat.h>

bool ZlHasDisplay()
{
    return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
           !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
}

bool ZlRefusedForNoDisplay(const char* line)
{
    if (ZlHasDisplay())
        return false;
    std::fputs(line, stderr);
    return true;
}

bool ZlWantsWidgets()
{
    const QString mode = mdlZLRegistry::QueryValueLM(mdlZLRegistry::ServicesKey, QStringLiteral("Run_Type"));
    if (mode == QLatin1String("NTService") || mode == QLatin1String("ZLService"))
        return false;
    return ZlHasDisplay();
}

void ZlRestrictFileModes() { ::umask(FileMaker::kUmask); }

namespace {

std::unique_ptr<QCoreApplication> makeApplication(int& argc, char** argv)
{
    if (ZlWantsWidgets())
        return std::make_unique<QApplication>(argc, argv);
    return std::make_unique<QCoreApplication>(argc, argv);
}

}  // namespace

std::unique_ptr<QCoreApplication> ZlMakeApplication(int& argc, char** argv, ZlEventDispatcher dispatcher)
{
    ZlRestrictFileModes();
    StartLines::KeepToolkitOff();
    // Qt reads the variable as the application makes its dispatcher; it is
    // taken back at once so the outside programs started later see the
    // environment as it was.
    const bool forUnix = dispatcher == ZlEventDispatcher::Unix && !qEnvironmentVariableIsSet("QT_NO_GLIB");
    if (forUnix)
        qputenv("QT_NO_GLIB", "1");
    auto app = makeApplication(argc, argv);
    if (forUnix)
        qunsetenv("QT_NO_GLIB");
    return app;
}
