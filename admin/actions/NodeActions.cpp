/*
 * Gathers the registrations of the command groups behind one call. The first handler registered
 * under a name wins, so one that must take precedence has to be in place before
 * RegisterNodeActions runs.
 */
#include "admin/actions/NodeActions.h"

#include "admin/actions/DeleteCommands.h"
#include "admin/actions/FileCommands.h"
#include "admin/actions/MessageListCommands.h"
#include "admin/actions/ModuleCommands.h"
#include "admin/actions/RenameCommands.h"
#include "admin/actions/ServerCommands.h"

namespace zladmin::actions {

void RegisterCommandOnce(const QString& name, tree::CommandHandler handler)
{
    if (!tree::CommandKnown(name))
        tree::RegisterCommand(name, std::move(handler));
}

void RegisterNodeActions()
{
    // The initializer of a function's static runs on the first call only.
    static const bool done = [] {
        RegisterMessageListCommands();
        RegisterModuleCommands();
        RegisterServerCommands();
        RegisterDeleteCommands();
        RegisterRenameCommands();
        RegisterFileCommands();
        return true;
    }();
    (void)done;
}

}  // namespace zladmin::actions
