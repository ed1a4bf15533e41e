// The number of the ZlError a step throws, for tests that check which error
// a call raises: 0 when the step throws none. Any other exception passes
// through to the test.
#pragma once

#include "shared/log/ZlError.h"

#include <functional>

inline int ErrorOf(const std::function<void()>& step)
{
    try {
        step();
    } catch (const ZlError& e) {
        return e.number;
    }
    return 0;
}
