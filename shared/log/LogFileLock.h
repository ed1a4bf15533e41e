// The advisory lock that keeps log appends and log trimming apart: every
// disk-log append takes a shared flock on the file for its one write, the
// trimmer an exclusive one around its read and rename. An append that waited
// for a trim writes into the new file, so no line is lost to a rename. A lock
// not had within its deadline is gone without: the line is still written.
// A line goes to the file whole or not at all.
#pragma once

#include <QByteArray>
#include <QString>

namespace mdlZLErrorLogging {

// Appends bytes to the file (created when missing) under the shared lock,
// opened inside its folder as the home's rule opened it (HeldLogFolder): never
// through a link, never into a folder the rule refuses. False when the file
// cannot be opened or not every byte was written; then
// none of them stays (see WriteWhole).
bool AppendToLogFile(const QString& path, const QByteArray& bytes);
// One line onto a descriptor opened for appending, whole or not at all: a
// write cut short (a full disk, the file size limit) is taken back off the
// file's end, so the next line never joins half of this one. False when the
// line is not in the file.
bool WriteWhole(int fd, const QByteArray& bytes);
// The same open for a writer of several lines: a descriptor opened for
// appending that holds the shared lock until it is closed; -1 when the file
// cannot be opened.
int OpenLogForAppend(const QString& path);

// Holds the exclusive lock on an existing log file for its lifetime; holds
// nothing when the file is missing. Appends of this process to the held file
// (a handler line written while the trimmer runs) do not wait for it.
class LogFileExclusive {
public:
    explicit LogFileExclusive(const QString& path);
    ~LogFileExclusive();
    LogFileExclusive(const LogFileExclusive&) = delete;
    LogFileExclusive& operator=(const LogFileExclusive&) = delete;
    bool held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

}  // namespace mdlZLErrorLogging
