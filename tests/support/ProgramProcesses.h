// The processes a test's program folder runs, known by the program file of
// their command line (argv0 under the folder) and, when asked, by the home
// in their environment (ZEPHLINK_HOME). A process whose parent runs the same
// program file is that program's own copy between a fork and the exec of
// what it starts (the middle step of a detached start, a child before its
// exec): it is no instance of the program, so the instances pass over it,
// while a tear-down that ends the folder's processes takes it too. Each is
// found with its start time, read before anything that identifies it: a
// signal to it goes through TestSignal, which sends only while the id still
// holds the process found.
#pragma once

#include "shared/process/ProcessIdentity.h"
#include "support/TestSignal.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QString>

namespace ProgramProcesses {

// argv0 of pid; empty when it is gone or cannot be read.
inline QString ProgramOf(qint64 pid)
{
    QFile cmd(QStringLiteral("/proc/%1/cmdline").arg(pid));
    if (!cmd.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(cmd.readAll().split('\0').value(0));
}

// Whether pid's environment names home as its ZEPHLINK_HOME.
inline bool OfHome(qint64 pid, const QString& home)
{
    QFile env(QStringLiteral("/proc/%1/environ").arg(pid));
    return env.open(QIODevice::ReadOnly) && env.readAll().split('\0').contains("ZEPHLINK_HOME=" + home.toUtf8());
}

// The processes whose program file lies in folder (named name, when given;
// of home, when given); forks is whether a program's copies between fork and
// exec count. An empty folder finds nothing: every command line starts with
// it.
inline QList<TestSignal::Process> Find(const QString& folder, const QString& name, bool forks,
                                       const QString& home = QString())
{
    QList<TestSignal::Process> found;
    if (folder.isEmpty())
        return found;
    for (const QString& d : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool ok = false;
        const qint64 pid = d.toLongLong(&ok);
        if (!ok || pid <= 0)
            continue;
        const ProcessStat stat = ReadProcessStat(pid);
        if (stat.startTime == 0)
            continue;
        const QString program = ProgramOf(pid);
        if (!program.startsWith(folder) || (!name.isEmpty() && QFileInfo(program).fileName() != name))
            continue;
        if (!home.isEmpty() && !OfHome(pid, home))
            continue;
        if (!forks && ProgramOf(stat.parent) == program)
            continue;
        found << TestSignal::Process{pid, stat.startTime};
    }
    return found;
}

inline QList<qint64> Ids(const QList<TestSignal::Process>& found)
{
    QList<qint64> pids;
    for (const TestSignal::Process& p : found)
        pids << p.pid;
    return pids;
}

}  // namespace ProgramProcesses

// The running instances of the programs whose file lies in folder (of the
// program name alone, when given).
inline QList<qint64> ProcessesIn(const QString& folder, const QString& name = QString())
{
    return ProgramProcesses::Ids(ProgramProcesses::Find(folder, name, false));
}

// Every process of folder's program files, their copies between fork and
// exec too: what a test ends at its tear-down.
inline QList<TestSignal::Process> EveryProcessIn(const QString& folder)
{
    return ProgramProcesses::Find(folder, QString(), true);
}

// Ends every process of folder's program files (SIGKILL): a tear-down's.
inline void EndEveryProcessIn(const QString& folder) { TestSignal::SendEach(EveryProcessIn(folder), SIGKILL); }
