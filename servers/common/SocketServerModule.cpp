/*
 * Runs a socket server's life around a listener that the derived class supplies. A start reads the
 * settings file, publishes the common settings, derives the instance's log names, logs what was
 * read, opens the listener and starts a one-second timer. Each tick flushes the logs and, when the
 * date changes, rotates the log file and restarts the listener where the derived class asks for
 * it. The common settings are shared between threads behind commonLock_ and are handed out as
 * copies.
 */
#include "servers/common/SocketServerModule.h"

#include "servers/common/EventSink.h"
#include "servers/common/ProfileIni.h"
#include "servers/common/SocketListener.h"
#include "servers/common/TPinInfo.h"
#include "servers/common/TSShared.h"
#include "shared/log/LogFileLock.h"
#include "shared/log/ZlError.h"
#include "shared/log/mdlZLErrorLogging.h"
#include "shared/process/ProcessContext.h"
#include "shared/process/mdlZLCommonProcess.h"
#include "shared/text/Cp1252.h"

#include <QCoreApplication>
#include <QSet>
#include <QThread>

#include <cstdio>
#include <mutex>

namespace {

// A file of the server's own passed over (its settings, its PIN list): the
// server's log lies in its program folder, where an operator who reads the
// family's refusals in the home's Logs/ does not look, so the line also goes
// into the program's log there and onto standard error, once a process for
// each line (a daily restart reads the files again).
void reportPassedOver(const QString& line)
{
    static std::mutex mutex;
    static QSet<QString> said;
    {
        // The lock covers only the set, not the slower writing. The line is inserted before it is
        // written, so two threads that report the same line at once still write it once.
        const std::lock_guard<std::mutex> guard(mutex);
        if (said.contains(line))
            return;
        said.insert(line);
    }
    const QString module = ctx().ModuleName.isEmpty() ? QCoreApplication::applicationName() : ctx().ModuleName;
    std::fprintf(stderr, "%s\n", (module + QStringLiteral(": ") + line).toLocal8Bit().constData());
    std::fflush(stderr);
    mdlZLErrorLogging::AppendToLogFile(
        mdlZLErrorLogging::LogFolder() + module + QStringLiteral(".log"),
        Cp1252::fromUnicode(mdlZLErrorLogging::DateTimeText() + QLatin1String("  ") +
                            mdlZLErrorLogging::CleanText(line)) +
            "\r\n");
}

}  // namespace

TSocketServerModule::TSocketServerModule(ServerIdentity identity, QObject* parent)
    : QObject(parent), identity_(std::move(identity))
{
    ProgramFolder = mdlZLCommon::ProgramFolder();
    const QString env = qEnvironmentVariable("ZEPHLINK_SERVICE_NAME").trimmed();
    // A unit installed for a further instance carries its own name in the environment; without it,
    // or with blanks only, the standard name holds.
    RunServiceName = env.isEmpty() ? identity_.ServiceName : env;
    CurrentDOW = ServerDayOfWeek(QDate::currentDate());
    timer_.setSingleShot(false);
    connect(&timer_, &QTimer::timeout, this, &TSocketServerModule::TimerTick);
}

TSocketServerModule::~TSocketServerModule() { ServerLog::SetLineObserver(nullptr); }

// Only the lengths decide. For a standard name "Abc", "Abc2" gives "2" and "Abc12" gives "12";
// "Abc" itself, or a name longer by three or more, gives "1".
QString TSocketServerModule::InstanceTagFor(const QString& standard, const QString& runName)
{
    if (runName.size() == standard.size() + 1)
        return runName.right(1);
    if (runName.size() == standard.size() + 2)
        return runName.right(2);
    return QStringLiteral("1");
}

// Returns a copy taken under the lock, so a caller on another thread gets one consistent set even
// while the settings are being read again.
CommonServerSettings TSocketServerModule::Common() const
{
    std::lock_guard l(commonLock_);
    return common_;
}

