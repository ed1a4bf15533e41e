// Fixture of the road tests from the interface pages to a running input
// program: the panel pages of PanelFixture, the built programs started with
// the test's environment and ended with it, their log files, the queue read
// back as "user|frm|message", and the ASCII interface's recipients and run
// flags.
#pragma once

#include "admin/PanelFixture.h"

#include <QProcess>

#include <memory>
#include <vector>

class InputRoadFixture : public PanelFixture {
protected:
    void TearDown() override
    {
        for (auto& p : programs)
            endProcess(*p);
        PanelFixture::TearDown();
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
    static void endProcess(QProcess& p)
    {
        if (p.state() != QProcess::NotRunning) {
            p.kill();
            p.waitForFinished(5000);
        }
    }
    QString log(const char* file) const
    {
        return QString::fromLatin1(readFile(path(QStringLiteral("Logs/")) + QLatin1String(file)));
    }
    // Recipients john and mary on carrier c1 with the ASCII service, the
    // disk log at detail level, and the ASCII interface's run flags set.
    void prepareAsciiRun()
    {
        carrier(QStringLiteral("c1"), QStringLiteral("tap"));
        for (const char* key : {"john", "mary"})
            user(QLatin1String(key), 'r');
        rawExec(QStringLiteral("UPDATE \"users\" SET \"ascii_service\" = TRUE, \"carrier\" = 'c1'"));
        rawExec(QStringLiteral("UPDATE \"settings\" SET \"log_level\" = 3, \"log_to_disk\" = TRUE, \"purge_after\" = 30"));
        rawExec(QStringLiteral("UPDATE \"control\" SET \"rizedavi_run\" = TRUE, \"rizedavi_pause\" = FALSE, "
                               "\"rizedavi_state\" = TRUE, \"sched_state\" = FALSE"));
    }

    std::vector<std::unique_ptr<QProcess>> programs;
};
