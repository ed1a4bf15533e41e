// A program's error handler with its calls counted, for the tests of how a
// guarded block is retried: which calls wrote a warning line into the
// module's log, which one halted (any exception out of the handler: the
// test's exit seam), and the procedure and number each call carried. A
// handler that has not halted by call `limit` throws Runaway, so a retry
// that never reaches its limit fails the test instead of hanging it.
#pragma once

#include "shared/log/ErrorGuard.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <utility>

class CountingReporter : public ErrorReporter {
public:
    struct Runaway {};
    CountingReporter(ErrorReporter& inner, std::function<QString()> moduleLog, int limit = 60)
        : inner_(inner), moduleLog_(std::move(moduleLog)), limit_(limit)
    {
    }
    void HandleError(const ZlError& error, const QString& procedureText) override
    {
        ++calls;
        procedures << procedureText;
        numbers << error.number;
        if (calls > limit_)
            throw Runaway{};
        const qsizetype before = moduleLog_().size();
        try {
            inner_.HandleError(error, procedureText);
        } catch (...) {
            haltCall = calls;
            throw;
        }
        if (moduleLog_().mid(before).contains(QStringLiteral("Warning.")))
            warnings << calls;
    }
    int calls = 0;
    int haltCall = 0;
    QList<int> warnings;
    QStringList procedures;
    QList<int> numbers;

private:
    ErrorReporter& inner_;
    std::function<QString()> moduleLog_;
    int limit_;
};
