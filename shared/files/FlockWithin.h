// A bounded wait for an advisory flock lock, for every place that must not
// wait for ever on a hung holder (log appends and trims, the database's lock
// file, the CGIs' counter). flock has neither a timed nor a pollable form,
// so the wait tries again after a pause that grows from 1 ms to 20 ms.
// False when the deadline passed or the lock cannot be had at all.
#pragma once

#include <sys/file.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <ctime>

namespace mdlZLCommon {

inline bool FlockWithin(int fd, int operation, std::chrono::milliseconds wait)
{
    if (::flock(fd, operation | LOCK_NB) == 0)
        return true;
    const auto deadline = std::chrono::steady_clock::now() + wait;
    long pauseNs = 1'000'000;
    while (errno == EWOULDBLOCK || errno == EINTR) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        const timespec ts{0, pauseNs};
        ::nanosleep(&ts, nullptr);
        pauseNs = std::min(pauseNs * 2, 20'000'000L);
        if (::flock(fd, operation | LOCK_NB) == 0)
            return true;
    }
    return false;
}

}  // namespace mdlZLCommon
