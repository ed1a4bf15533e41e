// The application object of a program of the family, and the file modes
// every program of it creates with. A server program runs headless: widgets
// (the warning window) only in the desktop run mode and only when there is
// a display to show them on; otherwise a core application, which needs no
// display at all.
#pragma once

#include <QCoreApplication>
#include <QString>
#include <memory>

// A display that has not answered within this bound counts as none: any
// local account may listen at a display's name (the abstract socket
// @/tmp/.X11-unix/X<N>, 127.0.0.1:60<N>) and never answer, and a start
// that waited on it would never end.
inline constexpr int kZlDisplayBoundMs = 5000;

// What the display check found: whether a display answers, the one named
// that did not answer within the bound ("DISPLAY=:71"; empty when none was
// silent), and, when none answers, why the first display named was not
// taken, naming it ("no answer from DISPLAY=:71 within 5 s", "no answer
// from DISPLAY=:99", "WAYLAND_DISPLAY=wayland-0 is a Wayland display, and
// the toolkit's Wayland platform is not installed (qt6-wayland)"); empty
// when one answers or none was named.
struct ZlDisplay {
    bool Answers = false;
    QString Silent;
    QString Why;
};

// The display to show windows on: the X server at DISPLAY or the
// compositor at WAYLAND_DISPLAY answers (its setup and a first round trip,
// as Qt's start waits for them, within the bound), or a Qt platform named
// (offscreen in tests) needs none or answers. A compositor counts only
// where the toolkit's Wayland platform is installed (its plugin where the
// toolkit looks for it); without it the toolkit passes the compositor over
// and aborts with no X. A variable that is set but empty names no display,
// and one that names a display nobody serves, or that is silent past the
// bound, has none: Qt's platform start would abort the program there or
// wait for good. The servers and modules choose their window by it, the
// desktop programs their refusal.
ZlDisplay ZlFindDisplay();
// The line of a program that runs without a window because the display
// named was not taken ("No answer from DISPLAY=:71 within 5 s - running
// without a window"); empty when there is nothing to say.
QString ZlWithoutWindowLine(const ZlDisplay& found);
// ZlFindDisplay's answer for a program that chooses its window by it: a
// display named and not taken has its line (ZlWithoutWindowLine) on
// standard error, after the program's name.
bool ZlHasDisplay();

// A desktop program's check before it makes its application: without a
// display it writes its one line to standard error and is true, and the
// program ends with 1; Qt's platform start would abort it instead. A
// display named and not taken is named after the line's own words. With
// one, the toolkit's own connection is held to the bound too: an
// application that has not started within it (a display that answered the
// check and then fell silent) writes the same line, naming that display,
// and ends the program with 1. line must outlive the program (a string
// constant).
bool ZlRefusedForNoDisplay(const char* line);

// The application with widgets of a program that chose its window by the
// display (ZlFindDisplay), its toolkit's own connection held to the bound:
// one that has not started within it starts the program again in its place
// without the display, which then runs as with none, its ZlFindDisplay
// naming the display in Silent.
std::unique_ptr<QCoreApplication> ZlMakeWindowApplication(int& argc, char** argv);

// True in a desktop run mode (not "NTService", not "ZLService") when a
// display (or an explicit Qt platform) is there.
bool ZlWantsWidgets();

// What every program's own process is set to first, whatever it was
// started with. umask 027: what the programs create holds messages, logs
// and passwords, so files are at most 0640 and folders 0750 (owner and
// group only). And the PostgreSQL client's variables dropped
// (PgEnvironment::Drop): the connection file alone chooses the server; the
// toolkit's plugin paths dropped and HOME and the base folders judged
// (ProgramStart::TakeFromCaller): nothing the caller handed on chooses what
// the program loads or whose home it reads.
// Called first by every program's main (ZlMakeApplication does).
void ZlStartProcess();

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
