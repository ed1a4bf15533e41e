// A process's memory as the kernel counts it, for tests that hold a peer's
// flood to a bound: a field of /proc/<pid>/status in KiB ("VmHWM" is the
// most resident memory the process ever had, "VmRSS" what it has now).
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

// 0 when the process or the field is not there.
inline qint64 ProcStatusKiB(const char* field, qint64 pid = 0)
{
    QFile f(pid > 0 ? QStringLiteral("/proc/%1/status").arg(pid) : QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray key = QByteArray(field) + ':';
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').value(0).toLongLong();
    return 0;
}
