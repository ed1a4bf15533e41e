// The commands behind the settings tree's popup items, registered by item
// name so that a picked item runs them. RegisterNodeActions adds each one
// unless a command of that name is known already (a test's own stand-in
// stays); it runs once per program.
#pragma once

#include "admin/tree/TreeRegistry.h"

namespace zladmin::actions {

void RegisterNodeActions();

// Registers handler under name unless that name is taken.
void RegisterCommandOnce(const QString& name, tree::CommandHandler handler);

}  // namespace zladmin::actions
