// The commands with which the program setup apply steers the services from outside:
// systemctl for a unit's start and stop (ServiceHost's systemctl), the verifier's and
// the service program's install verbs with the account only (a unit needs no password),
// the service and tray programs started as desktop programs, and the restart program
// ended by SIGTERM. Argument lists, no shell, each bounded in time; a missing program
// file is passed over (the caller watches the effect), nothing here throws.
#pragma once

#include <QString>

namespace mdlZLAdmin {

// systemctl start|stop <service>.service; true when systemctl ran and
// answered 0.
bool ServiceControl(const QString& verb, const QString& service);
// The box of a program that cannot be started: "Unable to start <path>:
// <reason>".
void ReportUnableToStart(const QString& path, const QString& reason);
// The programs of Prog_Dir below start only through the program rule
// (ProgramStart): what it refuses starts nothing and its line is shown in
// the box above; false then.
// Prog_Dir zlverify install [account] / uninstall.
bool InstallVerifier(const QString& account);
bool RemoveVerifier();
// Prog_Dir zephlink install [account].
bool InstallServiceProgram(const QString& account);
// Prog_Dir zephlink, detached, as a desktop program; a start it refuses
// (its home) shows its lines in a box and on standard error.
void RunServiceProgram();
// Prog_Dir zlstray, detached.
void StartTrayProgram();
// SIGTERM to each zlrestart of the program folder running for this home as
// the family's account.
void EndRestartProgram();

}  // namespace mdlZLAdmin
