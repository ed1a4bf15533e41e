// Pins the zone and the locale before the test program's main runs: zone
// names and date texts then come out the same on every machine.
#pragma once

#include <cstdlib>
#include <ctime>

namespace {
const bool zonePinned = [] {
    setenv("TZ", "UTC", 1);
    setenv("LC_ALL", "C.UTF-8", 1);
    tzset();
    return true;
}();
}  // namespace
