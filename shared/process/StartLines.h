// The first lines of a program started detached, read by whoever started
// it: what a module or the service writes to standard error before its
// start check has passed (the home it refuses and why) would otherwise go
// to the null device a hidden start gives it. The program gets a pipe as
// standard error and kEnvironment in its environment; once its check has
// passed it hands standard error over to the null device (HandOver), so
// nothing it writes later meets a pipe its starter may no longer read; the
// last thing it writes there is kPassed. The pipe thus ends at the
// program's end (refused: no kPassed) or when its check passed, and the
// starter reads it to that end, never longer than it chooses to wait.
// Nothing throws; a pipe that cannot be made starts the program as before,
// without its lines.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace StartLines {

inline constexpr char kEnvironment[] = "ZEPHLINK_START_LINES";
// The line a program writes when its check passed (no text a program
// prints: a record separator alone).
inline constexpr char kPassed[] = "\x1e";

// A program started with its first lines to read: its process id (0 when
// it did not start) and the pipe's reading end (-1 when there is none),
// not blocking, closed when the pipe ends.
struct Started {
    qint64 pid = 0;
    int fd = -1;
    QByteArray pending;  // a line read in part
    bool passed = false;  // kPassed came
    bool ended = false;   // the pipe ended
    // The start was refused: the pipe ended without kPassed.
    bool Refused() const { return ended && !passed; }
};

// Starts program detached, its standard input and output the null device,
// its standard error the pipe, in workingFolder when given.
Started Start(const QString& program, const QStringList& args, const QString& workingFolder = QString());

// Appends the whole lines there are now to lines (kPassed is no line: it
// sets passed); false once the pipe has ended (the last part line taken as
// a line, ended set, the pipe closed).
bool ReadAvailable(Started& started, QStringList& lines);

// The lines until the pipe ends or waitMs have passed (a deadline, each
// wait woken by data); the pipe is closed either way.
QStringList ReadToEnd(Started& started, int waitMs);

// Closes the reading end (the program's writes then go nowhere it waits).
void Close(Started& started);

// For a program that may have been started so, before it makes its
// application: while its standard error is the pipe, what the toolkit says
// (a runtime folder not set, a platform plug-in's notes; a fatal message
// alone, why the start ended, still goes there) goes nowhere, so
// its starter reads the program's own lines alone (a box, a log, a
// terminal shows them as why the start was refused). HandOver gives the
// toolkit its own way back.
void KeepToolkitOff();

// For the program started, once its check passed: when it was started so,
// kPassed goes to its starter, its standard error is the null device from
// now on and the mark is gone from its environment (programs it starts in
// turn are not its starter's).
void HandOver();

}  // namespace StartLines
