// A fixture's server script run as the leader of a process group of its
// own: Start runs it and waits until ready() holds (false when it could not
// start, ended, or was not ready by the deadline); End stops the whole group
// (TERM, then KILL), so no server the script started outlives the test.
#pragma once

#include "support/Wait.h"
#include "support/TestSignal.h"

#include <QProcess>
#include <QStringList>

#include <functional>

#include <signal.h>
#include <unistd.h>

namespace GroupProcess {

inline void End(QProcess& p, int termMs = 5000)
{
    if (p.state() == QProcess::NotRunning)
        return;
    TestSignal::SendGroup(p, SIGTERM);
    if (!p.waitForFinished(termMs)) {
        TestSignal::SendGroup(p, SIGKILL);
        p.waitForFinished(5000);
    }
}

// Channels are as the caller set them on p.
inline bool Start(QProcess& p, const QString& script, const QStringList& args, const std::function<bool()>& ready,
                  int readyMs)
{
    p.setProgram("/bin/sh");
    p.setArguments(QStringList{script} + args);
    p.setChildProcessModifier([] { ::setpgid(0, 0); });
    p.start();
    if (!p.waitForStarted(10000))
        return false;
    if (waitFor([&] { return ready() || p.state() != QProcess::Running; }, readyMs) && p.state() == QProcess::Running)
        return true;
    End(p);
    return false;
}

}  // namespace GroupProcess
