// The application object of a program of the family, and the file modes
// every program of it creates with. A server program runs headless: widgets
// (the warning window) only in the desktop run mode and only when there is
// a display to show them on; otherwise a core application, which needs no
// display at all.
#pragma once

#include <QCoreApplication>
#include <memory>

// True when there is a display to show windows on: the X server at DISPLAY
// or the compositor at WAYLAND_DISPLAY answers, or a Qt platform named
// (offscreen in tests) needs none or answers. A variable that is set but
// empty names no display, and one that names a display nobody serves has
// none: Qt's platform start would abort the program there. The servers and
// modules choose their window by it, the desktop programs their refusal.
bool ZlHasDisplay();

// A desktop program's check before it makes its application: without a
// display it writes its one line to standard error and is true, and the
// program ends with 1; Qt's platform start would abort it instead.
bool ZlRefusedForNoDisplay(const char* line);

// True in a desktop run mode (not "NTService", not "ZLService") when a
// display (or an explicit Qt platform) is there.
bool ZlWantsWidgets();

// umask 027: what the programs create holds messages, logs and passwords,
// so files are at most 0640 and folders 0750 (owner and group only), the
// umask the programs were started with notwithstanding. Called first by
// every program's main (ZlMakeApplication does).
void ZlRestrictFileModes();

// The event dispatcher of the program's main thread. Glib's wakes its own
// poll through its pipe whenever a socket notifier is switched on or off,
// twice for every command a dialogue writes; Qt's own Unix dispatcher keeps
// its notifiers in a table read at each poll and wakes for nothing. A
// program that talks to peers line by line (the connector) takes the Unix
// one; QT_NO_GLIB in the environment chooses it for any program anyway.
enum class ZlEventDispatcher { Default, Unix };

// argc must outlive the application, as Qt requires. Restricts the file
// modes first. The dispatcher chosen holds for the main thread alone: the
// programs the application starts inherit the environment it was given.
std::unique_ptr<QCoreApplication> ZlMakeApplication(int& argc, char** argv,
                                                    ZlEventDispatcher dispatcher = ZlEventDispatcher::Default);
