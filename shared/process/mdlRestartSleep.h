// The restart program's wait, which the tray and the account verifier use as
// well: whole seconds slept one at a time with the pending events run after
// each, a wait of a second or less slept at once. Never fails. Tests replace
// the sleep itself (SetSleepHook) and so run a sequence in virtual time.
#pragma once

#include <functional>

namespace mdlRestart {

// seconds never negative; above 1 rounded to whole seconds, else to whole
// milliseconds, halves to the even neighbour.
void SleepSeconds(float seconds);

// The milliseconds of each sleep SleepSeconds makes, in order (the table its
// tests check): {1000, 1000, ...} or one fractional sleep.
std::function<void(int ms)>& SleepHook();
inline void SetSleepHook(std::function<void(int ms)> hook) { SleepHook() = std::move(hook); }

}  // namespace mdlRestart
