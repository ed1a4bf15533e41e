// Waits that keep the program's events flowing, outside programs started and
// waited for, the database-login watcher's close, window placement and names
// no other file of this program will carry. Waits never fail; a program that
// cannot be started gives process id 0; a missing watcher is no error.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class QProcess;
class QWidget;

namespace mdlZLCommon {

// Waits about `seconds` while timers, sockets and serial events of this
// program run (they may re-enter the caller). Each wait keeps its own
// deadline: a short wait started inside a long one never ends the long one
// early. ctx().pauseHook, when set, stands in for the wait itself.
void Pause(double seconds);
void WaitMs(qint64 ms);

// How a bounded run ended, the child's process id (0: not started) and,
// when it could not start, why.
struct BoundedRun {
    enum Outcome { Ended, NotStarted, TimedOut, Stopped } outcome = Ended;
    qint64 pid = 0;
    QString startError;
};
// Starts program with its argument list (no shell, standard streams on the
// null device, a process group of its own) and runs waitStep, at least once,
// until the child has ended or limitSeconds have passed; at the limit the
// child's whole group is killed. stopWanted, when given, is asked before the
// start and after every step: true ends the run as Stopped (nothing started,
// or the child's whole group killed).
BoundedRun RunBounded(const QString& program, const QStringList& arguments, double limitSeconds,
                      const std::function<void(QProcess&)>& waitStep,
                      const std::function<bool()>& stopWanted = {});
// One step of a wait for a child that lets the program's events run (they
// may re-enter the caller): returns when the child has ended or after ms.
void WaitForChildEnd(QProcess& proc, qint64 ms);

// Starts program (an absolute path) with its argument list, no shell, and
// waits for its end, at most timeLimitSeconds (then it is killed). Returns
// its process id, 0 when it could not be started. Always pauses at least
// half a second, as callers that poll its output files expect.
qint64 ShellAndWait(const QString& program, const QStringList& arguments,
                    int windowStyle = 0, double timeLimitSeconds = 300);

// Sends WM_CLOSE to the window captioned "ZL DB Monitor" and returns once it
// was handled; a missing window or any failure is ignored.
void CloseDbMonitor();
// Sends WM_CLOSE to the window captioned "ZL Restart", which ends a pending
// restart program at once; none waiting is no error.
void CloseRestartProgram();

// The two ways a window centres itself. Both place it by the size it shows
// at (one not yet shown is laid out first, and placed again as it shows
// unless it was moved since) and keep it whole on the available area of the
// screen, its title bar on it.
// CenterForm: as the warning window is placed, centred across and a little
// above the middle of its screen.
void CenterForm(QWidget* window);
// center_on_form: the window's centre on owner's.
void center_on_form(QWidget* window, QWidget* owner);

// The per-program sequence: 1 after start, 1 again after 2,000,000,000.
qint32 NextSequence();
// Test seam: the counter value the next call increments.
void SetSequenceForTest(qint32 value);
// ModuleName + corrected time "yyyyMMddHHmmss" + NextSequence().
QString UniqueName();

// The program folder, ending with "/": Prog_Dir when set, else the folder of
// the running executable.
QString ProgramFolder();

// The home of this program's family: $ZEPHLINK_HOME made absolute and
// clean, or DefaultHomeFolder() when it is unset or empty; no final "/".
QString HomeFolder();
QString DefaultHomeFolder();  // "/var/lib/zephlink"
// Writes HomeFolder() back into ZEPHLINK_HOME, so that the programs this one
// starts run for the same home whatever their working folder.
void ExportHomeFolder();
// With TZ unset the C library looks at /etc/localtime again in every
// local-time conversion (a stat each, a third of a 100,000-row list's time);
// naming that file in TZ, when TZ is not set at all, has it read once. A
// later change of the machine's zone is seen at the program's next start.
void KeepLocalZone();

// Nothing to balance on Linux; kept so the port-scan window's close reads
// as it always did.
void WinsockCleanup();

}  // namespace mdlZLCommon
