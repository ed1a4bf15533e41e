// The processes a test's program folder runs, known by the program file of
// their command line (argv0 under the folder). A process whose parent runs
// the same program file is that program's own copy between a fork and the
// exec of what it starts (the middle step of a detached start, a child
// before its exec): it is no instance of the program, so the instances pass
// over it, while a tear-down that ends the folder's processes takes it too.
#pragma once

#include "shared/process/ProcessIdentity.h"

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

// The pids whose program file lies in folder (named name, when given);
// forks is whether a program's copies between fork and exec count.
inline QList<qint64> Find(const QString& folder, const QString& name, bool forks)
{
    QList<qint64> pids;
    for (const QString& d : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const qint64 pid = d.toLongLong();
        if (pid <= 0)
            continue;
        const QString program = ProgramOf(pid);
        if (!program.startsWith(folder) || (!name.isEmpty() && QFileInfo(program).fileName() != name))
            continue;
        if (!forks && ProgramOf(ReadProcessStat(pid).parent) == program)
            continue;
        pids << pid;
    }
    return pids;
}

}  // namespace ProgramProcesses

// The running instances of the programs whose file lies in folder (of the
// program name alone, when given).
inline QList<qint64> ProcessesIn(const QString& folder, const QString& name = QString())
{
    return ProgramProcesses::Find(folder, name, false);
}

// Every process of folder's program files, their copies between fork and
// exec too: what a test ends at its tear-down.
inline QList<qint64> EveryProcessIn(const QString& folder) { return ProgramProcesses::Find(folder, QString(), true); }
