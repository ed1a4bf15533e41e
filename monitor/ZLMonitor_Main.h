// The monitor's start: the display test, the application, the command line,
// the single-instance rule (only without options: a held lock ends the
// program silently with 0), the start values and the main window. Returns
// the program's exit status; every end goes through ZlTerminateProcess.
#pragma once

namespace ZLMonitor_Module {

// Sub Main, once the application exists: false when a second instance must
// end (nothing shown). The main window stays alive until the program ends.
bool main();

// The whole program for main.cpp.
int RunProgram(int argc, char** argv);

}  // namespace ZLMonitor_Module
