#include "shared/db/ConnectionFile.h"

#include "shared/files/HomeFolders.h"
#include "shared/files/OwnFolder.h"
#include "shared/files/mdlZLCommonFiles.h"
#include "shared/log/ZlError.h"
#include "shared/log/mdlZLErrorLogging.h"

#include <QFile>
#include <QMutex>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ConnectionFile {

QString Name() { return QStringLiteral("SqlServerConnectionString.txt"); }

namespace {

bool isSpelling(const QString& entry, const QString& name) { return entry.compare(name, Qt::CaseInsensitive) == 0; }

OwnFolder openFolder(const QString& folder)
{
    return OwnFolder(mdlZLCommon::AddBackslash(folder), OwnFolder::Rule::Family);
}

// The name as the folder spells it: the exact one where it stands there,
// else the first other spelling in name order; "" when there is none.
QString spellingIn(const OwnFolder& dir, const QString& name = Name())
{
    const QStringList names = OwnFolder::EntryNamesAt(dir.Fd());
    if (names.contains(name))
        return name;
    for (const QString& n : names)
        if (isSpelling(n, name))
            return n;
    return {};
}

QString reason(int err) { return QString::fromLocal8Bit(std::strerror(err)); }

std::atomic<int> g_folderErrorForTest{0};

QString unopenedLine(int err, const QString& path)
{
    return QStringLiteral("Folder cannot be opened (") + reason(err) + QStringLiteral(") - not used: ") + path;
}

// The most of a connection text read: libpq's own texts are a few hundred
// bytes; a longer file is no connection text, never one taken cut.
constexpr qint64 kMaxText = qint64(1) << 24;

// The name of the folder's SQLite file, in the spelling Read matches.
QString sqliteName() { return QStringLiteral("zephlink.mdb"); }

// The line once, and again only when what stands there changes.
void logOnce(const QString& line)
{
    static QMutex guard;
    static QString logged;
    const QMutexLocker hold(&guard);
    if (line == logged)
        return;
    logged = line;
    mdlZLErrorLogging::LogEvent(QStringLiteral("general"), QStringLiteral("monitor/disk"), QStringLiteral("general"),
                                line);
}

// The line of a folder that is there and holds nothing for this account:
// the rule's refusal with its owner, mode and fix, or the system's cause
// of an open that failed; empty for a folder opened or missing.
QString folderLine(const OwnFolder& dir)
{
    if (dir.IsOpen() || dir.Missing())
        return QString();
    if (dir.Refused())
        return HomeFolders::Refusal(dir);
    return unopenedLine(dir.Error() != 0 ? dir.Error() : EIO, dir.Path());
}

// Why the writer could not use the folder: the folder named with its own
// cause, never the file it would have held.
QString failure(const OwnFolder& dir)
{
    const QString line = folderLine(dir);
    return line.isEmpty() ? dir.RefusalLine() : line;
}

// A folder not opened for the system's error err: one that no retry mends,
// or one that cannot be reached now.
void takeError(Reading& r, int err, const QString& path)
{
    r.folder = FolderErrorLasts(err) ? Folder::Unopenable : Folder::Unreachable;
    r.folderError = err;
    r.folderLine = unopenedLine(err, path);
}

Reading readIn(const QString& folder)
{
    Reading r;
    // No folder named yet (a first run): nothing stands there.
    if (folder.isEmpty())
        return r;
    if (const int err = g_folderErrorForTest.load(); err != 0) {
        const QString path = mdlZLCommon::AddBackslash(folder);
        r.path = path + Name();
        if (err == ENOENT)
            r.folder = Folder::Missing;
        else
            takeError(r, err, path);
        return r;
    }
    const OwnFolder dir = openFolder(folder);
    r.path = dir.Path() + Name();
    if (!dir.IsOpen()) {
        // The walk's own error: errno has since been its clean-up's.
        if (dir.Missing())
            r.folder = Folder::Missing;
        else if (dir.Refused())
            r.folder = Folder::Refused;
        else
            takeError(r, dir.Error() != 0 ? dir.Error() : EIO, dir.Path());
        if (r.folder == Folder::Refused)
            r.folderLine = folderLine(dir);
        return r;
    }
    const QString name = spellingIn(dir);
    if (name.isEmpty())
        return r;
    r.path = dir.Path() + name;
    QByteArray bytes;
    QString line;
    if (OwnFolder::ReadOwnFileAt(dir.Fd(), name, bytes, &line, kMaxText + 1, nullptr, dir.Path())) {
        // A text libpq would read only in part names a server nobody chose:
        // a NUL ends it where the file goes on (at its first byte: libpq's
        // defaults), and one past the bound would be taken cut.
        if (bytes.size() > kMaxText || bytes.contains('\0')) {
            const bool tooLong = bytes.size() > kMaxText;
            r.look = Look::Unreadable;
            r.error = tooLong ? EFBIG : EINVAL;
            r.line = (tooLong ? QStringLiteral("File is longer than 16 MiB, which no connection text is")
                              : QStringLiteral("File holds a NUL byte, which no connection text does")) +
                     QStringLiteral(" - no database is opened: ") + r.path;
            return r;
        }
        r.text = QString::fromUtf8(bytes);
        r.look = r.text.trimmed().isEmpty() ? Look::Blank : Look::Taken;
        if (r.look == Look::Blank)
            r.line = QStringLiteral("File holds no connection text - the SQLite database of its folder is used: ") + r.path;
        return r;
    }
    const int err = errno;
    if (!line.isEmpty()) {
        r.look = Look::PassedOver;
        r.line = line;
    } else if (err != ENOENT) {
        r.look = Look::Unreadable;
        r.error = err;
    }
    return r;
}

// Removes the folder's spellings of the name, the exact one too unless
// keepExact; the others removed are named in *removed.
QString removeSpellings(const OwnFolder& dir, bool keepExact, QStringList* removed)
{
    for (const QString& name : OwnFolder::EntryNamesAt(dir.Fd())) {
        if (!isSpelling(name, Name()) || (keepExact && name == Name()))
            continue;
        if (!dir.Remove(name))
            return dir.Path() + name + QStringLiteral(": ") + reason(errno);
        if (name != Name() && removed)
            *removed << dir.Path() + name;
    }
    return {};
}

}  // namespace

