/*
 * Collects log lines in memory and writes them out in batches. A thread fills a TLog, often
 * through its own CurrentLog, FaultLog or SpamLog slot, and hands it to the shared PendingLogs
 * list, which owns it from then on. FlushLogs (mail) or FlushSocketLogs (socket servers) takes the
 * logs off one by one, writes them to file and monitor under settings copied at the start, and
 * deletes them. RotateLog shortens or archives the socket log between days.
 */
#include "servers/common/ServerLog.h"

#include "shared/files/ZipArchive.h"
#include "shared/log/LogFileLock.h"
#include "shared/log/HeldLogFolder.h"
#include "shared/log/mdlZLErrorLogging.h"
#include "shared/text/Cp1252.h"
#include "shared/text/mdlZLCommonDates.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <mutex>

namespace ServerLog {
void ShowLine(const QString& time, const QString& context, const QString& message);
}

// Stores the message as given and shows it to no observer, unlike the form with a context. Both
// append to all four lists, since a line is found by the same index in each.
void TLog::Add(const QString& level, const QString& message)
{
    Levels.append(level);
    Contexts.append(QString());
    Times.append(ServerLog::TimeText());
    Messages.append(message);
}

void TLog::Add(const QString& level, const QString& context, const QString& message)
{
    Levels.append(level);
    Contexts.append(context);
    Times.append(ServerLog::TimeText());
    // Control characters are made visible before storing, so file, monitor and observer get the
    // same text.
    Messages.append(TSShared::ShowControlChars(message));
    ServerLog::ShowLine(Times.last(), context, Messages.last());
}

