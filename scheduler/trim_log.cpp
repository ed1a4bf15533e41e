// Both modes read the log as bytes and write the kept lines under a
// temporary name, which is then renamed over the log: the log is always
// either the old file or the complete new one, so a failed step never loses
// the kept lines. The log's exclusive lock is held from the read to the
// rename, so a line another program appends meanwhile waits and then lands
// in the new log instead of the replaced one.
#include "scheduler/trim_log.h"

#include "shared/log/LogFileLock.h"
#include "shared/log/ErrorGuard.h"
#include "shared/process/ProcessContext.h"
#include "shared/text/VbValue.h"
#include "shared/files/mdlZLCommonFiles.h"
#include "shared/files/ZipArchive.h"
#include "shared/log/mdlZLErrorLogging.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>


#include <cerrno>
#include <vector>

namespace zlsched {

namespace {

// Thrown once the "Error trimming log" line is written: this log is given up.
struct GiveUpLog {};

void processEvents()
{
    if (QCoreApplication::instance())
        QCoreApplication::processEvents();
}

// One statement of the procedure: the error classes of the maintenance.
template <class F>
auto stmt(F&& f) -> decltype(f())
{
    for (;;) {
        try {
            return f();
        } catch (const ZlError& e) {
            if (e.number >= 52 && e.number <= 70) {
                mdlZLErrorLogging::LogEvent(QStringLiteral("detail"), QStringLiteral("monitor/disk"),
                                            QStringLiteral("general"),
                                            QStringLiteral("Error trimming log: ") + QString::number(e.number) +
                                                QLatin1Char(' ') + e.description);
                throw GiveUpLog{};
            }
            CurrentErrorReporter().HandleError(e, QStringLiteral("Procedure: trim_log"));
        }
    }
}

ZlError fileError(const QString& path)
{
    const int err = errno ? errno : EIO;
    return ZlError::fromErrno(err, path);
}

void openFile(QFile& f, QIODevice::OpenMode mode)
{
    errno = 0;
    if (!f.open(mode))
        throw fileError(f.fileName());
}

void writeLine(QFile& f, const QByteArray& content)
{
    errno = 0;
    if (f.write(content) != content.size() || f.write("\r\n", 2) != 2)
        throw fileError(f.fileName());
}

void closeFile(QFile& f)
{
    if (!f.isOpen())
        return;
    errno = 0;
    const bool ok = f.flush();
    f.close();
    if (!ok)
        throw fileError(f.fileName());
}

// A line without its end (LF, or CR LF); the shared logs end lines with
// CR LF, other writers may not, and the last line may have no end at all.
QByteArray content(QByteArray line)
{
    if (line.endsWith('\n'))
        line.chop(1);
    if (line.endsWith('\r'))
        line.chop(1);
    return line;
}

// The date a log line starts with (the shared log date form), when it has
// one; a number alone is no date here. Consecutive lines mostly share their
// date text, so the last reading is kept: parsing every line of a large log
// would cost more than copying it.
class LineDates {
public:
    bool read(const QByteArray& line, QDate& date)
    {
        const int blank = line.indexOf(' ');
        if (blank <= 0)
            return false;
        const QByteArray token = line.left(blank);
        if (token != lastToken_) {
            lastToken_ = token;
            lastDate_ = parse(QString::fromLatin1(token));
        }
        date = lastDate_;
        return date.isValid();
    }

private:
    static QDate parse(const QString& text)
    {
        const VbValue token(text);
        if (token.toCDbl())
            return QDate();
        const auto dt = token.toCDate();
        return dt && dt->isValid() ? dt->date() : QDate();
    }
    QByteArray lastToken_;
    QDate lastDate_;
};

void trimToLength(const QString& logPath, const QString& folder, qint32 logLength)
{
    if (!mdlZLCommon::isfile(logPath))
        return;
    const qint64 size = stmt([&] { return QFileInfo(logPath).size(); });
    if (size <= logLength)
        return;

    const mdlZLErrorLogging::LogFileExclusive lock(logPath);
    // Every kept line is written with CR LF: count each so, whatever end it
    // had, so that the new log never exceeds log_length.
    QFile in(logPath);
    stmt([&] { openFile(in, QIODevice::ReadOnly); });
    std::vector<qint64> written;
    while (!in.atEnd()) {
        const QByteArray line = stmt([&] {
            errno = 0;
            QByteArray l = in.readLine();
            if (l.isEmpty() && !in.atEnd())
                throw fileError(logPath);
            return l;
        });
        written.push_back(content(line).size() + 2);
    }
    qint64 kept = 0;
    size_t keepFrom = written.size();
    while (keepFrom > 0 && kept + written[keepFrom - 1] <= logLength) {
        kept += written[keepFrom - 1];
        --keepFrom;
    }

    processEvents();
    QFile tmp(folder + QStringLiteral("zlelog.tmp"));
    stmt([&] { openFile(tmp, QIODevice::WriteOnly | QIODevice::Truncate); });
    stmt([&] {
        if (!in.seek(0))
            throw fileError(logPath);
    });
    for (size_t i = 0; !in.atEnd(); ++i) {
        const QByteArray line = stmt([&] { return in.readLine(); });
        if (i >= keepFrom)
            stmt([&] { writeLine(tmp, content(line)); });
    }
    in.close();
    stmt([&] { closeFile(tmp); });

    mdlZLCommon::MoveFileRetry(tmp.fileName(), logPath, 3, 0.5);
    processEvents();
}

// Moves the lines before today's first line into the archived file and
// leaves the rest as the log, under the log's lock.
void splitAtToday(const QString& logPath, const QString& archiveFolder, QFile& archived, const QDate& today)
{
    const mdlZLErrorLogging::LogFileExclusive lock(logPath);
    QFile in(logPath);
    stmt([&] { openFile(in, QIODevice::ReadOnly); });
    QFile tmp(logPath + QStringLiteral(".tmp"));
    bool keeping = false;
    LineDates dates;
    while (!in.atEnd()) {
        const QByteArray line = stmt([&] {
            errno = 0;
            QByteArray l = in.readLine();
            if (l.isEmpty() && !in.atEnd())
                throw fileError(logPath);
            return l;
        });
        if (!keeping) {
            QDate d;
            if (dates.read(line, d) && d == today)
                keeping = true;
        }
        if (!keeping) {
            if (!archived.isOpen()) {
                stmt([&] {
                    if (!mdlZLCommon::isdir(archiveFolder))
                        mdlZLCommon::MakeDirTree(archiveFolder);
                });
                stmt([&] { openFile(archived, QIODevice::WriteOnly | QIODevice::Append); });
            }
            stmt([&] { writeLine(archived, content(line)); });
        } else {
            if (!tmp.isOpen())
                stmt([&] { openFile(tmp, QIODevice::WriteOnly | QIODevice::Truncate); });
            stmt([&] { writeLine(tmp, content(line)); });
        }
    }
    in.close();
    stmt([&] { closeFile(archived); });
    const bool keptLines = tmp.isOpen();
    stmt([&] { closeFile(tmp); });
    processEvents();

    // No line kept: the log stays away until its program writes again.
    if (keptLines)
        mdlZLCommon::MoveFileRetry(tmp.fileName(), logPath, 3, 0.5);
    else
        mdlZLCommon::DeleteFileRetry(logPath, 3, 0.5);
}

void archive(const QString& logName, const QString& logPath, const QString& folder, const TrimLogSettings& s,
             const QDate& today)
{
    const QString archiveFolder = folder + ArchiveFolderName(today);
    if (!mdlZLCommon::isfile(logPath))
        return;

    QFile archived(archiveFolder + logName);
    splitAtToday(logPath, archiveFolder, archived, today);

    processEvents();
    if (!s.ZipLogArchive)
        return;
    // A second pass of the day may find nothing to pack: the archive stays.
    if (!mdlZLCommon::isfile(archived.fileName()))
        return;
    stmt([&] {
        QString error;
        if (!mdlZLCommon::ZipAddFile(archiveFolder + QStringLiteral("logs.zip"), archived.fileName(), logName, error))
            throw ZlError(57, QStringLiteral("Device I/O error (logs.zip: %1)").arg(error), QStringLiteral("zip"));
    });
    processEvents();
    // Only a packed file goes: when the add failed the lines stay loose.
    mdlZLCommon::DeleteFileRetry(archived.fileName(), 3, 0.5);
}

}  // namespace

QString ArchiveFolderName(const QDate& today)
{
    const QDate y = today.addDays(-1);
    return QStringLiteral("Y%1M%2D%3/")
        .arg(y.year(), 4, 10, QLatin1Char('0'))
        .arg(y.month(), 2, 10, QLatin1Char('0'))
        .arg(y.day(), 2, 10, QLatin1Char('0'));
}

void trim_log(const QString& LogName, const TrimLogSettings& settings)
{
    ctx().ErrorCount = 0;
    ctx().ErrorStage = 0;
    const QString folder = mdlZLCommon::AddBackslash(mdlZLErrorLogging::LogFolder());
    const QString logPath = folder + LogName;
    const QDate today = settings.Today.isValid() ? settings.Today : QDate::currentDate();
    try {
        if (settings.ArchiveLogs)
            archive(LogName, logPath, folder, settings, today);
        else
            trimToLength(logPath, folder, settings.log_length);
    } catch (const GiveUpLog&) {
    }
}

}  // namespace zlsched