bool FolderErrorLasts(int err)
{
    // What the folder's own modes, owner or way say: each stays until
    // someone mends it. Anything else (an I/O error, a stale handle, a mount
    // that does not answer, memory or descriptors short) may pass.
    return err == EACCES || err == EPERM || err == ENOTDIR || err == ELOOP || err == ENAMETOOLONG;
}

void SetFolderErrorForTest(int err) { g_folderErrorForTest.store(err); }

QString PathIn(const QString& folder)
{
    const OwnFolder dir = openFolder(folder);
    const QString name = dir.IsOpen() ? spellingIn(dir) : QString();
    return dir.Path() + (name.isEmpty() ? Name() : name);
}

Reading Read(const QString& folder, bool log)
{
    const Reading r = readIn(folder);
    if (log && !r.line.isEmpty())
        logOnce(r.line);
    if (log && !r.folderLine.isEmpty())
        logOnce(r.folderLine);
    return r;
}

bool Present(const QString& folder) { return Read(folder).Server(); }

SqliteLook SqliteFile(const QString& folder, bool log)
{
    SqliteLook s;
    if (folder.isEmpty())
        return s;
    const OwnFolder dir = openFolder(folder);
    s.path = dir.Path() + sqliteName();
    if (!dir.IsOpen())
        return s;
    const QString name = spellingIn(dir, sqliteName());
    if (name.isEmpty())
        return s;
    s.path = dir.Path() + name;
    // A link at the name is the operator's when it is root's or ours in a
    // folder nobody else may write (the folder just opened is one): it is
    // followed, to a file in a folder held to the same rule. What is found
    // there is what the open opens, by the path found, so that the look and
    // the engine's open (which would follow any link) take the same file.
    OwnFolder at;
    QString entry;
    struct stat st {};
    if (!OwnFolder::FollowOperatorLinks(s.path, at, entry)) {
        // A link into a folder that holds nothing for this account: the
        // link is named, with its target folder's own line.
        if (const QString line = folderLine(at); !line.isEmpty())
            s.line = QStringLiteral("File is a link into a folder that cannot be used - passed over: ") + s.path +
                     QStringLiteral(" (") + line + QLatin1Char(')');
    } else if (at.LookAt(entry, st) && S_ISLNK(st.st_mode)) {
        s.line = OwnFolder::FileRefusalLine(at.Path() + entry, st, QStringLiteral("is a link that is not the operator's"));
    } else if (at.IsOpen() && (st.st_mode & S_IFMT) == S_IFREG) {
        s.found = true;
        s.path = at.Path() + entry;
    }
    if (log && !s.line.isEmpty())
        logOnce(s.line);
    return s;
}

bool DatabaseIn(const QString& folder)
{
    if (folder.isEmpty())
        return false;
    const Reading r = Read(folder);
    if (r.Server())
        return true;
    if (r.Refused() || r.folder != Folder::Open)
        return false;
    return SqliteFile(folder).found;
}

QString RefusalIn(const QString& folder)
{
    const Reading r = Read(folder, false);
    if (r.FolderHoldsNothing())
        return r.folderLine;
    if (r.Refused())
        return r.line;
    if (r.folder != Folder::Open || r.Server())
        return QString();
    return SqliteFile(folder, false).line;
}

void ThrowRefused(const Reading& reading)
{
    // A folder is named as the folder, never as the file it would hold.
    if (reading.FolderHoldsNothing())
        throw ZlError(70, reading.folderLine, OwnFolder::SplitPath(reading.path).first);
    throw ZlError(70, reading.line, reading.path);
}

bool ServerDatabase(const QString& folder)
{
    const Reading r = Read(folder);
    // A folder that holds nothing for this account opens no SQLite file in
    // it either, nor does a connection file passed over.
    if (r.Refused() || r.FolderHoldsNothing())
        ThrowRefused(r);
    // Nor is a folder that cannot be reached now taken for one without a
    // connection file: what it holds is not known.
    if (r.FolderUnreachable()) {
        throw ZlError(ZlErrorNumberForErrno(r.folderError, true), r.folderLine, OwnFolder::SplitPath(r.path).first);
    }
    return r.Server();
}

QString Write(const QString& folder, const QByteArray& bytes, QStringList* removed)
{
    const OwnFolder dir = openFolder(folder);
    if (!dir.IsOpen())
        return failure(dir);
    if (!dir.WriteBytes(Name(), bytes, true))
        return dir.Path() + Name() + QStringLiteral(": ") + reason(errno);
    return removeSpellings(dir, true, removed);
}

QString RemoveAll(const QString& folder, QStringList* removed)
{
    const OwnFolder dir = openFolder(folder);
    if (dir.Missing())
        return {};
    if (!dir.IsOpen())
        return failure(dir);
    return removeSpellings(dir, false, removed);
}

bool MakeReadOnly(const QString& folder)
{
    const OwnFolder dir = openFolder(folder);
    if (!dir.IsOpen())
        return dir.Missing();
    struct stat st {};
    const int fd = dir.OpenOwnFile(Name(), st);
    if (fd < 0)
        return errno == ENOENT;
    const bool done = ::fchmod(fd, 0440) == 0;
    ::close(fd);
    return done;
}

}  // namespace ConnectionFile