namespace ServerLog {

namespace {

std::mutex g_observerLock;
std::function<void(const QString&)> g_observer;

}  // namespace

void SetLineObserver(std::function<void(const QString& line)> observer)
{
    std::lock_guard l(g_observerLock);
    g_observer = std::move(observer);
}

void ShowLine(const QString& time, const QString& context, const QString& message)
{
    // Copied under the lock and called outside it: a slow observer then holds up no other thread's
    // lookup, and one that calls SetLineObserver cannot deadlock on this non-recursive mutex.
    std::function<void(const QString&)> observer;
    {
        std::lock_guard l(g_observerLock);
        observer = g_observer;
    }
    if (!observer)
        return;
    // An observer that throws must not break the code that was merely logging.
    try {
        observer(context.isEmpty() ? time + QLatin1Char(' ') + message
                                   : time + QStringLiteral(" (") + context + QStringLiteral(") ") + message);
    } catch (...) {
    }
}

namespace {

// Guards both settings below. They are handed out as copies, so a flush keeps one consistent set
// while another thread changes them.
std::mutex g_settingsLock;
MailLogSettings g_mail;
SocketLogSettings g_socket;

// One UDP socket for a whole flush; datagrams go out without waiting.
class MonitorSender {
public:
    // The local machine is a target even when the list of extra ones is empty. If no socket could
    // be made, fd_ is -1 and send does nothing.
    MonitorSender(quint16 port, const QStringList& extra) : port_(port)
    {
        fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        targets_.append(QStringLiteral("127.0.0.1"));
        for (const QString& ip : extra)
            if (!ip.trimmed().isEmpty())
                targets_.append(ip.trimmed());
    }
    // The descriptor is closed here, so pass the sender by reference; a copy would close it a
    // second time.
    ~MonitorSender()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    void send(const QString& datagram)
    {
        if (fd_ < 0)
            return;
        const QByteArray bytes = Cp1252::fromUnicode(datagram);
        for (const QString& t : targets_) {
            sockaddr_in a{};
            if (!resolve(t, a))
                continue;  // a failing target is skipped
            ::sendto(fd_, bytes.constData(), size_t(bytes.size()), MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&a),
                     sizeof a);
        }
    }

private:
    bool resolve(const QString& host, sockaddr_in& a) const
    {
        a.sin_family = AF_INET;
        a.sin_port = htons(port_);
        const QByteArray h = host.toLatin1();
        // A numeric address is settled here and needs no name lookup.
        if (::inet_pton(AF_INET, h.constData(), &a.sin_addr) == 1)
            return true;
        addrinfo hints{};
        hints.ai_family = AF_INET;
        hints.ai_socktype = SOCK_DGRAM;
        addrinfo* res = nullptr;
        if (::getaddrinfo(h.constData(), nullptr, &hints, &res) != 0 || !res)
            return false;
        // The hints ask for AF_INET alone, which makes this cast valid. The first result is used.
        a.sin_addr = reinterpret_cast<sockaddr_in*>(res->ai_addr)->sin_addr;
        ::freeaddrinfo(res);
        return true;
    }
    int fd_ = -1;
    quint16 port_;
    QStringList targets_;
};

// O_APPEND and one write per line: ZLGMail.log is shared with the mail
// input program, whose lines must never be torn by ours. The log's shared
// lock is held while the lines are written, so the scheduler's trimming
// never cuts them away.
int openForAppend(const QString& path) { return mdlZLErrorLogging::OpenLogForAppend(path); }

void writeLine(int fd, const QString& line)
{
    mdlZLErrorLogging::WriteWhole(fd, Cp1252::fromUnicode(line) + "\r\n");
}

// Waits 0, 100, 200, 300 and 400 ms before the five attempts, so a log that cannot be opened costs
// about a second before -1 comes back.
int openWithRetries(const QString& path)
{
    for (int k = 1; k <= 5; ++k) {
        if (k > 1)
            QThread::msleep(ulong((k - 1) * 100));
        const int fd = openForAppend(path);
        if (fd >= 0)
            return fd;
    }
    return -1;
}

// value() gives an empty string for a missing index, so a line without a level counts as detail.
bool passes(const TLog& log, qsizetype i, bool detailed)
{
    return detailed || log.Levels.value(i) == QLatin1String("general");
}

void writeMailLog(const TLog& log, const MailLogSettings& s, MonitorSender& monitor)
{
    if (log.Count() == 0)
        return;
    using mdlZLErrorLogging::CleanText;
    // The SPAM log follows its own rule: every line is written whatever its level, and none goes
    // to the monitor.
    if (log.Name == QLatin1String("SPAM")) {
        if (!s.LogToDisk)
            return;
        const int fd = openWithRetries(s.LogDir + QStringLiteral("SPAM.log"));
        if (fd < 0)
            return;
        for (qsizetype i = 0; i < log.Count(); ++i)
            writeLine(fd, log.Times.value(i) + QLatin1Char(' ') + CleanText(log.Messages.at(i)));
        ::close(fd);
        return;
    }
    if (s.MonitorEnabled)
        for (qsizetype i = 0; i < log.Count(); ++i)
            if (passes(log, i, s.Detailed))
                monitor.send(QStringLiteral("ZLGMail|") + log.Times.value(i) + QStringLiteral("|general|") +
                             CleanText(log.Messages.at(i)) + QLatin1Char('\r'));
    // Looks for a line worth writing first, so a log holding nothing but detail does not open a
    // file, with the waits that may bring.
    bool any = false;
    for (qsizetype i = 0; i < log.Count() && !any; ++i)
        any = passes(log, i, s.Detailed);
    if (!s.LogToDisk || !any)
        return;
    const int fd = openWithRetries(s.LogDir + log.Name + QStringLiteral(".log"));
    if (fd < 0)
        return;
    for (qsizetype i = 0; i < log.Count(); ++i)
        if (passes(log, i, s.Detailed))
            writeLine(fd, log.Times.value(i) + QStringLiteral("  ") + CleanText(log.Messages.at(i)));
    ::close(fd);
}

// fd is the log file opened once for the whole flush (-1: its lines are lost).
void writeSocketLog(const TLog& log, const SocketLogSettings& s, MonitorSender& monitor, int fd)
{
    if (log.Count() == 0)
        return;
    using mdlZLErrorLogging::CleanText;
    // Without a descriptor the loop is skipped, and the monitor below still gets the lines.
    for (qsizetype i = 0; i < log.Count() && fd >= 0; ++i) {
        if (!passes(log, i, s.DetailedLog))
            continue;
        const QString ctx = log.Contexts.value(i);
        const QString text = CleanText(log.Messages.at(i));
        writeLine(fd, ctx.isEmpty() ? log.Times.value(i) + QLatin1Char(' ') + text
                                    : log.Times.value(i) + QStringLiteral(" (") + ctx + QStringLiteral(") ") + text);
    }
    if (!s.LogToMonitor)
        return;
    for (qsizetype i = 0; i < log.Count(); ++i) {
        if (!passes(log, i, s.DetailedLog))
            continue;
        const QString ctx = log.Contexts.value(i);
        const QString text = CleanText(log.Messages.at(i));
        // The monitor's fields are parted by "|", and the context goes in front of the text in
        // brackets, with no blank between them.
        monitor.send(s.ModuleName + QLatin1Char('|') + log.Times.value(i) + QStringLiteral("|general|") +
                     (ctx.isEmpty() ? QString() : QLatin1Char('(') + CleanText(ctx) + QLatin1Char(')')) + text +
                     QLatin1Char('\r'));
    }
}

using mdlZLErrorLogging::HeldLogFolder;

QStringList readLines(const HeldLogFolder& dir, const QString& name, bool* ok)
{
    QFile f;
    // The descriptor belongs to f once open() succeeds, through AutoCloseHandle. If open() fails
    // it is still ours and is closed below.
    const int fd = dir.OpenRead(name);
    *ok = fd >= 0 && f.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle);
    QStringList lines;
    if (!*ok) {
        if (fd >= 0)
            ::close(fd);
        return lines;
    }
    while (!f.atEnd()) {
        QByteArray l = f.readLine();
        // LF goes first, then a CR before it. The lines come back bare, and writeLines puts CR LF
        // on each again.
        if (l.endsWith('\n'))
            l.chop(1);
        if (l.endsWith('\r'))
            l.chop(1);
        lines.append(Cp1252::toUnicode(l));
    }
    return lines;
}

