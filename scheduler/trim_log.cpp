// Both modes read the log as bytes and write the kept lines under a hidden
// name of their own, made afresh in the log folder as the home's rule opened
// it (HeldLogFolder: nothing by path, nothing through a link planted there),
// which is then renamed over the log: the log is always
// either the old file or the complete new one, so a failed step never loses
// the kept lines. The log's exclusive lock is held from the read to the
// rename, so a line another program appends meanwhile waits and then lands
// in the new log instead of the replaced one.
#include "scheduler/trim_log.h"

#include "shared/log/LogFileLock.h"
#include "shared/log/HeldLogFolder.h"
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

#include <sys/stat.h>
#include <unistd.h>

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
    return RetriedAfter(
        [](const ZlError& e) {
            if (e.number >= 52 && e.number <= 70) {
                mdlZLErrorLogging::LogEvent(QStringLiteral("detail"), QStringLiteral("monitor/disk"),
                                            QStringLiteral("general"),
                                            QStringLiteral("Error trimming log: ") + QString::number(e.number) +
                                                QLatin1Char(' ') + e.description);
                throw GiveUpLog{};
            }
            CurrentErrorReporter().HandleError(e, QStringLiteral("Procedure: trim_log"));
        },
        std::forward<F>(f));
}

ZlError fileError(const QString& path)
{
    const int err = errno ? errno : EIO;
    return ZlError::fromErrno(err, path);
}

using mdlZLErrorLogging::HeldLogFolder;

void giveUp(const QString& line)
{
    mdlZLErrorLogging::LogEvent(QStringLiteral("detail"), QStringLiteral("monitor/disk"), QStringLiteral("general"),
                                QStringLiteral("Error trimming log: ") + line);
    throw GiveUpLog{};
}

// The log folder as the home's rule opens it; one the rule refuses gives
// the log up with its line. Not open when it is missing.
HeldLogFolder openFolder(const QString& folder)
{
    HeldLogFolder dir = HeldLogFolder::Open(folder);
    if (!dir.IsOpen() && !dir.Refusal().isEmpty())
        giveUp(dir.Refusal());
    return dir;
}

// The log's look, when there is one to trim: a link or a file of other
// names at its name (put there by whoever could write the folder) gives the
// log up with its line, never read nor replaced.
bool lookAtLog(const HeldLogFolder& dir, const QString& name, struct stat& st)
{
    if (!dir.IsOpen() || !dir.Stat(name, st))
        return false;
    if (S_ISLNK(st.st_mode))
        giveUp(HeldLogFolder::RefusedLogLine(dir.Path() + name, true));
    if (!S_ISREG(st.st_mode) || st.st_nlink != 1)
        giveUp(HeldLogFolder::RefusedLogLine(dir.Path() + name, false));
    return true;
}

