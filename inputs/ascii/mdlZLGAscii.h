// The ASCII interface program's entry and module start: its identity "ZLGAscii", the engine
// options (500 / lock delay retries), the install/uninstall verbs, the single instance, service
// mode, the start (database opened, schema 1000 insisted on, log settings and clock offset taken,
// tick switched on) and the window-message hook of "GET ASCII". Every fatal condition of the
// start writes one line into the module log and ends the process.
#pragma once

struct RizEdaviState;

namespace mdlZLGAscii {

extern bool ServiceStarted;

// The program entry; returns when the program is to run on (the caller then
// runs the event loop), or ends the process.
void Main();
// The module start; called by Main, or by the service's Start event.
void main2();

// Listen on / close the window "GET ASCII" (the readers' endpoint).
void HookCopyData(RizEdaviState& state);
void UnhookCopyData(RizEdaviState& state);

}  // namespace mdlZLGAscii
