// The application object of a program of the family, and the file modes
// every program of it creates with. A server program runs headless: widgets
// (the warning window) only in the desktop run mode and only when there is
// a display to show them on; otherwise a core application, which needs no
// display at all.
#pragma once

#include <QCoreApplication>
#include <memory>

// True in a desktop run mode (not "NTService", not "ZLService") when a
// display (or an explicit Qt platform) is there.
bool ZlWantsWidgets();

// umask 027: what the programs create holds messages, logs and passwords,
// so files are at most 0640 and folders 0750 (owner and group only), the
// umask the programs were started with notwithstanding. Called first by
// every program's main (ZlMakeApplication does).
void ZlRestrictFileModes();

// argc must outlive the application, as Qt requires. Restricts the file
// modes first.
std::unique_ptr<QCoreApplication> ZlMakeApplication(int& argc, char** argv);