// lines as the whole of name: a hidden part made afresh in the folder held
// (never through what stands at a name), renamed over name once whole.
bool writeLines(const HeldLogFolder& dir, const QString& name, const QStringList& lines)
{
    QString part;
    const int fd = dir.CreatePart(name, &part);
    if (fd < 0)
        return false;
    QFile f;
    if (!f.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        dir.Remove(part);
        return false;
    }
    for (const QString& l : lines)
        f.write(Cp1252::fromUnicode(l) + "\r\n");
    // Flushed before the error test, because buffered data may fail only when it is written out.
    // Renaming without this could put a short file over a whole log.
    const bool ok = f.flush() && f.error() == QFile::NoError;
    f.close();
    if (ok && dir.Rename(part, name))
        return true;
    // On failure the part is removed and the file under name stays as it was.
    dir.Remove(part);
    return false;
}

void trimLog(const QString& folder, const QString& name, qint64 maxLength)
{
    const HeldLogFolder dir = HeldLogFolder::Open(folder);
    struct stat st {};
    // Anything but a regular file is left alone, as is a log already within the limit.
    if (!dir.Stat(name, st) || !S_ISREG(st.st_mode))
        return;
    const qint64 size = st.st_size;
    if (size <= maxLength)
        return;
    bool ok = false;
    const QStringList lines = readLines(dir, name, &ok);
    if (!ok)
        return;
    qint64 sum = 0;
    qsizetype first = 0;
    // Drops whole lines from the top until the rest fits; the 2 stands for CR LF. With 1000 bytes,
    // a limit of 700 and lines of 98 characters, each takes off 100, and the loop stops after
    // three, at exactly 700.
    while (first < lines.size() && size - sum > maxLength) {
        sum += Cp1252::fromUnicode(lines.at(first)).size() + 2;
        ++first;
    }
    writeLines(dir, name, lines.mid(first));
}

