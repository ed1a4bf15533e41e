// The server commands of the root and Program popups: Start Server (the
// systemd unit in the service modes, else the service program itself, and
// nothing while it runs), Stop Server (zephlink_run False, then the pending
// restart program closed), Start Monitor and Exit. A program that cannot be
// started, or systemctl refusing the start, shows "Unable to start <path>:
// <reason>"; Stop Server passes over every failure and goes on.
#pragma once

namespace zladmin::actions {

// zephlink_start, program_start, zephlink_stop, program_stop,
// zephlink_monitor, program_monitor, zephlink_exit, program_quit.
void RegisterServerCommands();

void StartServer();
void StopServer();
void StartMonitor();
void ExitProgram();

}  // namespace zladmin::actions
