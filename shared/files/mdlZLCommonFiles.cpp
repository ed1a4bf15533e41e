#include "shared/files/mdlZLCommonFiles.h"

#include "shared/files/OpenedText.h"

#include "shared/files/FileMaker.h"

#include "shared/files/WriteAll.h"
#include "shared/text/Cp1252.h"
#include "shared/process/ProcessContext.h"
#include "shared/log/ZlError.h"
#include "shared/process/mdlZLCommonProcess.h"
#include "shared/text/ZlText.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cerrno>
#include <csignal>
#include <limits>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mdlZLCommon {

namespace {

void processPending()
{
    if (QCoreApplication::instance())
        QCoreApplication::processEvents();
}

QByteArray native(const QString& path) { return QFile::encodeName(path); }

bool statPath(const QString& path, struct stat& st)
{
    if (path.isEmpty())
        return false;
    return ::stat(native(path).constData(), &st) == 0;
}

QString folderOf(const QString& path)
{
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return QStringLiteral(".");
    if (slash == 0)
        return QStringLiteral("/");
    return path.left(slash);
}

QString nameOf(const QString& path) { return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1); }

QString privateName(const QString& folder, const QString& name, const char* what)
{
    return folder + QLatin1Char('/') + PrivateName(name, what);
}

// Copies source into a new temporary file beside target, synced to disk
// when asked; returns its name, or empty with errno set.
// The file open at in copied beside target under a private name; that
// name, or empty with errno set.
QString copyFdToTemp(int in, const QString& target, bool sync, bool served)
{
    struct stat st {};
    ::fstat(in, &st);
    const QString temp = privateName(folderOf(target), nameOf(target), "part");
    // The copy is the family's file: the source's mode less what the family
    // never gives, whatever the umask (a program copied stays one).
    const mode_t mode = st.st_mode & 07777 ? (served ? FileMaker::ServedCopyMode(st.st_mode) : FileMaker::CopyMode(st.st_mode))
                                           : FileMaker::kMode;
    const int out = FileMaker::Create(temp, O_WRONLY, mode);
    if (out < 0)
        return {};
    bool ok = CopyAll(in, out);
    if (ok && sync && ::fsync(out) != 0)
        ok = false;
    const int e = errno;
    if (::close(out) != 0 && ok)
        ok = false;
    if (!ok) {
        ::unlink(native(temp).constData());
        errno = e;
        return {};
    }
    return temp;
}

QString copyToTemp(const QString& source, const QString& target, bool sync = true, bool served = false)
{
    const int in = ::open(native(source).constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return {};
    const QString temp = copyFdToTemp(in, target, sync, served);
    const int e = errno;
    ::close(in);
    errno = e;
    return temp;
}

// Places source at target in one step. Returns 0 or the errno; ENOENT means
// the source is gone (another program moved it first).
int moveOnce(const QString& source, const QString& target)
{
    if (::rename(native(source).constData(), native(target).constData()) == 0)
        return 0;
    if (errno != EXDEV)
        return errno;
    // Across file systems: first claim the source by a rename inside its own
    // folder, so a second mover finds nothing; then copy beside the target,
    // sync, and rename into place, so a reader of the target folder never
    // sees a half-written file.
    const QString claimed = privateName(folderOf(source), nameOf(source), "moving");
    if (::rename(native(source).constData(), native(claimed).constData()) != 0)
        return errno;
    const QString temp = copyToTemp(claimed, target);
    if (temp.isEmpty() || ::rename(native(temp).constData(), native(target).constData()) != 0) {
        const int e = errno;
        if (!temp.isEmpty())
            ::unlink(native(temp).constData());
        ::rename(native(claimed).constData(), native(source).constData());
        return e;
    }
    ::unlink(native(claimed).constData());
    return 0;
}

bool hasPattern(const QString& path) { return nameOf(path).contains(QLatin1Char('*')); }

bool deletePattern(const QString& pattern)
{
    QDir dir(folderOf(pattern));
    // Windows matched these patterns without regard to case; so do we.
    const QRegularExpression re(
        QRegularExpression::wildcardToRegularExpression(nameOf(pattern), QRegularExpression::UnanchoredWildcardConversion)
            .prepend(QLatin1Char('^')).append(QLatin1Char('$')),
        QRegularExpression::CaseInsensitiveOption);
    bool any = false;
    bool ok = true;
    const QStringList names = dir.entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : names) {
        if (!re.match(name).hasMatch())
            continue;
        any = true;
        if (::unlink(native(dir.filePath(name)).constData()) != 0 && errno != ENOENT)
            ok = false;
    }
    return any && ok;
}

}  // namespace

