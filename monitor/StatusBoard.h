// The status board that the line dispatch and the minute tick share: one
// ModuleStatus per watched program (in WatchedModules() order), the two
// minute counters and the Connectors label's blink time. One per process,
// kept in memory only. Nothing fails.
#pragma once

#include <QtGlobal>

namespace zlmonitor {

struct ModuleStatus {
    bool heard = false;
    bool grace = false;
    bool alive = false;
    bool started = false;
    bool stalled = false;
    bool beating = false;  // connectors only
};

struct StatusBoard {
    ModuleStatus modules[24];
    float connectors_last_blink = 0;
    qint32 queue_not_empty_minutes = 0;
    qint32 no_success_minutes = 0;

    ModuleStatus& connector(int n) { return modules[8 + n - 1]; }
    bool anyConnectorBeating() const;
    void Reset() { *this = StatusBoard{}; }
};

StatusBoard& status_board();

}  // namespace zlmonitor
