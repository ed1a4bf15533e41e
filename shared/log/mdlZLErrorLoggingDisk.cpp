// The disk logs: three queues of finished lines, appended to their files by
// the main window's one-second tick; the hold that lets a direct writer have
// the program's own log file to itself. A file that cannot be opened loses
// its lines; nothing is reported. Appends take the log's shared lock, so
// the scheduler's trimming never cuts a line away.
#include "shared/log/mdlZLErrorLogging.h"

#include "shared/log/LogFileLock.h"
#include "shared/text/Cp1252.h"
#include "shared/process/ProcessContext.h"
#include "shared/process/mdlZLCommonProcess.h"

#include <QCoreApplication>
#include <QEventLoop>

namespace mdlZLErrorLogging {

namespace {

struct DiskLogState {
    QStringList OwnLogQueue;
    QStringList MessageLogQueue;
    QStringList GuiLogQueue;
    bool DiskLogHeld = false;
    bool LogFlushing = false;
};

DiskLogState& state()
{
    static DiskLogState s;
    return s;
}

// What came meanwhile is handled between two files, but no timer runs
// here: a program's pass starts on a timer and may last for hours (a line
// with nothing on it), and one that ran inside this flush would hold every
// flush of the program until it ended. A timer that falls due now runs
// once the flush is over.
void processEvents()
{
    if (QCoreApplication::instance())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::X11ExcludeTimers);
}

QString ownLogFile() { return LogFolder() + ctx().ModuleName + QStringLiteral(".log"); }

// Appends lines 1 to n of a queue to file, while the hold stays off; the
// lines are removed whether or not they were written, so a missing folder
// never makes memory grow.
void flushQueue(QStringList& queue, const QString& file)
{
    const qsizetype n = queue.size();
    if (n == 0)
        return;
    if (state().DiskLogHeld)
        return;
    try {
        QByteArray bytes;
        for (qsizetype i = 0; i < n && i < queue.size() && !state().DiskLogHeld; ++i) {
            bytes += Cp1252::fromUnicode(queue.at(i));
            bytes += "\r\n";
        }
        AppendToLogFile(file, bytes);
    } catch (const std::exception&) {
    }
    queue.erase(queue.begin(), queue.begin() + qMin(n, queue.size()));
    processEvents();
}

}  // namespace

QString LogFolder()
{
    if (!ctx().Log_Dir.isEmpty())
        return ctx().Log_Dir;
    // An empty setting would write into whatever folder the program was
    // started from; the first-run log folder is the one place an operator
    // looks.
    QString home = qEnvironmentVariable("ZEPHLINK_HOME");
    if (home.isEmpty())
        home = QStringLiteral("/var/lib/zephlink");
    if (!home.endsWith(QLatin1Char('/')))
        home += QLatin1Char('/');
    return home + QStringLiteral("Logs/");
}

QStringList& OwnLogQueue() { return state().OwnLogQueue; }
QStringList& MessageLogQueue() { return state().MessageLogQueue; }
QStringList& GuiLogQueue() { return state().GuiLogQueue; }
bool DiskLogHeld() { return state().DiskLogHeld; }
bool LogFlushing() { return state().LogFlushing; }

void InitLogQueues()
{
    state().OwnLogQueue = QStringList();
    state().MessageLogQueue = QStringList();
    state().GuiLogQueue = QStringList();
}

void FlushLogQueues()
{
    DiskLogState& s = state();
    if (s.DiskLogHeld || s.LogFlushing)
        return;
    s.LogFlushing = true;
    const QString folder = LogFolder();
    flushQueue(s.OwnLogQueue, ownLogFile());
    flushQueue(s.MessageLogQueue, folder + QStringLiteral("Zephlink.log"));
    flushQueue(s.GuiLogQueue, folder + QStringLiteral("ZLGUI.log"));
    s.LogFlushing = false;
}

void FlushLogQueuesAtExit()
{
    // An interrupted flush has already taken the lines it wrote off its
    // queue before it let events run, so nothing is written twice.
    DiskLogState& s = state();
    s.LogFlushing = false;
    s.DiskLogHeld = false;
    FlushLogQueues();
}

void FlushLog()
{
    for (int i = 0; i < 20 && state().LogFlushing; ++i)
        mdlZLCommon::Pause(0.1);
    FlushLogQueues();
}

void HoldDiskLog()
{
    FlushLog();
    state().DiskLogHeld = true;
    for (int i = 0; i < 10 && state().LogFlushing; ++i)
        mdlZLCommon::Pause(0.1);
}

void ReleaseDiskLog() { state().DiskLogHeld = false; }

void WriteLogLine(const QString& text)
{
    HoldDiskLog();
    processEvents();
    try {
        const QString line = DateTimeText() + QLatin1String("  ") + text;
        AppendToLogFile(ownLogFile(), Cp1252::fromUnicode(line) + "\r\n");
        processEvents();
    } catch (const std::exception&) {
    }
    ReleaseDiskLog();
}

void ResetDiskLogState() { state() = DiskLogState(); }

}  // namespace mdlZLErrorLogging
