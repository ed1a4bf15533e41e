// The log module of every server program: the one log call with its monitor
// datagrams and queued disk lines, the disk logs and their one-second flush,
// the operator's log triggers, and the common error handler that retries a
// failing step or halts the program. Nothing here raises to its caller: a
// failing step inside is skipped; the handler either returns (retry) or ends
// the process.
#pragma once

#include "shared/log/ErrorGuard.h"
#include "shared/log/ZlError.h"

#include <QString>
#include <QStringList>

class ZlUdpControl;

namespace mdlZLErrorLogging {

// ---- Log call and monitor datagrams ---------------------------------------

// The one log call: level "general", "detail" or "debug"; destinations naming
// any of "monitor", "disk", "message"; the event kind sent as the datagram's
// third field; the text. Resets ErrorCount and ErrorStage on every call.
void LogEvent(QString level, QString destinations, QString event, QString text);
// LogEvent, once a run for each text: a refusal met again and again (a lock
// file, a batch file that waits to be mended) says so once, not at every pass.
void LogEventOnce(const QString& level, const QString& destinations, const QString& event, const QString& text);

// Hides the middle of a message text by Obfuscate_Msg_Chars: its first and
// last that many characters, a dot for each character between (a character
// a reader sees is never split); "" for a text of no more than twice that.
QString MaskMessage(const QString& text);

// The cleaning of log texts: below 32, above 126 and "|" become "<code>",
// the code taken in Windows-1252 ("?" = 63 for what it cannot hold).
QString CleanText(const QString& text);

// The date-and-time text of every log line and datagram: the corrected clock
// in the fixed general date format.
QString DateTimeText();

// The extra monitor targets as last resolved (index 1 to 3), module-wide so
// that other log routines of the program use the same pairs; cleared by the
// hourly ping so that the next monitor call resolves them again.
QString MonitorTargetName(int target);
QString MonitorTargetAddress(int target);
// Resolves the targets the way the log call does (at a new minute or a
// changed configured text) and returns nothing; used by LogEvent and by other
// routines that send datagrams of their own.
void RefreshMonitorTargets();
// Resolves only the enabled targets whose configured text differs from the
// text last resolved (no new-minute refresh): the scheduler's desktop-client
// log routine keeps the same pairs but resolves only on a change.
void RefreshChangedMonitorTargets();
void ClearMonitorTargets();
// One datagram through udp to the local monitor, then to each enabled extra
// target as last resolved, in order; events run after every send and the
// sends stop when the socket goes away. The remote port is the caller's to
// set. Every step is skipped on failure.
void SendToResolvedTargets(ZlUdpControl* udp, const QString& data);
// The datagram "<module>|<date>|<event>|<cleaned text>" and its CR.
QString Datagram(const QString& module, const QString& event, const QString& cleanedText);

// ---- Disk logs ---------------------------------------------------------------

// The log folder: Log_Dir, or $ZEPHLINK_HOME/Logs/ while it is empty.
QString LogFolder();

void InitLogQueues();
void FlushLogQueues();
// The last flush of a program that ends now: writes the queues even when the
// exit runs inside another flush's event processing (a stop or halt timer
// firing there), which would otherwise never resume to write them.
void FlushLogQueuesAtExit();
void FlushLog();
void HoldDiskLog();
void ReleaseDiskLog();
// One line straight into the program's own log file, holding the queues
// meanwhile; used for last words before a program ends.
void WriteLogLine(const QString& text);

// The three queues of finished lines, in order of arrival: the program's own
// log, the common message log "Zephlink.log" and the desktop-client log
// "ZLGUI.log" (filled only by the scheduler's desktop-client log routine).
QStringList& OwnLogQueue();
QStringList& MessageLogQueue();
QStringList& GuiLogQueue();

bool DiskLogHeld();
bool LogFlushing();

// ---- Log triggers --------------------------------------------------------

struct LogTrigger {
    QString findText;
    QString command;
    QString flag;
};

// Reads this program's rules from <DB_Dir>LogMonitorInfo.txt once per process.
void LoadLogTriggers();
// Starts the command of every rule whose find text occurs in text.
void RunLogTriggers(const QString& text);
// The rules held and the loaded mark; ResetLogTriggers empties both (tests).
const QList<LogTrigger>& LogTriggers();
void ResetLogTriggers();
// Splits a rule's command into the program and its arguments (blanks
// separate, double quotes group, the quotes themselves dropped).
QStringList SplitCommand(const QString& command);

// ---- Common error handler ------------------------------------------------------

// Handles one failure of a guarded step; returns to ask for a retry, or
// halts the program and never returns.
void HandleError(const ZlError& error, const QString& procedureText);

// The handlers' own datagram "<module>|<date>|<event>|<text>" through the
// main window's socket to the local monitor and to every enabled extra
// target as configured (a handler does not use the log call's resolved
// addresses); events run after every send, the sends stop when the window
// goes away, every step is skipped on failure.
void SendToConfiguredTargets(const QString& module, const QString& event, const QString& text);
// The handlers' own disk line "<date><text>" appended to fileName in the log
// folder while the queues are held; events run after the write unless yield
// is false. Every step is skipped on failure.
void WriteHandlerLine(const QString& fileName, const QString& text, bool yield = true);

// Shows the warning window with text, in the run mode "Application" only.
void ShowWarning(const QString& text);

// The common handler as an ErrorReporter; it is registered as the default
// reporter when this module is linked and by the start-up routine.
ErrorReporter& CommonErrorReporter();
void InstallCommonErrorHandler();

// Resets the module's own per-process state (queues, flags, triggers, monitor
// targets, warning window); for tests.
void ResetModuleState();
void ResetDiskLogState();
void ResetSaidOnce();
void ResetWarningWindow();

}  // namespace mdlZLErrorLogging