void archiveLog(const QString& folder, const QString& name, const QDate& today)
{
    // The archive is named after the day before today, with year, month and day zero-padded in
    // front of the log's name.
    const QDate y = today.addDays(-1);
    const QString a = QStringLiteral("Y%1M%2D%3")
                          .arg(y.year(), 4, 10, QLatin1Char('0'))
                          .arg(y.month(), 2, 10, QLatin1Char('0'))
                          .arg(y.day(), 2, 10, QLatin1Char('0')) +
                      name;
    const QString zip = a + QStringLiteral(".zip");
    const HeldLogFolder dir = HeldLogFolder::Open(folder);
    struct stat st {};
    // A zip already there means that day has been archived, so a repeated run changes nothing.
    if (!dir.IsOpen() || dir.Stat(zip, st))
        return;
    bool ok = false;
    const QStringList lines = readLines(dir, name, &ok);
    if (!ok)
        return;
    // Stays at the end when no line is of today, which makes the whole log old.
    qsizetype firstToday = lines.size();
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString head = lines.at(i).section(QLatin1Char(' '), 0, 0);
        if (QDate::fromString(head, QStringLiteral("yyyy-MM-dd")) == today) {
            firstToday = i;
            break;
        }
    }
    const QStringList old = lines.mid(0, firstToday);
    const QStringList current = lines.mid(firstToday);
    // The old lines must be in their own file before the log is shortened; the other order could
    // lose them if this write failed.
    if (!old.isEmpty() && !writeLines(dir, a, old))
        return;
    if (current.isEmpty())
        dir.Remove(name);
    else if (!writeLines(dir, name, current))
        return;
    if (old.isEmpty())
        return;
    // The library takes paths: they lead through the folder held.
    QString error;
    // The plain copy goes only after it is in the zip. If zipping fails it is kept, as the old
    // lines are no longer in the log.
    if (mdlZLCommon::ZipAddFile(dir.HeldPath(zip), dir.HeldPath(a), a, error))
        dir.Remove(a);
}

}  // namespace

// Returns a reference to the calling thread's own slot, so callers can assign to it. The slot is a
// plain pointer: nothing frees the log when the thread ends, so it must be handed over or deleted
// before then.
TLog*& CurrentLog()
{
    thread_local TLog* log = nullptr;
    return log;
}

TLog*& FaultLog()
{
    thread_local TLog* log = nullptr;
    return log;
}

TLog*& SpamLog()
{
    thread_local TLog* log = nullptr;
    return log;
}

TMREWSList<TLog>& PendingLogs()
{
    static TMREWSList<TLog> list;
    return list;
}

// True means no flush is running. The token is made once on first use and is not destroyed, so
// threads still logging at program exit can use it.
TMREWSBool& LogFlushToken()
{
    static TMREWSBool* token = [] {
        auto* t = new TMREWSBool;
        t->SetValue(true);
        return t;
    }();
    return *token;
}

// The list takes ownership and a flush may delete the log at once, so the caller must not use the
// pointer afterwards. Null is ignored.
void HandOver(TLog* log)
{
    if (log)
        PendingLogs().Add(log);
}

void HandOverLines(TLog& log)
{
    if (log.Count() == 0)
        return;
    // The lists are swapped into a new log of the same name. The caller's object ends up empty but
    // alive, and its owner can go on adding to it.
    auto* part = new TLog(log.Name);
    part->Levels.swap(log.Levels);
    part->Contexts.swap(log.Contexts);
    part->Times.swap(log.Times);
    part->Messages.swap(log.Messages);
    HandOver(part);
}

QString TimeText()
{
    return mdlZLCommon::GeneralDateText(QDateTime::currentDateTime());
}

void SetMailLogSettings(const MailLogSettings& settings)
{
    std::lock_guard l(g_settingsLock);
    g_mail = settings;
}

MailLogSettings CurrentMailLogSettings()
{
    std::lock_guard l(g_settingsLock);
    return g_mail;
}

void FlushLogs()
{
    if (!LogFlushToken().TestAndClear())
        return;  // another flush runs; it or the next takes these logs
    // The token must be given back whatever happens; an exception escaping here would leave it
    // cleared, and each later flush would return at once.
    try {
        if (PendingLogs().Count() > 0) {
            const MailLogSettings s = CurrentMailLogSettings();
            MonitorSender monitor(s.MonitorPort, s.MonitorIps);
            // TakeFirst removes the log from the list, so its lines are tried once: if writing
            // throws, they are lost, the log is still deleted and the next one follows.
            while (TLog* log = PendingLogs().TakeFirst()) {
                try {
                    writeMailLog(*log, s, monitor);
                } catch (...) {
                }
                delete log;
            }
        }
    } catch (...) {
    }
    LogFlushToken().SetValue(true);
}

