#include "shared/process/ProcessIdentity.h"

#include "shared/files/SystemFiles.h"
#include <QFile>
#include <QList>
#include <QString>

#include <cerrno>
#include <limits>
#include <csignal>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// Debian 12's <sys/pidfd.h> declares these without C linkage; the system
// calls themselves are what is wanted.
int pidfdOpen(pid_t pid) { return int(::syscall(SYS_pidfd_open, pid, 0)); }
bool pidfdSignal(int fd, int sig) { return ::syscall(SYS_pidfd_send_signal, fd, sig, nullptr, 0) == 0; }

QByteArray readProcFile(qint64 pid, const char* name)
{
    QByteArray bytes;
    if (pid <= 0 || !SystemFiles::ReadBytes(QStringLiteral("/proc/%1/%2").arg(pid).arg(QLatin1String(name)), bytes))
        return {};
    return bytes.left(8192);
}

// A whole unsigned decimal number, nothing else; false for anything else.
template <typename T>
bool decimal(const QByteArray& text, T& value)
{
    if (text.isEmpty())
        return false;
    for (char c : text)
        if (c < '0' || c > '9')
            return false;
    bool ok = false;
    const qulonglong v = text.toULongLong(&ok);
    if (!ok || v > qulonglong(std::numeric_limits<T>::max()))
        return false;
    value = T(v);
    return true;
}

}  // namespace

ProcessStat ParseProcessStat(const QByteArray& stat)
{
    ProcessStat s;
    const qsizetype close = stat.lastIndexOf(')');
    if (close < 0)
        return s;
    // After the name: field 3 (the state) is the first, so field n is n - 3.
    const QList<QByteArray> fields = stat.mid(close + 1).simplified().split(' ');
    qint64 parent = 0;
    if (fields.size() > 1 && decimal(fields[1], parent))
        s.parent = parent;
    quint64 start = 0;
    if (fields.size() > 19 && decimal(fields[19], start))
        s.startTime = start;
    return s;
}

ProcessStat ReadProcessStat(qint64 pid) { return ParseProcessStat(readProcFile(pid, "stat")); }

quint64 ProcessStartTime(qint64 pid) { return ReadProcessStat(pid).startTime; }

bool ParseProcessAccount(const QByteArray& status, ProcessAccount& account)
{
    // The first "Uid:" line: the kernel writes it after the name, which it
    // escapes, so no name can put another in front of it.
    for (const QByteArray& line : status.split('\n')) {
        if (!line.startsWith("Uid:"))
            continue;
        const QList<QByteArray> ids = line.mid(4).simplified().split(' ');
        return ids.size() >= 2 && decimal(ids[0], account.real) && decimal(ids[1], account.effective);
    }
    return false;
}

bool ReadProcessAccount(qint64 pid, ProcessAccount& account)
{
    return ParseProcessAccount(readProcFile(pid, "status"), account);
}

bool SignalSameProcess(qint64 pid, quint64 startTime, int sig)
{
    if (pid <= 0 || startTime == 0)
        return false;
    // The descriptor holds on to the process that has the id now; should it
    // end and the id pass on before the start time is read, the start time
    // is the newcomer's and does not match, and should it end after that,
    // the signal finds it gone instead of reaching the newcomer.
    const int fd = pidfdOpen(pid_t(pid));
    if (fd < 0 && errno != ENOSYS)
        return false;
    bool sent = false;
    if (ProcessStartTime(pid) == startTime)
        sent = fd >= 0 ? pidfdSignal(fd, sig) : ::kill(pid_t(pid), sig) == 0;
    if (fd >= 0)
        ::close(fd);
    return sent;
}
