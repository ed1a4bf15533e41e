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
// Prog_Dir zlverify install [account] / uninstall.
void InstallVerifier(const QString& account);
void RemoveVerifier();
// Prog_Dir zephlink install [account].
void InstallServiceProgram(const QString& account);
// Prog_Dir zephlink, detached, as a desktop program; a start it refuses
// (its home) shows its lines in a box and on standard error.
void RunServiceProgram();
// Prog_Dir zlstray, detached.
void StartTrayProgram();
// SIGTERM to each zlrestart of the program folder running for this home as
// the family's account.
void EndRestartProgram();

}  // namespace mdlZLAdmin
