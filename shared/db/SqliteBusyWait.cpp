#include "shared/db/SqliteBusyWait.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <thread>

namespace SqliteBusyWait {

namespace {

using Clock = std::chrono::steady_clock;

// SQLite calls the handler with count 0 for the first try of each lock it
// meets; one thread meets one lock at a time, so the start is per thread.
thread_local Clock::time_point t_since;

int wait(void* arg, int count)
{
    const auto limit = std::chrono::milliseconds(static_cast<int>(reinterpret_cast<std::intptr_t>(arg)));
    const Clock::time_point now = Clock::now();
    if (count == 0)
        t_since = now;
    if (now - t_since >= limit)
        return 0;
    const auto step = std::chrono::microseconds(50) * (1 << std::min(count, 5));
    std::this_thread::sleep_for(std::min<Clock::duration>({step, std::chrono::milliseconds(1), t_since + limit - now}));
    return 1;
}

}  // namespace

void Install(sqlite3* handle, int limitMs)
{
    sqlite3_busy_handler(handle, &wait, reinterpret_cast<void*>(static_cast<std::intptr_t>(std::max(limitMs, 0))));
}

}  // namespace SqliteBusyWait
