// The administration program's common error reporter: from the error's number
// and the counters ErrorTries/ErrorCycles it pauses 0-1 s and returns (the
// caller runs its step again), warns in the "Application" run mode, repairs a
// damaged SQLite file, asks OK/Cancel after many file or serial-port
// failures, or shows the fatal box ("ZL Admin Fatal Error") and ends the
// program at once. No step of it raises.
#pragma once

#include "shared/log/ErrorGuard.h"

class AdminErrorReporter : public ErrorReporter {
public:
    void HandleError(const ZlError& error, const QString& procedureText) override;

    enum class Kind { DatabaseRetried, DatabaseDamaged, DatabaseOther, File, Serial, Other };
    static Kind KindOf(int number);
};
