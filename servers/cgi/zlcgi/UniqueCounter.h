// The counter file "unique.ndx" of the older web-form CGI and the command-
// line sender: one decimal number, the last handed out, stored with at least
// five digits and CR LF. NextUniqueNumber takes the next number under an
// exclusive lock (waiting at most 30 s), stores it modulo 100000 and returns
// it; a failure gives its error number (1003, 1004 or errno) instead.
#pragma once

#include <QByteArray>

struct UniqueNumber {
    long number = 0;  // n + 1 on success
    int error = 0;    // 0, 1003 (lock, read or write), 1004 (create), or errno of the open
};

UniqueNumber NextUniqueNumber(const QByteArray& counterPath, int lockWaitMs = 30000);