// Lets a long session's lines go out while it is still running, instead of piling up in memory.
// Below SessionLogLines nothing happens.
void HandOverGrownLog(TLog* log)
{
    if (!log || log->Count() < SessionLogLines)
        return;
    HandOverLines(*log);
    FlushLogs();
}

void LogFault(const QString& text)
{
    try {
        FaultLog() = new TLog(QStringLiteral("ZLGMail"));
        FaultLog()->Add(QStringLiteral("general"), QStringLiteral("Fault: ") + text);
        HandOver(FaultLog());
        // The slot is cleared because the log now belongs to the list, and the flush below may
        // delete it.
        FaultLog() = nullptr;
        FlushLogs();
    } catch (...) {
    }
}

void SetSocketLogSettings(const SocketLogSettings& settings)
{
    std::lock_guard l(g_settingsLock);
    g_socket = settings;
}

SocketLogSettings CurrentSocketLogSettings()
{
    std::lock_guard l(g_settingsLock);
    return g_socket;
}

void FlushSocketLogs()
{
    // Leaves before the socket and the file are opened, so an idle call costs little.
    if (PendingLogs().Count() == 0)
        return;
    const SocketLogSettings s = CurrentSocketLogSettings();
    MonitorSender monitor(s.MonitorPort, s.MonitorIps);
    // One open for the whole flush: connections hand their lines over turn
    // by turn, and an open per small log could not keep up with a busy one.
    const int fd = openForAppend(s.LogFolder + s.LogFileName);  // one attempt
    while (TLog* log = PendingLogs().TakeFirst()) {
        try {
            writeSocketLog(*log, s, monitor, fd);
        } catch (...) {
        }
        delete log;
    }
    if (fd >= 0)
        ::close(fd);
}

// Only queues the fault, whereas LogFault also flushes; the line reaches the file with the next
// FlushSocketLogs.
void LogSocketFault(const QString& text, const QString& context)
{
    try {
        FaultLog() = new TLog;
        FaultLog()->Add(QStringLiteral("general"), context, QStringLiteral("Fault: ") + text);
        HandOver(FaultLog());
        FaultLog() = nullptr;
    } catch (...) {
    }
}

void RotateLog(const QDate& today)
{
    try {
        const SocketLogSettings s = CurrentSocketLogSettings();
        const QString path = s.LogFolder + s.LogFileName;
        if (!QFileInfo::exists(path))
            return;
        // Archiving and trimming exclude each other: with ArchiveLog set, MaxLogLength is not
        // applied.
        if (s.ArchiveLog)
            archiveLog(s.LogFolder, s.LogFileName, today);
        else
            trimLog(s.LogFolder, s.LogFileName, s.MaxLogLength);
    } catch (...) {
    }
}

// Splits session text into one "detail" line per text line, so these are written only when
// detailed logging is on. An end mark closing the text adds no empty line, while an empty line in
// the middle is kept.
void LogSessionText(TLog& log, const QString& text)
{
    QString rest = text;
    rest.remove(QStringLiteral("<CRLF>"));
    while (!rest.isEmpty()) {
        const qsizetype crlf = rest.indexOf(QStringLiteral("\r\n"));
        const qsizetype lf = rest.indexOf(QLatin1Char('\n'));
        qsizetype end = -1;
        qsizetype markLength = 0;
        // Takes whichever mark comes first. In a CR LF pair the LF stands one place after crlf, so
        // the pair is taken whole below. "a\nb\r\nc" has lf 1 and crlf 3 and gives "a"; then crlf
        // 1 and lf 2 give "b", and "c" is left as the last line.
        if (lf >= 0 && (crlf < 0 || lf < crlf)) {
            end = lf;
            markLength = 1;
        } else if (crlf >= 0) {
            end = crlf;
            markLength = 2;
        }
        if (end < 0) {
            log.Add(QStringLiteral("detail"), rest.trimmed());
            break;
        }
        log.Add(QStringLiteral("detail"), rest.left(end).trimmed());
        rest = rest.mid(end + markLength);
    }
}

}  // namespace ServerLog
