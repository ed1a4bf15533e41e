#include "inputs/web/mdlZLGWeb.h"

#include "inputs/web/frmZLGWeb.h"
#include "shared/input/InputModuleEntry.h"

namespace mdlZLGWeb {

bool ServiceStarted = false;

void Main() { InputModuleEntry::Main<frmZLGWeb>(QStringLiteral("ZLGWeb"), &ZLGWebForm, &ServiceStarted, &main2); }

void main2() { InputModuleEntry::Start(ZLGWebForm()); }

}  // namespace mdlZLGWeb
