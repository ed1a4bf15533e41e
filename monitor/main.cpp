// zlmonitor: the live status board of the gateway.
#include "monitor/ZLMonitor_Main.h"

int main(int argc, char** argv) { return ZLMonitor_Module::RunProgram(argc, argv); }
