// A process source for tests of the code that reads the running flags: the
// process names and unit states it answers are set by the test, and it
// counts how often it was asked. Install it with SetProcessSource(&fake).
#pragma once

#include "shared/process/ProcessList.h"

#include <QMap>

class FakeProcessSource : public ProcessSource {
public:
    QStringList names;             // what ProcessNames answers
    QMap<QString, qint32> states;  // unit state by name; missing: 0
    bool systemctlBroken = false;  // every state -1
    int processCalls = 0;
    int serviceCalls = 0;

    QStringList ProcessNames() override
    {
        ++processCalls;
        return names;
    }
    QList<qint32> ServiceStates(const QStringList& serviceNames) override
    {
        ++serviceCalls;
        QList<qint32> out;
        for (const QString& n : serviceNames)
            out << (systemctlBroken ? -1 : states.value(n.toLower(), 0));
        return out;
    }
};
