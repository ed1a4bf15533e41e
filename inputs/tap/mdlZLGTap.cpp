#include "inputs/tap/mdlZLGTap.h"

#include "inputs/tap/frmZLGTap.h"
#include "shared/input/InputModuleEntry.h"

namespace mdlZLGTap {

bool ServiceStarted = false;

void Main() { InputModuleEntry::Main<frmZLGTap>(QStringLiteral("ZLGTap"), &ZLGTapForm, &ServiceStarted, &main2); }

void main2() { InputModuleEntry::Start(ZLGTapForm()); }

}  // namespace mdlZLGTap
