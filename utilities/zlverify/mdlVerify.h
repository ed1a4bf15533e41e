// The service-account verifier's start: the command line as one text (command word, account,
// password), the install of its unit under the account (nothing for an account that is no local
// user, so the administration program's start fails), the uninstall, the invalid-option box
// (standard error without a display), and the run as the service, one instance at a time. A
// verb's failures are passed over: the administration program judges only the service's state.
#pragma once

#include "shared/forms/ModuleEntry.h"

#include <QStringList>

namespace mdlVerify {

enum class Command { Install, Uninstall, Debug, Run, Invalid };

struct Line {
    Command command = Command::Run;
    ModuleEntry::CommandLine words;  // the account with ".\" when it holds no "\"
};

// The words after the program name; command words compare exactly.
Line ReadCommandLine(const QStringList& arguments);

// True when the account (".\" or a domain before the name allowed) is a user
// of this machine.
bool IsLocalAccount(const QString& account);

// The refusal of a word it does not take: the usage on standard error, then
// the box "Invalid Commandline Option" with a display (the message on
// standard error without one); the status 1.
int InvalidOption(bool display);

// The program: the exit status of a one-shot verb, or the event loop's.
int Main(int argc, char** argv);

}  // namespace mdlVerify
