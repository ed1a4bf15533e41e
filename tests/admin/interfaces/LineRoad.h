// Fixture of the road tests from the line interfaces' pages to the real
// programs: the programs, logs and queue of InputRoadFixture and a socat pty
// pair whose one end is "COMn" of the programs (the registry's Ports key). A
// test skips when socat is missing; a pair that does not start fails it.
#pragma once

#include "admin/interfaces/InputRoadFixture.h"
#include "support/ComPort.h"
#include "support/PtyPair.h"

class LineRoad : public InputRoadFixture {
protected:
    void SetUp() override
    {
        InputRoadFixture::SetUp();
        if (HasFatalFailure())
            return;
        if (!PtyPair::available())
            GTEST_SKIP() << "socat missing";
    }
    void TearDown() override
    {
        // The programs end before their line goes.
        for (auto& p : programs)
            endProcess(*p);
        line.stop();
        InputRoadFixture::TearDown();
    }
    // The pair: "comN" in the test's folder is COMn, far the other end.
    bool startLine(int n, const QString& far)
    {
        const QString ours = path(QStringLiteral("com") + QString::number(n));
        if (!line.start(ours, path(far)))
            return false;
        PointComPort(n, ours);
        return true;
    }

    PtyPair line;
};
