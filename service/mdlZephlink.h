// The service program's entry and start-up: the command line ("install"
// [account [password]], "uninstall"), the single instance, the folder and
// database checks, the hand-over to systemd in the service modes, and main2,
// which compacts a free SQLite file, opens the database, insists on schema
// 1000, sets control.zephlink_run and starts the tick. A failed start writes
// one log line and ends, or starts the restart program first.
#pragma once

#include <QString>
#include <QStringList>

namespace mdlZephlink {

// The application object the program needs, decided before it is made: a
// widget application only in desktop mode with a display.
bool WantsWidgets();

extern bool ServiceStarted;
extern qint32 LockDelay;

// The program entry; returns when the program runs on its timers (the caller
// runs the event loop), else ends the process.
void Main(int argc, char** argv);
void main2();
// The Start event's work (service modes).
void ServiceStart();
void MarkInstalledModules();

// Starts the program folder's zlrestart hidden, without waiting.
void StartRestartProgram();
// Flushes the logs and ends the process: the one way out.
[[noreturn]] void EndProgram(int code);

}  // namespace mdlZephlink
