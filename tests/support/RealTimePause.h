// A pause of the test seam (ctx().pauseHook) that lasts its length in real
// time unless a socket or line brings something first, for a test whose
// peer runs in another process (aiosmtpd, a Python peer): such a peer
// answers in its own time, which no fake clock can hold back, so the
// product's waits must have their full length for it however loaded the
// machine is, and still end as soon as its answer is in.
#pragma once

#include "shared/process/DataWait.h"

#include <QtGlobal>

inline void RealTimePause(double seconds)
{
    DataWait::Idle(qint64(seconds * 1000.0 + 0.5));
}
