#include "shared/forms/ZlApplication.h"

#include "shared/registry/mdlZLRegistry.h"

#include <QApplication>

#include <sys/stat.h>

bool ZlWantsWidgets()
{
    const QString mode = mdlZLRegistry::QueryValueLM(mdlZLRegistry::ServicesKey, QStringLiteral("Run_Type"));
    if (mode == QLatin1String("NTService") || mode == QLatin1String("ZLService"))
        return false;
    return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
           !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
}

void ZlRestrictFileModes() { ::umask(027); }

std::unique_ptr<QCoreApplication> ZlMakeApplication(int& argc, char** argv)
{
    ZlRestrictFileModes();
    if (ZlWantsWidgets())
        return std::make_unique<QApplication>(argc, argv);
    return std::make_unique<QCoreApplication>(argc, argv);
}
