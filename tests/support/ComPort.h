// Points a port name "COMn" of the programs a test starts at a device (a
// pty's link): the registry value COMn under the product key's Ports
// subkey, the key created when missing. The registry's own failures are
// left to the program's open, which then reports the port as missing.
#pragma once

#include "shared/registry/mdlZLRegistry.h"

inline void PointComPort(int n, const QString& device)
{
    mdlZLRegistry::CreateKey(mdlZLRegistry::PortsKey, HKEY_LOCAL_MACHINE);
    mdlZLRegistry::SetValue(mdlZLRegistry::PortsKey, QStringLiteral("COM") + QString::number(n), VbValue(device), REG_SZ);
}
