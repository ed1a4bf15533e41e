// The scheduler program's entry and module start: its identity, the engine
// options (1000 / lock delay retries), the install/uninstall verbs, the
// single instance, service mode, and the start that opens the database,
// insists on schema 1000, takes the log settings and the desktop-client
// switch and switches the tick on. Every fatal condition writes one line
// into the scheduler's log and ends the process.
#pragma once
#include <QString>

class frmZLSched;

namespace mdlZLSched {

extern bool ServiceStarted;

// The program entry; returns when the program is to run on (the caller then
// runs the event loop), or ends the process. The window is made here unless
// the caller passes its own (tests).
void Main(int argc, char** argv);
void main2();
// "Module Started (v10.0.0)".
QString VersionText();

}  // namespace mdlZLSched
