// An error reporter for tests: a failing guarded step throws Reported (the
// error and the procedure's text) instead of retrying or ending the program,
// so the test sees the failure where it happened.
#pragma once

#include "shared/log/ErrorGuard.h"

#include <QString>

struct Reported {
    ZlError error;
    QString procedure;
};

class ThrowingReporter : public ErrorReporter {
public:
    void HandleError(const ZlError& e, const QString& procedureText) override { throw Reported{e, procedureText}; }
};
