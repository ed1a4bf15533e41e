// The serial input program's entry and module start: its identity
// "ZLGSerial", the engine options, the install/uninstall verbs, the single
// instance, service mode, and the start that opens the database, insists
// on schema 1000, takes the log settings and the clock offset and switches
// the main loop on. Every fatal condition of the start writes one line into
// the module log and ends the process.
#pragma once

namespace mdlZLGSerial {

extern bool ServiceStarted;

// The program entry; returns when the program is to run on (the caller then
// runs the event loop), or ends the process.
void Main();
// The module start; called by Main, or by the service's Start event.
void main2();

}  // namespace mdlZLGSerial
