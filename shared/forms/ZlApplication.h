// The application object of a program of the family. A server program runs
// headless: widgets (the warning window) only in the desktop run mode and
// only when there is a display to show them on; otherwise a core
// application, which needs no display at all.
#pragma once

#include <QCoreApplication>
#include <memory>

// True in a desktop run mode (not "NTService", not "ZLService") when a
// display (or an explicit Qt platform) is there.
bool ZlWantsWidgets();

// argc must outlive the application, as Qt requires.
std::unique_ptr<QCoreApplication> ZlMakeApplication(int& argc, char** argv);
