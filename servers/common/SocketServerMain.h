// The socket servers' program entry: the service run (systemd) or the
// desktop run with the window (headless without a display), the switches
// with "/name:" for a further instance and no single-instance lock, and the
// orderly end (the stop, then the log queues). A start that fails ends the
// process with its line and status 1.
#pragma once

#include <functional>

class QObject;
class TSocketServerModule;
class TfrmMain;

struct SocketServerProgram {
    // Makes the module (its parent given).
    std::function<TSocketServerModule*(QObject*)> MakeModule;
    // Wires the window's counters into the module's listener.
    std::function<void(TSocketServerModule*, TfrmMain*)> WireWindow;
    bool OneCounter = false;
};

int RunSocketServer(int argc, char** argv, const SocketServerProgram& program);