// Works on a local copy and publishes it when complete. What was read is collected in logLines
// rather than logged, because the log folder and file name are themselves among the settings and
// take effect only in applyInstanceTag.
void TSocketServerModule::readSettings(QStringList& logLines)
{
    const ProfileIni ini(ProgramFolder + identity_.IniName);
    CommonServerSettings c;
    c.CantReadIni = !ini.Exists();
    const auto text = [&](const QString& key) {
        const QString v = ini.ReadString(key);
        return identity_.TrimFolders ? v.trimmed() : v;
    };
    // A missing key means the program folder. The closing slash is added where needed, "/srv/out"
    // becoming "/srv/out/", because file names are appended directly.
    const auto folder = [&](const QString& key) {
        QString v = ini.Has(key) ? text(key) : ProgramFolder;
        return v.endsWith(QLatin1Char('/')) ? v : v + QLatin1Char('/');
    };
    c.Port = quint16(ini.ReadNumber(QStringLiteral("Port"), identity_.DefaultPort));
    c.MaxMessageLength = ini.ReadNumber(QStringLiteral("MaxMsgLength"), 6000);
    c.OutputFolder = folder(QStringLiteral("OutputFolder"));
    c.LogFolder = folder(QStringLiteral("Logfolder"));
    c.MaxLogLength = ini.ReadNumber(QStringLiteral("MaxLogLength"), 100000);
    c.DetailedLog = ini.ReadFlag(QStringLiteral("DetailedLog"), true);
    c.LogToMonitor = ini.ReadFlag(QStringLiteral("LogToMonitor"), false);
    c.MonitorPort = quint16(ini.ReadNumber(QStringLiteral("MonitorPort"), 10101));
    c.MonitorIP1 = ini.ReadString(QStringLiteral("MonitorIP1")).trimmed();
    c.MonitorIP2 = ini.ReadString(QStringLiteral("MonitorIP2")).trimmed();
    c.MonitorIP3 = ini.ReadString(QStringLiteral("MonitorIP3")).trimmed();
    c.ArchiveLog = ini.ReadFlag(QStringLiteral("ArchiveLog"), false);
    const QString where = ProgramFolder + identity_.IniName;
    // A refused settings file is shown twice: among the start lines of the server's own log, and
    // through reportPassedOver where an operator looks for refusals.
    if (!ini.Refusal().isEmpty()) {
        logLines << ini.Refusal();
        reportPassedOver(ini.Refusal());
    }
    logLines << (c.CantReadIni ? QStringLiteral("Can't read settings file: ") + where +
                                     QStringLiteral(" - using default values")
                               : identity_.SettingsReadLine + where);
    const auto b = [](bool f) { return TSShared::BoolToText(f); };
    logLines << QStringLiteral("Port = ") + QString::number(c.Port)
             << QStringLiteral("MaxMsgLength = ") + QString::number(c.MaxMessageLength)
             << QStringLiteral("Output Folder = ") + c.OutputFolder << QStringLiteral("Log Folder = ") + c.LogFolder
             << QStringLiteral("MaxLogLength = ") + QString::number(c.MaxLogLength)
             << QStringLiteral("Detailed Logging = ") + b(c.DetailedLog)
             << QStringLiteral("Log to ZL Monitor = ") + b(c.LogToMonitor);
    if (c.LogToMonitor)
        logLines << QStringLiteral("ZL Monitor Port = ") + QString::number(c.MonitorPort)
                 << QStringLiteral("ZL Monitor IP 1 = ") + c.MonitorIP1
                 << QStringLiteral("ZL Monitor IP 2 = ") + c.MonitorIP2
                 << QStringLiteral("ZL Monitor IP 3 = ") + c.MonitorIP3;
    logLines << QStringLiteral("Archive Log = ") + b(c.ArchiveLog);
    {
        // Published before ReadServerSettings and with the lock already released, so that the
        // derived class can call Common() there and gets the new values.
        std::lock_guard l(commonLock_);
        common_ = c;
    }
    ReadServerSettings(ini, c, logLines);
}

void TSocketServerModule::applyInstanceTag()
{
    InstanceTag = InstanceTagFor(identity_.ServiceName, RunServiceName);
    // The tag "1" also comes from a run name with one more character that is "1"; the length tells
    // it from the standard name. Such an instance shows "1" in its caption, while its log file and
    // module name stay without a number.
    const bool tagged = InstanceTag != QLatin1String("1") || RunServiceName.size() != identity_.ServiceName.size();
    emit captionChanged(tagged ? identity_.DisplayName + InstanceTag : identity_.DisplayName);
    const CommonServerSettings c = Common();
    ServerLog::SocketLogSettings s;
    s.LogFolder = c.LogFolder;
    const bool one = InstanceTag == QLatin1String("1");
    // With a log base "abc", the standard instance writes abc.log and the one tagged "2" writes
    // abc2.log.
    s.LogFileName = identity_.LogBase + (one ? QString() : InstanceTag) + QStringLiteral(".log");
    s.ModuleName = identity_.ModuleName + (one ? QString() : InstanceTag);
    s.DetailedLog = c.DetailedLog;
    s.LogToMonitor = c.LogToMonitor;
    s.MonitorPort = c.MonitorPort;
    s.MonitorIps = {c.MonitorIP1, c.MonitorIP2, c.MonitorIP3};
    s.MaxLogLength = c.MaxLogLength;
    s.ArchiveLog = c.ArchiveLog;
    ServerLog::SetSocketLogSettings(s);
}

