/*
 * Plugs the serial window into the shared module entry, which is handed main2 as the start to call
 * back.
 */
#include "inputs/serial/mdlZLGSerial.h"

#include "inputs/serial/frmZLGSerial.h"
#include "shared/input/InputModuleEntry.h"

namespace mdlZLGSerial {

bool ServiceStarted = false;

void Main()
{
    InputModuleEntry::Main<frmZLGSerial>(QStringLiteral("ZLGSerial"), &ZLGSerialForm, &ServiceStarted, &main2);
}

void main2() { InputModuleEntry::Start(ZLGSerialForm()); }

}  // namespace mdlZLGSerial