bool isfile(const QString& path)
{
    ctx().ErrorCount = 0;
    ctx().ErrorStage = 0;
    struct stat st {};
    // Every failure of the status read is a file error: the answer is no.
    // Nothing here raises, so no error reaches the handler ("Procedure:
    // isfile" and "Procedure: isdir" have no arm to be built).
    return statPath(path, st) && !S_ISDIR(st.st_mode);
}

bool isdir(const QString& path)
{
    ctx().ErrorCount = 0;
    ctx().ErrorStage = 0;
    struct stat st {};
    return statPath(path, st) && S_ISDIR(st.st_mode);
}

bool FileInUse(const QString& path)
{
    // On Linux no program holds a file open exclusively: a writer that wants
    // its readers to wait takes an advisory lock, and that is what "in use"
    // means here. A read-only or immutable file is not in use (the readers
    // would otherwise wait on it for ever). No O_CREAT: the original's
    // append-open left an empty file behind for a missing name, which a
    // drop-folder reader then took for a message.
    struct stat st {};
    if (!statPath(path, st))
        return false;
    if (S_ISDIR(st.st_mode))
        return true;  // a folder can never be opened as the file
    const int fd = ::open(native(path).constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return errno != ENOENT;
    const bool inUse = DescriptorInUse(fd);
    ::close(fd);
    return inUse;
}

namespace {

// The wait while another process holds a file: a lock's release gives no
// event to wake on, so the holder is looked at again every 0.3 s, as the
// in-use wait always has; bounded, since a file that stays unopenable for
// another reason (a folder of that name, a read-only mount) would otherwise
// hang the program.
void waitWhile(const std::function<bool()>& inUse)
{
    const QDeadlineTimer limit(30000);
    while (inUse() && !limit.hasExpired())
        Pause(0.3);
}

}  // namespace

bool DescriptorInUse(int fd)
{
    bool inUse = false;
    struct flock probe {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    if (::fcntl(fd, F_GETLK, &probe) == 0 && probe.l_type != F_UNLCK)
        inUse = true;  // a record lock of another process
    if (!inUse) {
        if (::flock(fd, LOCK_SH | LOCK_NB) == 0)
            ::flock(fd, LOCK_UN);
        else
            inUse = errno == EWOULDBLOCK;  // another process's exclusive flock
    }
    return inUse;
}

void WaitWhileInUse(int fd)
{
    waitWhile([fd] { return DescriptorInUse(fd); });
}

namespace {

// A copy is written beside its target and renamed over it: a reader of the
// target sees the old file or the whole new one, never a part. A copy that
// could not be written (temp empty) or renamed leaves nothing behind.
bool renamedOver(const QString& temp, const QString& target)
{
    bool ok = !temp.isEmpty();
    if (ok && ::rename(native(temp).constData(), native(target).constData()) != 0) {
        ::unlink(native(temp).constData());
        ok = false;
    }
    processPending();
    return ok;
}

}  // namespace

bool CopyFile(const QString& source, const QString& target, bool served)
{
    if (!isfile(source))
        return false;
    return renamedOver(copyToTemp(source, target, true, served), target);
}

bool CopyOpenedFile(int source, const QString& target, bool served)
{
    if (::lseek(source, 0, SEEK_SET) != 0)
        return false;
    return renamedOver(copyFdToTemp(source, target, true, served), target);
}

QString PrivateName(const QString& name, const char* what)
{
    static quint32 counter = 0;
    return QStringLiteral(".%1.%2-%3-%4").arg(name, QLatin1String(what)).arg(::getpid()).arg(++counter);
}

bool IsAbandonedCopy(const QString& name)
{
    // privateName's form for a copy: ".<target>.part-<pid>-<counter>".
    static const QRegularExpression form(QStringLiteral("^\\..+\\.part-([0-9]{1,10})-[0-9]+$"));
    const QRegularExpressionMatch m = form.match(name);
    if (!m.hasMatch())
        return false;
    const qint64 pid = m.captured(1).toLongLong();
    if (pid <= 0 || pid > std::numeric_limits<pid_t>::max() || pid_t(pid) == ::getpid())
        return false;
    // EPERM: the writer runs under another account, and is alive.
    return ::kill(pid_t(pid), 0) != 0 && errno == ESRCH;
}

bool DeleteFile(const QString& pathOrPattern)
{
    if (hasPattern(pathOrPattern))
        return deletePattern(pathOrPattern);
    if (isfile(pathOrPattern)) {
        const bool ok = ::unlink(native(pathOrPattern).constData()) == 0 || errno == ENOENT;
        processPending();
        return ok;
    }
    return true;  // no such file, or a folder: nothing to delete
}

bool CopyFileRetry(const QString& source, const QString& target, int tries, double pause)
{
    if (!isfile(source))
        return false;
    for (int i = 0; i < tries; ++i) {
        const bool ok = CopyFile(source, target);
        processPending();
        if (ok)
            return true;
        Pause(pause);
    }
    return false;
}

bool MoveFileRetry(const QString& source, const QString& target, int tries, double pause)
{
    if (tries <= 0 || !isfile(source))
        return false;
    for (int i = 0; i < tries; ++i) {
        const int err = moveOnce(source, target);
        processPending();
        if (err == 0)
            return true;
        // The source is gone: another program claimed it first.
        if (err == ENOENT && !isfile(source))
            return false;
        Pause(pause);
    }
    return false;
}

bool DeleteFileRetry(const QString& pathOrPattern, int tries, double pause)
{
    for (int i = 0; i < tries; ++i) {
        if (DeleteFile(pathOrPattern))
            return true;
        Pause(pause);
    }
    return false;
}

bool RetryStep(int tries, double pause, const std::function<bool()>& step)
{
    for (int i = 0; i < tries; ++i) {
        const bool ok = step();
        processPending();
        if (ok)
            return true;
        if (i + 1 < tries)
            Pause(pause);
    }
    return false;
}

namespace {

void waitWhileInUse(const QString& path)
{
    waitWhile([&path] { return FileInUse(path); });
}

bool lstatRegular(const QString& path)
{
    struct stat st {};
    return !path.isEmpty() && ::lstat(native(path).constData(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

bool OpenRegularWhenFree(QFile& f, const QString& path, bool waitUnlocked)
{
    // Only a regular file is waited for: FileInUse would open a link's target.
    if (!lstatRegular(path))
        return false;
    if (waitUnlocked)
        waitWhileInUse(path);
    return OpenRegularFile(f, path);
}

bool ReadFile(const QString& path, QString& text, bool waitUnlocked)
{
    text.clear();
    if (waitUnlocked)
        waitWhileInUse(path);
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    return ReadOpenedText(f, text);
}

bool ReadRegularFile(const QString& path, QString& text, bool waitUnlocked)
{
    text.clear();
    QFile f;
    return OpenRegularWhenFree(f, path, waitUnlocked) && ReadOpenedText(f, text);
}

bool OpenRegularFile(QFile& f, const QString& path)
{
    if (path.isEmpty())
        return false;
    // O_NONBLOCK: a FIFO put in the folder must not hang the open.
    const int fd = ::open(native(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return false;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
    }
    // Back to blocking reads, as any regular file reads.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    if (!f.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    return true;
}

bool IsSymLink(const QString& path)
{
    struct stat st {};
    return !path.isEmpty() && ::lstat(native(path).constData(), &st) == 0 && S_ISLNK(st.st_mode);
}

QString ReadFileText(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return FileText(f.read(kFileTextChars * 4 + 1));
}

QString FileText(QByteArray bytes)
{
    // Enough bytes for 5412 characters of UTF-8; a multi-byte character cut
    // at the end is dropped before the text is judged UTF-8 or not.
    if (bytes.size() > kFileTextChars * 4) {
        bytes.truncate(kFileTextChars * 4);
        int i = bytes.size();
        int back = 0;
        while (i > 0 && back < 4 && (uchar(bytes[i - 1]) & 0xC0) == 0x80) {
            --i;
            ++back;
        }
        if (i > 0 && uchar(bytes[i - 1]) >= 0xC0)
            bytes.truncate(i - 1);
    }
    return ZlText::CutChars(Cp1252::decodeOutside(bytes), kFileTextChars);
}

QString GetTempFolder() { return AddBackslash(QDir::tempPath()); }

QString AddBackslash(const QString& path)
{
    if (path.isEmpty() || path.endsWith(QLatin1Char('/')))
        return path;
    return path + QLatin1Char('/');
}

QString RemoveBackslash(const QString& path)
{
    return path.endsWith(QLatin1Char('/')) ? path.chopped(1) : path;
}

bool makedir(const QString& folder, mode_t mode)
{
    ctx().ErrorCount = 0;
    ctx().ErrorStage = 0;
    if (folder.isEmpty())
        return false;
    const QString path = RemoveBackslash(folder);
    try {
        MakeDirTree(path, mode);
    } catch (const ZlError& e) {
        // Every errno maps to a file error (52 to 76): the answer is no. No
        // other error arises here, so no handler arm ("Procedure: makedir")
        // could ever be reached.
        if (e.number >= 52 && e.number <= 76)
            return false;
        throw;
    }
    processPending();
    struct stat st {};
    return statPath(path.isEmpty() ? QStringLiteral("/") : path, st);
}

void MakeDirTree(const QString& folder, mode_t mode)
{
    if (folder.trimmed().isEmpty())
        return;
    QString level;
    // Its callers make drop, web and export folders as much as the home's:
    // what is there already passes when nobody but its owner may write it
    // (the home's own are held to the home's rule where they are used).
    if (const int e = FolderMaker::MakePath(folder, mode, &level, FolderMaker::kMode, OwnFolder::Rule::Trusted)) {
        // A file of that name itself is left as it stands, as ever: the
        // folder's user fails on it with its own error.
        if (e == ENOTDIR && QDir::cleanPath(level) == QDir::cleanPath(QFileInfo(folder.trimmed()).absoluteFilePath()))
            return;
        throw ZlError::fromErrno(e, level, true);
    }
}

bool RemoveDir(const QString& folder)
{
    const QString path = folder.size() > 1 ? RemoveBackslash(folder) : folder;
    const bool ok = !path.isEmpty() && ::rmdir(native(path).constData()) == 0;
    processPending();
    return ok;
}

bool MoveFile(const QString& source, const QString& target)
{
    if (!isfile(source))
        return false;
    // The original deleted the target first, losing it when the move then
    // failed; rename replaces it in the same step that moves the source.
    processPending();
    const bool ok = moveOnce(source, target) == 0;
    processPending();
    return ok;
}

QString LongPathName(const QString& path) { return path; }

QDateTime FileDateCreated(const QString& path, bool isFile)
{
    const QFileInfo info(path);
    if (!info.exists() || (isFile && info.isDir()) || (!isFile && !info.isDir()))
        throw ZlError::fromErrno(ENOENT, path, !isFile);
    QDateTime t = info.birthTime();
    if (!t.isValid())
        t = info.metadataChangeTime();
    return t;
}

QString FindFileNoCase(const QString& path)
{
    if (path.isEmpty() || QFileInfo::exists(path))
        return path;
    const QString folder = folderOf(path);
    const QString name = nameOf(path);
    const QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                                     QDir::Name);
    for (const QString& n : names) {
        if (n.compare(name, Qt::CaseInsensitive) == 0)
            return path.left(path.size() - name.size()) + n;
    }
    return path;
}

void WriteFileBytes(const QString& path, const QByteArray& bytes, bool removeOnFailure, bool sync)
{
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        // A missing folder is "Path not found", as the handler's file class
        // expects.
        const int err = errno;
        throw ZlError::fromErrno(err, path, err == ENOENT || err == ENOTDIR);
    }
    if (!WriteAll(fd, bytes)) {
        const int err = errno;
        ::close(fd);
        if (removeOnFailure)
            ::unlink(name.constData());
        throw ZlError::fromErrno(err, path);
    }
    if (sync && ::fsync(fd) != 0) {
        const int err = errno;
        ::close(fd);
        if (removeOnFailure)
            ::unlink(name.constData());
        throw ZlError::fromErrno(err, path);
    }
    if (::close(fd) != 0) {
        const int err = errno;
        if (removeOnFailure)
            ::unlink(name.constData());
        throw ZlError::fromErrno(err, path);
    }
}

void WriteFileThenRename(const QString& tmpPath, const QString& finalPath, const QByteArray& bytes, bool sync)
{
    WriteFileBytes(tmpPath, bytes, true, sync);
    const QByteArray tmpName = QFile::encodeName(tmpPath);
    if (::rename(tmpName.constData(), QFile::encodeName(finalPath).constData()) != 0) {
        const int err = errno;
        ::unlink(tmpName.constData());
        throw ZlError::fromErrno(err, finalPath);
    }
}

void ReplaceFileBytes(const QString& target, const QByteArray& bytes)
{
    // A fixed name beside target could be a link planted by whoever else may
    // write the folder, and an open of it would write through to the file it
    // points at: the private name is created here or not at all.
    const QString temp = privateName(folderOf(target), nameOf(target), "part");
    const QByteArray tempName = native(temp);
    const int fd = ::open(tempName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
        const int err = errno;
        throw ZlError::fromErrno(err, target, err == ENOENT || err == ENOTDIR);
    }
    int err = WriteAll(fd, bytes) ? 0 : errno;
    if (::close(fd) != 0 && err == 0)
        err = errno;
    if (err == 0 && ::rename(tempName.constData(), native(target).constData()) != 0)
        err = errno;
    if (err != 0) {
        ::unlink(tempName.constData());
        throw ZlError::fromErrno(err, target);
    }
}

QByteArray ReadFileBytes(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw ZlError::fromErrno(errno, path);
    QByteArray bytes;
    if (!ReadUpTo(fd, bytes, std::numeric_limits<qint64>::max())) {
        const int err = errno;
        ::close(fd);
        throw ZlError::fromErrno(err, path);
    }
    ::close(fd);
    return bytes;
}

bool ReadFileBytes(const QString& path, QByteArray& bytes, bool waitUnlocked)
{
    bytes.clear();
    QFile f;
    if (!OpenRegularWhenFree(f, path, waitUnlocked))
        return false;
    bytes = f.readAll();
    if (f.error() != QFileDevice::NoError) {
        bytes.clear();
        return false;
    }
    return true;
}

}  // namespace mdlZLCommon
