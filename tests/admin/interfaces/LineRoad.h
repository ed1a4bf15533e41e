// Fixture of the road tests from the line interfaces' pages to the real
// programs: the panel pages of PanelFixture, a socat pty pair whose one end
// is "COMn" of the programs (the registry's Ports key), the programs started
// with the test's environment and ended with it, and their log files. A
// test skips when socat is missing; a pair that does not start fails it.
#pragma once

#include "admin/PanelFixture.h"
#include "support/ComPort.h"
#include "support/PtyPair.h"

#include <QProcess>

#include <memory>
#include <vector>

class LineRoad : public PanelFixture {
protected:
    void SetUp() override
    {
        PanelFixture::SetUp();
        if (HasFatalFailure())
            return;
        if (!PtyPair::available())
            GTEST_SKIP() << "socat missing";
    }
    void TearDown() override
    {
        for (auto& p : programs)
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished(5000);
            }
        line.stop();
        PanelFixture::TearDown();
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
    // A built program, its output dropped; ended at the latest by TearDown.
    QProcess& startProgram(const QString& name)
    {
        programs.push_back(std::make_unique<QProcess>());
        QProcess& p = *programs.back();
        p.setProcessEnvironment(environment());
        p.setStandardOutputFile(QProcess::nullDevice());
        p.setStandardErrorFile(QProcess::nullDevice());
        p.start(program(name), {});
        EXPECT_TRUE(p.waitForStarted(5000)) << name.toStdString();
        return p;
    }
    QString log(const char* file) const
    {
        return QString::fromLatin1(readFile(path(QStringLiteral("Logs/")) + QLatin1String(file)));
    }

    PtyPair line;
    std::vector<std::unique_ptr<QProcess>> programs;
};
