// Who holds a process id: its start time (clock ticks after boot, field 22
// of /proc/<pid>/stat), which a later holder of the same id never shares and
// which an exec keeps, so that a program recorded at its start is known by
// it both as the copy of its starter it is between fork and exec and as the
// program it then becomes; its parent; the account it runs as. The signal
// helper reaches a recorded id only while it still holds the process that
// was recorded. Nothing here fails: what cannot be read is 0 (or false), and
// a start time of 0 is never signalled.
#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <sys/types.h>

// The fields of /proc/<pid>/stat the family reads. The command name (field
// 2) may hold blanks and brackets, so the fields are taken after its last
// ")".
struct ProcessStat {
    qint64 parent = -1;
    quint64 startTime = 0;
};
ProcessStat ParseProcessStat(const QByteArray& stat);
ProcessStat ReadProcessStat(qint64 pid);

// The start time of pid; 0 when it is gone or cannot be read.
quint64 ProcessStartTime(qint64 pid);

// The real and effective uid of the "Uid:" line of /proc/<pid>/status; false
// when there is none to read.
struct ProcessAccount {
    uid_t real = 0;
    uid_t effective = 0;
};
bool ParseProcessAccount(const QByteArray& status, ProcessAccount& account);
bool ReadProcessAccount(qint64 pid, ProcessAccount& account);

// Sends sig to pid when it still holds the process that had startTime; true
// when the signal went. The process is pinned by a pidfd before its start
// time is compared, so that the signal cannot reach a process that took the
// id between the comparison and the send.
bool SignalSameProcess(qint64 pid, quint64 startTime, int sig);