// The order matters: the settings give the log its place, the start lines are handed over before
// the listener opens, and the timer starts last. If ActivateListener throws, the lines are already
// queued and no timer runs.
void TSocketServerModule::startSteps()
{
    QStringList lines;
    readSettings(lines);
    applyInstanceTag();
    auto* log = new TLog;
    // Made the thread's current log so that lines AfterStartLog adds through CurrentLog land in
    // the same block. It is cleared after the hand-over, because the flush frees the log.
    ServerLog::CurrentLog() = log;
    log->Add(QStringLiteral("general"), QString(),
             identity_.FirstLine + TSShared::GetFileVersionText() + QStringLiteral(")"));
    for (const QString& note : StartNotes)
        log->Add(QStringLiteral("general"), QString(), note);
    for (const QString& line : lines)
        log->Add(QStringLiteral("detail"), QString(), line);
    AfterStartLog(*log);
    ServerLog::HandOver(log);
    ServerLog::CurrentLog() = nullptr;
    ActivateListener(Common().Port);
    timer_.start(1000);
}

void TSocketServerModule::Start()
{
    // Stop leaves the terminating state on, so a start after a stop has to clear it before the
    // listener takes connections.
    SetTerminating(false);
    startSteps();
}

void TSocketServerModule::NtServiceStart()
{
    EventSink::WriteEvent(identity_.ServiceName, 110, QStringLiteral("The service is starting."));
    startSteps();
    // Reached only when startSteps did not throw, so this event stands for a listener that was
    // opened.
    EventSink::WriteEvent(identity_.ServiceName, 105, QStringLiteral("The service was started."));
}

// The timer stops first, so no tick can reopen the listener during the stop. The stop line is
// flushed before the connections are closed, and the terminating state is set before
// DeactivateListener so that connections ending now are not treated as faults.
void TSocketServerModule::Stop()
{
    timer_.stop();
    auto* log = new TLog;
    log->Add(QStringLiteral("general"), QString(), identity_.StopLine);
    ServerLog::HandOver(log);
    ServerLog::FlushSocketLogs();
    SetTerminating(true);
    DeactivateListener();
}

void TSocketServerModule::NtServiceStop()
{
    Stop();
    EventSink::WriteEvent(identity_.ServiceName, 107, QStringLiteral("The service was stopped."));
}

// The timer rests while a tick works and is started again at the end, after an exception too. The
// second is thus counted from the end of the work, and a long rotation or restart does not pile up
// ticks.
void TSocketServerModule::TimerTick()
{
    timer_.stop();
    try {
        ServerLog::FlushSocketLogs();
        const QDateTime now = Clock();
        const QDate today = now.date();
        if (today != CurrentDate) {
            if (RestartAtDayChange())
                DeactivateListener();
            // Set before the rotation, so a rotation that throws is not tried again every second
            // for the rest of the day.
            CurrentDate = today;
            ServerLog::RotateLog(today);
            const int dow = ServerDayOfWeek(today);
            // CurrentDOW still holds the day of the previous change. Going from Saturday (7) to
            // Sunday (1) restarts the listener; going from Friday (6) to Saturday (7) does not.
            if (WeeklyRestart() && CurrentDOW == 7 && dow != 7) {
                SetTerminating(true);
                try {
                    DeactivateListener();
                } catch (...) {
                }
                // Gives connection threads half a second to notice the terminating state before it
                // is cleared again; this thread is blocked meanwhile.
                QThread::msleep(500);
                SetTerminating(false);
                try {
                    ActivateListener(Common().Port);
                } catch (...) {
                }
            }
            CurrentDOW = dow;
            // The counterpart of the deactivation above: the listener stays closed while the log
            // is rotated and opens again afterwards.
            if (RestartAtDayChange()) {
                try {
                    ActivateListener(Common().Port);
                } catch (...) {
                }
            }
        }
    } catch (...) {
    }
    timer_.start(1000);
}

int TSocketServerModule::ConnectionLimit(qint64 maxConnections)
{
    // Bounded while still 64 bits wide, because narrowing first could turn a large setting into a
    // negative or small number: -5 gives 0, and 5000000000 gives 1073741824.
    return int(qBound<qint64>(qint64(0), maxConnections, qint64(1) << 30));
}

void TSocketServerModule::ActivateTcpListener(TSocketListener& listener, quint16 port)
{
    // A listener that is already open is left alone, so activating it twice does no harm, as when
    // the weekly and the daily restart fall on the same tick.
    if (listener.Active())
        return;
    QString error;
    // At the program's start this reaches the handler in RunSocketServer, which ends the process;
    // TimerTick swallows it.
    if (!listener.Activate(QString(), port, &error))
        throw ZlError(10048, error, QStringLiteral("Activate"));
}

// A list that cannot be read raises nothing here: the outcome becomes a detail line and the start
// goes on. A refusal is logged as a general line as well and also reported outside the server's
// log.
void TSocketServerModule::LoadPinList(TPinInfo& pins, TLog& log) const
{
    const bool read = pins.GetPinInfo(ProgramFolder);
    if (!pins.Refusal().isEmpty()) {
        log.Add(QStringLiteral("general"), QString(), pins.Refusal());
        reportPassedOver(pins.Refusal());
    }
    log.Add(QStringLiteral("detail"), QString(),
            read ? QStringLiteral("Successfully read pininfo.txt") : QStringLiteral("Failed to read pininfo.txt"));
}