// f reads or writes the descriptor fd (closed with it); shown names it in
// an error.
void openOn(QFile& f, int fd, QIODevice::OpenMode mode, const QString& shown)
{
    errno = 0;
    if (fd < 0)
        throw fileError(shown);
    if (!f.open(fd, mode, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        throw fileError(shown);
    }
}

void writeLine(QFile& f, const QByteArray& content, const QString& shown)
{
    errno = 0;
    if (f.write(content) != content.size() || f.write("\r\n", 2) != 2)
        throw fileError(shown);
}

void closeFile(QFile& f, const QString& shown)
{
    if (!f.isOpen())
        return;
    errno = 0;
    const bool ok = f.flush();
    f.close();
    if (!ok)
        throw fileError(shown);
}

// The lines kept of a log, written under a hidden name of this writer's own
// made afresh beside it (never through what stands at a name) and renamed
// over the log once whole; a part never placed is removed.
class KeptPart {
public:
    KeptPart(const HeldLogFolder& dir, const QString& name) : dir_(dir), name_(name) {}
    ~KeptPart()
    {
        file_.close();
        if (!part_.isEmpty())
            dir_.Remove(part_);
    }
    bool isOpen() const { return file_.isOpen(); }
    void open()
    {
        const int fd = dir_.CreatePart(name_, &part_);
        if (fd < 0)
            part_.clear();
        openOn(file_, fd, QIODevice::WriteOnly, dir_.Path() + name_);
    }
    void write(const QByteArray& content) { writeLine(file_, content, dir_.Path() + name_); }
    void close() { closeFile(file_, dir_.Path() + name_); }
    void place()
    {
        errno = 0;
        if (!dir_.Rename(part_, name_))
            throw fileError(dir_.Path() + name_);
        part_.clear();
    }

private:
    const HeldLogFolder& dir_;
    QString name_;
    QString part_;
    QFile file_;
};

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

void trimToLength(const QString& logName, const QString& folder, qint32 logLength)
{
    const HeldLogFolder dir = openFolder(folder);
    struct stat st {};
    if (!lookAtLog(dir, logName, st) || st.st_size <= logLength)
        return;
    const QString logPath = folder + logName;

    const mdlZLErrorLogging::LogFileExclusive lock(logPath);
    // Every kept line is written with CR LF: count each so, whatever end it
    // had, so that the new log never exceeds log_length.
    QFile in;
    stmt([&] { openOn(in, dir.OpenRead(logName), QIODevice::ReadOnly, logPath); });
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
    KeptPart tmp(dir, logName);
    stmt([&] { tmp.open(); });
    stmt([&] {
        if (!in.seek(0))
            throw fileError(logPath);
    });
    for (size_t i = 0; !in.atEnd(); ++i) {
        const QByteArray line = stmt([&] { return in.readLine(); });
        if (i >= keepFrom)
            stmt([&] { tmp.write(content(line)); });
    }
    in.close();
    stmt([&] { tmp.close(); });
    stmt([&] { tmp.place(); });
    processEvents();
}

// The archive folder as the home's rule opens it inside the log folder (made
// when missing); one the rule refuses gives the log up with its line.
void holdArchive(const HeldLogFolder& dir, const QString& archiveName, HeldLogFolder& archive)
{
    if (!archive.IsOpen())
        archive = dir.Sub(archiveName);
    if (!archive.IsOpen()) {
        if (!archive.Refusal().isEmpty())
            giveUp(archive.Refusal());
        throw ZlError::fromErrno(errno ? errno : EIO, archive.Path(), true);
    }
}

// Moves the lines before today's first line into the archived file of the
// archive folder and leaves the rest as the log, under the log's lock.
void splitAtToday(const HeldLogFolder& dir, const QString& logName, const QString& archiveName, HeldLogFolder& archive,
                  QFile& archived, const QDate& today)
{
    const QString logPath = dir.Path() + logName;
    const QString archivedPath = dir.Path() + archiveName + logName;
    const mdlZLErrorLogging::LogFileExclusive lock(logPath);
    QFile in;
    stmt([&] { openOn(in, dir.OpenRead(logName), QIODevice::ReadOnly, logPath); });
    KeptPart tmp(dir, logName);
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
                stmt([&] { holdArchive(dir, archiveName, archive); });
                stmt([&] { openOn(archived, archive.OpenAppend(logName), QIODevice::WriteOnly | QIODevice::Append, archivedPath); });
            }
            stmt([&] { writeLine(archived, content(line), archivedPath); });
        } else {
            if (!tmp.isOpen())
                stmt([&] { tmp.open(); });
            stmt([&] { tmp.write(content(line)); });
        }
    }
    in.close();
    stmt([&] { closeFile(archived, archivedPath); });
    const bool keptLines = tmp.isOpen();
    stmt([&] { tmp.close(); });
    processEvents();

    // No line kept: the log stays away until its program writes again.
    if (keptLines)
        stmt([&] { tmp.place(); });
    else
        stmt([&] {
            errno = 0;
            if (!dir.Remove(logName))
                throw fileError(logPath);
        });
}

void archive(const QString& logName, const QString& folder, const TrimLogSettings& s, const QDate& today)
{
    const HeldLogFolder dir = openFolder(folder);
    struct stat st {};
    if (!lookAtLog(dir, logName, st))
        return;
    const QString archiveName = ArchiveFolderName(today);
    HeldLogFolder archiveFolder;
    QFile archived;
    splitAtToday(dir, logName, archiveName, archiveFolder, archived, today);

    processEvents();
    if (!s.ZipLogArchive)
        return;
    // The archived file may be an earlier pass's of the day, left loose with
    // the switch off then or by an add that failed: it is packed now, whether
    // or not this pass archived a line, or it would stay loose for good once
    // the folder's name moves on. A day with no folder has nothing to pack
    // and gets none made for it.
    if (!archiveFolder.IsOpen()) {
        errno = 0;
        if (!dir.Stat(archiveName.chopped(1), st) && errno == ENOENT)
            return;
        stmt([&] { holdArchive(dir, archiveName, archiveFolder); });
    }
    // A second pass of the day may find nothing to pack: the archive stays.
    if (!archiveFolder.Stat(logName, st) || !S_ISREG(st.st_mode))
        return;
    const QString zipName = QStringLiteral("logs.zip");
    stmt([&] {
        // The library takes paths: they lead through the folder held, and
        // only to a plain archive there (a link at its name is not read).
        QString error = QStringLiteral("not a plain file");
        struct stat zip {};
        const bool plain = !archiveFolder.Stat(zipName, zip) || S_ISREG(zip.st_mode);
        if (!plain || !mdlZLCommon::ZipAddFile(archiveFolder.HeldPath(zipName), archiveFolder.HeldPath(logName),
                                                logName, error))
            throw ZlError(57, QStringLiteral("Device I/O error (logs.zip: %1)").arg(error), QStringLiteral("zip"));
    });
    processEvents();
    // Only a packed file goes: when the add failed the lines stay loose.
    stmt([&] {
        errno = 0;
        if (!archiveFolder.Remove(logName))
            throw fileError(archiveFolder.Path() + logName);
    });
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
    const QDate today = settings.Today.isValid() ? settings.Today : QDate::currentDate();
    try {
        if (settings.ArchiveLogs)
            archive(LogName, folder, settings, today);
        else
            trimToLength(LogName, folder, settings.log_length);
    } catch (const GiveUpLog&) {
    }
}

}  // namespace zlsched
