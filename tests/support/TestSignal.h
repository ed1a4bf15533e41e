// Every signal a test sends goes through here, and reaches only what the
// test itself started: its QProcess's child while that runs, a process the
// child started (its id as the child told it), or a process of the test's
// own program folder and home found by a scan. Each is known by its id and
// the start time read when it was found, and signalled by the product's
// SignalSameProcess, which sends only while the id still holds that process.
// A bare kill() by an id the test read earlier is never right: an ended
// QProcess reads 0, which kill() takes for the sender's whole process group
// (the test runner's with it), and an id seen in a scan may since have passed
// to another process (another test's, another home's, a shell's sleep).
#pragma once

#include "shared/process/ProcessIdentity.h"

#include <QList>
#include <QProcess>

#include <csignal>
#include <sys/types.h>
#include <unistd.h>

namespace TestSignal {

// A process as found: its id and its start time then (0: none found).
struct Process {
    qint64 pid = 0;
    quint64 startTime = 0;
    bool operator==(const Process&) const = default;
};

// The process that holds pid now, for an id a child of the test has just
// named (its own child, which it has not waited for yet).
inline Process Now(qint64 pid) { return pid > 0 ? Process{pid, ProcessStartTime(pid)} : Process{}; }

// p's child while it is one: running and not yet reaped by p, so that its id
// is still the kernel's for it alone, and this process its parent.
inline Process ChildOf(const QProcess& p)
{
    if (p.state() == QProcess::NotRunning)
        return {};
    const qint64 pid = p.processId();
    if (pid <= 0)
        return {};
    const ProcessStat s = ReadProcessStat(pid);
    if (s.parent != qint64(::getpid()))
        return {};
    return {pid, s.startTime};
}

// Sends sig while the process found is still that process; true when it
// went.
inline bool Send(const Process& p, int sig) { return SignalSameProcess(p.pid, p.startTime, sig); }
inline bool Send(const QProcess& p, int sig) { return Send(ChildOf(p), sig); }

// Sends sig to each process found that is still the one found.
inline void SendEach(const QList<Process>& found, int sig)
{
    for (const Process& p : found)
        Send(p, sig);
}

// The process group that p's child leads (it made itself the leader at its
// start): the child, running and not yet reaped, holds the group's id, so
// no other group can have taken it.
inline bool SendGroup(const QProcess& p, int sig)
{
    const Process leader = ChildOf(p);
    if (leader.pid <= 0 || ::getpgid(pid_t(leader.pid)) != pid_t(leader.pid))
        return false;
    return ::kill(-pid_t(leader.pid), sig) == 0;
}

}  // namespace TestSignal
