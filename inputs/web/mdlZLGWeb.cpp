/*
 * Gives the shared module entry this interface's window type, window accessor, service flag and
 * start function, together with the folders it needs.
 */
#include "inputs/web/mdlZLGWeb.h"

#include "inputs/web/frmZLGWeb.h"
#include "shared/input/InputModuleEntry.h"

namespace mdlZLGWeb {

bool ServiceStarted = false;

// Refused web forms are copied into Logs/badmsg/.
void Main()
{
    InputModuleEntry::Main<frmZLGWeb>(QStringLiteral("ZLGWeb"), &ZLGWebForm, &ServiceStarted, &main2,
                                      InputModuleEntry::kInputFolders | HomeFolders::BadMsg);
}

void main2() { InputModuleEntry::Start(ZLGWebForm()); }

}  // namespace mdlZLGWeb
