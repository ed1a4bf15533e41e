// The one wait for a peer: Until returns true as soon as what the caller
// waits for has come (its look says so), false at the deadline or once the
// stop has begun. Between looks the program's events run (a timer or socket
// event may re-enter the caller, as in a nested loop) until a data arrival,
// close, connect or line error ends the idle at once (sockets and serial
// ports call Wake), so no wait sleeps in fixed steps. An idle builds no loop
// of its own and a wake quits none: the idle ends once the event that woke
// it has been handled, without another round of the dispatcher's poll.
// The clock is a seam: a virtual clock's waits pass in its own time.
#pragma once

#include <QtGlobal>

#include <functional>

// Monotonic time, the pause of a protocol delay, and the idle between two
// looks. Deadlines are kept on nowMs, so a clock step or a change of
// daylight saving time never stretches or cuts a wait.
struct WaitClock {
    std::function<qint64()> nowMs;
    std::function<void(double seconds)> pause;
    // Idles at most ms, returning early when something may have come. When
    // empty (a clock a test made of nowMs and pause), the idle is a pause of
    // at most 0.1 s, so virtual time moves on without real sleeps.
    std::function<void(qint64 ms)> idle;

    // The steady clock, mdlZLCommon::Pause and DataWait::Idle; with the
    // test seam ctx().pauseHook set, idles pass through it in 0.1 s steps.
    static WaitClock Real();
    // Real(), unless ctx().pauseHook is set: then virtual time that each
    // pause and idle advances by its length (dialogue tests, whose 30 s
    // time-outs must cost a moment).
    static WaitClock Program();

    void idleFor(qint64 ms) const;
};

namespace DataWait {

// Ends the idle of every running wait of the calling thread (they look
// again; each thread waits and is woken on its own); a wake that comes
// while no wait idles makes the next idle return at once.
void Wake();
// Runs the program's events for at most ms or until Wake.
void Idle(qint64 ms);
// The program's stop has begun (ctx().ProgramHalting): the stopping test of
// the waits that have no line of their own to ask.
bool ProgramStopping();

// Looks (ready) at once and again after every wake, until it says true or
// the deadline (on clock.nowMs) has passed; the last look is at or after the
// deadline. stopping, when given and true, ends the wait with false. A
// condition that no event announces (a modem's carrier detect) is looked at
// at least every lookEveryMs when that is above 0.
bool Until(const WaitClock& clock, qint64 deadlineMs, const std::function<bool()>& ready,
           const std::function<bool()>& stopping = {}, qint64 lookEveryMs = 0);
// The same with a wait of ms from now.
bool For(const WaitClock& clock, qint64 ms, const std::function<bool()>& ready,
         const std::function<bool()>& stopping = {}, qint64 lookEveryMs = 0);

}  // namespace DataWait
