// The registry of an "Application" install as a program of the family reads
// it at start, for the tests that run the built programs: the database and
// log folders, the program folder when one is given, the run type, and the
// monitor's datagrams sent to a test port when one is given.
#pragma once

#include "shared/registry/Registry.h"
#include "shared/registry/mdlZLRegistry.h"

#include <QString>

struct AppInstall {
    QString dbDir;
    QString logDir;
    QString progDir;      // empty: not written
    int monitorPort = 0;  // 0: no monitor
};

inline void RegisterAppInstall(const AppInstall& install)
{
    using namespace mdlZLRegistry;
    const auto put = [](const QString& key, const char* name, const QString& value) {
        SetValue(key, QLatin1String(name), VbValue(value), REG_SZ);
    };
    CreateKey(ProductKey, HKEY_LOCAL_MACHINE);
    CreateKey(ServicesKey, HKEY_LOCAL_MACHINE);
    put(ProductKey, "DB_Dir", install.dbDir);
    put(ProductKey, "Log_Dir", install.logDir);
    if (!install.progDir.isEmpty())
        put(ProductKey, "Prog_Dir", install.progDir);
    put(ServicesKey, "Run_Type", QStringLiteral("Application"));
    if (install.monitorPort > 0) {
        CreateKey(MonitorKey, HKEY_LOCAL_MACHINE);
        put(MonitorKey, "ZLM_Enabled", QStringLiteral("True"));
        put(MonitorKey, "ZLM_Port", QString::number(install.monitorPort));
    }
}
