#include "shared/db/ConnectionFile.h"

#include "shared/files/OwnFolder.h"
#include "shared/files/mdlZLCommonFiles.h"
#include "shared/log/ZlError.h"
#include "shared/log/mdlZLErrorLogging.h"

#include <QFile>
#include <QMutex>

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

QString failure(const OwnFolder& dir, const QString& name)
{
    return dir.Path() + name + QStringLiteral(": ") + (dir.Refused() ? dir.RefusalLine() : dir.Why());
}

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

Reading readIn(const QString& folder)
{
    Reading r;
    // No folder named yet (a first run): nothing stands there.
    if (folder.isEmpty())
        return r;
    const OwnFolder dir = openFolder(folder);
    r.path = dir.Path() + Name();
    if (!dir.IsOpen()) {
        const int err = errno;
        if (dir.Missing()) {
            r.folder = Folder::Missing;
        } else if (dir.Refused()) {
            r.folder = Folder::Refused;
            r.folderLine = dir.RefusalLine();
        } else {
            r.folder = Folder::Unopenable;
            r.folderError = err;
            r.folderLine = QStringLiteral("Folder cannot be opened: ") + dir.Path() + QStringLiteral(" (") + dir.Why() +
                           QStringLiteral(")");
        }
        return r;
    }
    const QString name = spellingIn(dir);
    if (name.isEmpty())
        return r;
    r.path = dir.Path() + name;
    QByteArray bytes;
    QString line;
    if (OwnFolder::ReadOwnFileAt(dir.Fd(), name, bytes, &line, qint64(1) << 24, nullptr, dir.Path())) {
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

bool DatabaseIn(const QString& folder)
{
    if (folder.isEmpty())
        return false;
    const Reading r = Read(folder);
    if (r.Server())
        return true;
    if (r.Refused())
        return false;
    const OwnFolder dir = openFolder(folder);
    const QString name = spellingIn(dir, QStringLiteral("zephlink.mdb"));
    struct stat st {};
    return !name.isEmpty() && ::fstatat(dir.Fd(), QFile::encodeName(name).constData(), &st, 0) == 0 && S_ISREG(st.st_mode);
}

void ThrowRefused(const Reading& reading) { throw ZlError(70, reading.line, reading.path); }

bool ServerDatabase(const QString& folder)
{
    const Reading r = Read(folder);
    if (r.Refused())
        ThrowRefused(r);
    // A folder that holds nothing for this account opens no SQLite file in
    // it either.
    if (r.FolderHoldsNothing())
        throw ZlError(70, r.folderLine, r.path);
    return r.Server();
}

QString Write(const QString& folder, const QByteArray& bytes, QStringList* removed)
{
    const OwnFolder dir = openFolder(folder);
    if (!dir.IsOpen())
        return failure(dir, Name());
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
        return failure(dir, Name());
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
