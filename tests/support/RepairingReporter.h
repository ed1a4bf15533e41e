// An error reporter for tests of a guarded step's error road: it records the
// procedure text of each failure and runs the test's repair (a table put
// back, a file made readable), so the step's retry succeeds. Installed for
// its lifetime; the reporter before it comes back afterwards.
#pragma once

#include "shared/log/ErrorGuard.h"

#include <QString>
#include <QStringList>

#include <functional>

class RepairingReporter : public ErrorReporter {
public:
    explicit RepairingReporter(std::function<void()> repair)
        : before_(CurrentErrorReporter()), repair_(std::move(repair))
    {
        SetErrorReporter(this);
    }
    ~RepairingReporter() override { SetErrorReporter(&before_); }
    void HandleError(const ZlError&, const QString& procedureText) override
    {
        procedures << procedureText;
        repair_();
    }
    QStringList procedures;

private:
    ErrorReporter& before_;
    std::function<void()> repair_;
};
