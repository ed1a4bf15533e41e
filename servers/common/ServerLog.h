// The servers' logs: each thread fills TLogs of its own (CurrentLog, FaultLog, SpamLog) and hands
// them to PendingLogs; a flush writes them to the log files and sends their lines to the monitor.
// Two flushes: the mail server's (named logs, one at a time, any thread) and the socket servers'
// (one file, connection contexts, main thread only); also the fault logs, the daily RotateLog and
// the session-log splitter. Nothing raises: a file that cannot be opened loses that log's disk
// lines, a failing target is skipped.
#pragma once

#include "servers/common/TSShared.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <functional>

// One thread's lines; parallel lists, one entry per line. The mail server's
// logs have a Name (the log file's base name); the socket servers' lines carry
// a context (the connection number, or empty).
class TLog {
public:
    explicit TLog(const QString& name = QString()) : Name(name) {}
    QString Name;
    QStringList Levels;
    QStringList Contexts;
    QStringList Times;
    QStringList Messages;

    // Mail server: level "general" or "detail", the text as it stands.
    void Add(const QString& level, const QString& message);
    // Socket servers: control characters shown by name ("<CR>").
    void Add(const QString& level, const QString& context, const QString& message);
    qsizetype Count() const { return Messages.size(); }
};

namespace ServerLog {

// The thread's own logs (nullptr until the thread makes one).
TLog*& CurrentLog();
TLog*& FaultLog();
TLog*& SpamLog();

// Logs handed over and not yet written; the flush frees them.
TMREWSList<TLog>& PendingLogs();
// True while no mail-server flush runs; starts True.
TMREWSBool& LogFlushToken();
// PendingLogs.Add; the caller must not touch the log afterwards. nullptr is
// ignored.
void HandOver(TLog* log);
// Hands over the lines log holds so far, under its name, and leaves it
// empty for the next: a long session's log never piles up in memory.
void HandOverLines(TLog& log);

// The time text of a line: the local clock as the system's general date text.
QString TimeText();

// ---- Mail server ---------------------------------------------------------------
struct MailLogSettings {
    QString LogDir;           // ends with "/"
    bool LogToDisk = true;
    bool Detailed = false;    // log_level > 1
    bool MonitorEnabled = false;
    quint16 MonitorPort = 10101;
    QStringList MonitorIps;   // ZLM_IP1..3 as read
};
// The snapshot the flush reads; swapped whole by the main thread.
void SetMailLogSettings(const MailLogSettings& settings);
MailLogSettings CurrentMailLogSettings();

// Writes every pending log: "SPAM" only to SPAM.log (time, one blank, text,
// every line), the others to <Name>.log (time, two blanks, text) and as
// datagrams "ZLGMail|time|general|text" + CR; detail lines only when
// Detailed. Texts go through CleanText. A caller that finds another flush
// running returns at once.
void FlushLogs();
// A session log of the mail server that has grown to SessionLogLines lines
// is handed over and flushed at once: short sessions still reach the file as
// one block, a long one in blocks of that size, never all held to the end.
constexpr qsizetype SessionLogLines = 64;
void HandOverGrownLog(TLog* log);
// A "ZLGMail" log with "Fault: " + text, handed over and flushed.
void LogFault(const QString& text);

// ---- Socket servers ------------------------------------------------------------
struct SocketLogSettings {
    QString LogFolder;        // ends with "/"
    QString LogFileName;      // "zlsnpp.log", "zlsnpp2.log" ...
    QString ModuleName;       // "SNPP", "SNPP2" ...
    bool DetailedLog = true;
    bool LogToMonitor = false;
    quint16 MonitorPort = 10101;
    QStringList MonitorIps;
    qint64 MaxLogLength = 100000;
    bool ArchiveLog = false;
};
void SetSocketLogSettings(const SocketLogSettings& settings);
SocketLogSettings CurrentSocketLogSettings();
// Lines "time (context) text" or "time text"; datagrams
// "module|time|general|(context)text" + CR.
void FlushSocketLogs();
// A FaultLog with "Fault: " + text under the connection's context, handed
// over; not flushed.
void LogSocketFault(const QString& text, const QString& context);
// Trimming to MaxLogLength (newest lines kept), or with ArchiveLog the lines
// before today into Y<yyyy>M<mm>D<dd><log>.zip of yesterday.
void RotateLog(const QDate& today = QDate::currentDate());

// The window's feed: every socket-server line (TLog::Add with a context) is
// also given to the observer as the window shows it, from any thread. An
// empty observer (the default) turns the feed off.
void SetLineObserver(std::function<void(const QString& line)> observer);

// ---- Both ------------------------------------------------------------------------
// Adds a kit's multi-line session text as detail lines: "<CRLF>" markers
// removed, split at CR LF or a bare LF, each line trimmed.
void LogSessionText(TLog& log, const QString& text);

}  // namespace ServerLog
