// The mail interface program's entry and module start: its identity "ZLGMail", the engine options
// (500 / lock delay retries), the install/uninstall verbs, the single instance, service mode, and
// the start (database opened, schema 1000 insisted on, log settings and clock offset taken, MailIn
// and MailOut made, tick switched on). Every fatal condition of the start writes one line into
// the module log and ends the process.
#pragma once

namespace mdlZLGMail {

extern bool ServiceStarted;

// The program entry; returns when the program is to run on (the caller then
// runs the event loop), or ends the process.
void Main();
// The module start; called by Main, or by the service's Start event.
void main2();
// MailIn and MailOut of the database folder; false when one cannot be made.
bool MakeMailFolders();

}  // namespace mdlZLGMail
