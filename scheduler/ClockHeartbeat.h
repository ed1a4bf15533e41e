// The clock every program follows: the scheduler's corrected time written
// into control.zephlink_time. Only the write lives here; the form's 3-second
// timer switches itself off around it. A write that still fails after the
// database layer's repeats is skipped (the previous stamp stays); nothing is
// logged by the heartbeat itself.
#pragma once

class DBObject;

namespace zlsched {

// Clears the handler's counters; writes the stamp through SchedDb only while
// ClockStampEnabled. True when a stamp was written.
bool ClockHeartbeat(bool ClockStampEnabled, DBObject& SchedDb);

}  // namespace zlsched
