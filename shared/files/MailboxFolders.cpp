#include "shared/files/MailboxFolders.h"

#include "shared/files/FolderMaker.h"
#include "shared/files/WriteAll.h"
#include "shared/files/mdlZLCommonFiles.h"
#include "shared/process/ProcessContext.h"
#include "shared/text/Cp1252.h"
#include "shared/text/mdlZLCommonText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace MailboxFolders {

namespace {


bool isLink(const QString& path) { return mdlZLCommon::IsSymLink(mdlZLCommon::RemoveBackslash(path)); }

// There as a folder of its own: a link to a folder is none.
bool realFolder(const QString& folder)
{
    return !folder.isEmpty() && !isLink(folder) && QFileInfo(folder).isDir();
}

bool present(const QString& path)
{
    const QString p = mdlZLCommon::RemoveBackslash(path);
    return isLink(p) || QFileInfo::exists(p);
}

// The whole of a regular file (never through a link); false with errno set
// when it is there and cannot be read.
bool readRegularBytes(const QString& path, QByteArray& bytes)
{
    bytes.clear();
    QFile f;
    if (!mdlZLCommon::OpenRegularFile(f, path))
        return false;
    bytes = f.readAll();
    return f.error() == QFile::NoError;
}

}  // namespace

bool FailureOut::Fail(const QString& path, int error, const QString& why) const
{
    return Fail(Failure{path + QStringLiteral(": ") + (why.isEmpty() ? qt_error_string(error) : why), error});
}

bool FailureOut::Fail(const Failure& failure) const
{
    if (text_)
        *text_ = failure.text;
    if (failure_)
        *failure_ = failure;
    return false;
}

bool IsSafeName(const QString& name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name.contains(QLatin1Char('\\')) || name.contains(QLatin1Char('/')) ||
        name.contains(QLatin1Char(':')) || name.contains(QStringLiteral("..")))
        return false;
    for (const QChar c : name)
        if (c.unicode() < 32 || c.unicode() == 127)
            return false;
    return true;
}

namespace {

// What a name the mail server's own file names carry may hold.
QString fileNameRefusal(const QString& name)
{
    if (!IsSafeName(name))
        return QStringLiteral("The mailbox name must be a single folder name");
    if (name.contains(QLatin1Char('$')))
        return QStringLiteral("The mailbox name cannot hold \"$\", which ends a mailbox name in the mail server's "
                              "files");
    if (mdlZLCommon::TrimWhitespace(name) != name)
        return QStringLiteral("The mailbox name cannot begin or end with a blank");
    return QString();
}

}  // namespace

QString NameRefusal(const QString& name)
{
    if (const QString why = fileNameRefusal(name); !why.isEmpty())
        return why;
    // An address's local part ends at its "@", and a mail client reads "(",
    // ")", "<" and ">" as a comment or the address's own brackets: mail
    // never reaches a mailbox whose name holds one.
    for (const char c : {'@', '(', ')', '<', '>'})
        if (name.contains(QLatin1Char(c)))
            return QStringLiteral("The mailbox name cannot hold \"") + QLatin1Char(c) +
                   QStringLiteral("\", which no mail address can carry to it");
    // The mail server drops every mail addressed to this name unread.
    if (SameName(name, QStringLiteral("mailserver")))
        return QStringLiteral("The mailbox name \"mailserver\" is reserved for the mail server");
    return QString();
}

bool IsMailboxName(const QString& name) { return NameRefusal(name).isEmpty(); }

QString FileNameRefusal(const QString& name) { return fileNameRefusal(name); }

bool IsFileName(const QString& name) { return fileNameRefusal(name).isEmpty(); }

QString NameKey(const QString& name) { return name.toLower().toCaseFolded(); }

bool SameName(const QString& a, const QString& b) { return NameKey(a) == NameKey(b); }

QByteArray EncodeNameLines(const QStringList& names)
{
    QByteArray bytes;
    for (const QString& name : names)
        bytes += Cp1252::fromUnicode(name) + "\r\n";
    return bytes;
}

QString Unstorable(const QString& name) { return Cp1252::missing(name); }

QStringList DecodeNameLines(const QByteArray& bytes)
{
    QStringList names;
    for (const QString& line : Cp1252::toUnicode(bytes).split(QLatin1Char('\n'))) {
        const QString name = line.trimmed();
        if (!name.isEmpty())
            names << name;
    }
    return names;
}

QString BoxesDirIn(const QString& dbDir)
{
    return mdlZLCommon::AddBackslash(
        mdlZLCommon::FindFileNoCase(mdlZLCommon::AddBackslash(dbDir) + QStringLiteral("MailBoxes")));
}

QString BoxesDir() { return BoxesDirIn(ctx().DB_Dir); }

QString FolderIn(const QString& boxesDir, const QString& mailbox)
{
    if (!IsSafeName(mailbox))
        return QString();
    // The lower-case spelling is looked at first: it is what the pages make,
    // so only a folder from elsewhere costs a listing of MailBoxes.
    const QString boxes = mdlZLCommon::AddBackslash(boxesDir);
    const QString lower = boxes + mailbox.toLower();
    if (present(lower))
        return lower + QLatin1Char('/');
    const QStringList names =
        QDir(boxes).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& n : names)
        if (SameName(n, mailbox))
            return boxes + n + QLatin1Char('/');
    return lower + QLatin1Char('/');
}

QString Folder(const QString& mailbox) { return FolderIn(BoxesDir(), mailbox); }

bool Exists(const QString& mailbox) { return realFolder(Folder(mailbox)); }

QStringList Aliases(const QString& mailbox)
{
    QStringList names;
    ReadAliases(mailbox, names);
    return names;
}

bool ReadAliases(const QString& mailbox, QStringList& names, FailureOut failure)
{
    names.clear();
    const QString folder = Folder(mailbox);
    if (!realFolder(folder))
        return true;
    const QString file = folder + QStringLiteral("aliases");
    struct stat st {};
    if (::lstat(QFile::encodeName(file).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return true;
    QByteArray bytes;
    errno = 0;
    if (!readRegularBytes(file, bytes)) {
        const int err = errno;
        return failure.Fail(file, err ? err : EIO);
    }
    for (const QString& name : DecodeNameLines(bytes))
        if (IsSafeName(name))
            names << name;
    return true;
}

bool ClearFolder(const QString& folder, FailureOut failure)
{
    if (folder.isEmpty() || !present(folder))
        return true;
    if (!realFolder(folder))
        return failure.Fail(folder, ENOTDIR, QStringLiteral("not a folder"));
    const QFileInfoList files =
        QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks | QDir::NoDotAndDotDot);
    for (const QFileInfo& file : files) {
        const QByteArray name = QFile::encodeName(file.filePath());
        struct stat st;
        if (::lstat(name.constData(), &st) != 0 || !S_ISREG(st.st_mode))
            continue;
        if (::unlink(name.constData()) != 0) {
            const int err = errno;
            return failure.Fail(file.filePath(), err);
        }
    }
    const QByteArray dir = QFile::encodeName(mdlZLCommon::RemoveBackslash(folder));
    if (::rmdir(dir.constData()) != 0)
        return failure.Fail(folder, errno);
    return true;
}

namespace {

// Removes file when it is a regular file (a link or anything else stays); a
// file that was there and cannot be removed is a failure, one gone is not.
bool removeRegularFile(const QString& file, FailureOut failure)
{
    const QByteArray name = QFile::encodeName(file);
    struct stat st {};
    if (::lstat(name.constData(), &st) == 0 && S_ISREG(st.st_mode) && ::unlink(name.constData()) != 0 &&
        errno != ENOENT)
        return failure.Fail(file, errno);
    return true;
}

// The alias's "alias" file and then its folder. A folder that holds more
// than its alias file is someone's mail: it stays, and that is no failure;
// a file or folder that cannot be removed is.
bool removeAliasFolder(const QString& aliasFolder, FailureOut failure)
{
    if (!removeRegularFile(aliasFolder + QStringLiteral("alias"), failure))
        return false;
    const QByteArray dir = QFile::encodeName(mdlZLCommon::RemoveBackslash(aliasFolder));
    if (::rmdir(dir.constData()) != 0 && errno != ENOTEMPTY && errno != EEXIST && errno != ENOENT)
        return failure.Fail(aliasFolder, errno);
    return true;
}

}  // namespace

bool RemoveMailbox(const QString& mailbox, FailureOut failure)
{
    const QString folder = Folder(mailbox);
    if (folder.isEmpty())
        return failure.Fail(mailbox, EINVAL, QStringLiteral("no plain mailbox name"));
    // The list first: a list that cannot be read would leave its alias
    // folders behind for good once the folder holding it is gone.
    QStringList aliases;
    if (!ReadAliases(mailbox, aliases, failure))
        return false;
    for (const QString& alias : aliases) {
        if (SameName(alias, mailbox))
            continue;
        const QString aliasFolder = Folder(alias);
        if (!realFolder(aliasFolder))
            continue;
        if (!removeAliasFolder(aliasFolder, failure))
            return false;
    }
    return ClearFolder(folder, failure);
}

bool MoveMailbox(const QString& from, const QString& to, FailureOut failure)
{
    const QString source = Folder(from);
    const QString target = Folder(to);
    if (source.isEmpty() || target.isEmpty())
        return failure.Fail(source.isEmpty() ? from : to, EINVAL, QStringLiteral("no plain mailbox name"));
    if (!realFolder(source))
        return failure.Fail(source, ENOENT);
    // Two names in other letter case are one mailbox and one folder.
    if (source == target)
        return true;
    if (!RenameNoReplace(source, target, failure))
        return false;
    const QByteArray line = EncodeNameLines({to});
    for (const QString& alias : Aliases(to)) {
        if (SameName(alias, to) || SameName(alias, from))
            continue;
        const QString aliasFolder = Folder(alias);
        if (!realFolder(aliasFolder) && !MakeFolder(aliasFolder, failure))
            return false;
        if (!WriteFile(aliasFolder + QStringLiteral("alias"), line, failure))
            return false;
    }
    return true;
}

// rename(2) that never replaces what is at target; file systems without the
// flag get the test and the plain rename.
bool RenameNoReplace(const QString& source, const QString& target, FailureOut failure)
{
    const QByteArray s = QFile::encodeName(mdlZLCommon::RemoveBackslash(source));
    const QByteArray t = QFile::encodeName(mdlZLCommon::RemoveBackslash(target));
    if (::renameat2(AT_FDCWD, s.constData(), AT_FDCWD, t.constData(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return failure.Fail(target, errno);
    if (present(target))
        return failure.Fail(target, EEXIST);
    if (::rename(s.constData(), t.constData()) != 0)
        return failure.Fail(target, errno);
    return true;
}

bool MakeFolder(const QString& folder, FailureOut failure)
{
    const QString path = mdlZLCommon::RemoveBackslash(folder);
    if (realFolder(path))
        return true;
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash > 0 && !MakeFolder(path.left(slash), failure))
        return false;
    if (const int err = FolderMaker::MakeOne(path); err != 0 && !(err == EEXIST && realFolder(path)))
        return failure.Fail(path, err);
    return true;
}

bool WriteFile(const QString& path, const QByteArray& bytes, FailureOut failure)
{
    const QString temp = path + QStringLiteral(".tmp");
    const QByteArray t = QFile::encodeName(temp);
    ::unlink(t.constData());  // a leftover of a crash, or a link someone planted
    const int fd = ::open(t.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0640);
    if (fd < 0)
        return failure.Fail(temp, errno);
    ::fchmod(fd, 0640);  // the umask may have taken more
    if (!WriteAll(fd, bytes)) {
        const int err = errno;
        ::close(fd);
        ::unlink(t.constData());
        return failure.Fail(temp, err);
    }
    if (::close(fd) != 0 || ::rename(t.constData(), QFile::encodeName(path).constData()) != 0) {
        const int err = errno;
        ::unlink(t.constData());
        return failure.Fail(path, err);
    }
    return true;
}

bool WritePassword(const QString& mailbox, const QString& scrambled, FailureOut failure)
{
    const QString folder = Folder(mailbox);
    if (folder.isEmpty())
        return failure.Fail(mailbox, EINVAL, QStringLiteral("no plain mailbox name"));
    if (!MakeFolder(folder, failure))
        return false;
    // The mail server reads the line byte for byte as Latin-1.
    if (!WriteFile(folder + QStringLiteral("password"), scrambled.toLatin1() + "\r\n", failure))
        return false;
    const QString lock = folder + QStringLiteral("lock");
    if (!isLink(lock) && QFileInfo(lock).isFile())
        QFile::remove(lock);
    return true;
}

bool WritePasswordIfMissing(const QString& mailbox, const QString& scrambled, FailureOut failure)
{
    const QString folder = Folder(mailbox);
    if (folder.isEmpty())
        return failure.Fail(mailbox, EINVAL, QStringLiteral("no plain mailbox name"));
    if (isLink(folder))
        return true;
    if (!MakeFolder(folder, failure))
        return false;
    const QString file = folder + QStringLiteral("password");
    const QString temp = folder + QStringLiteral(".password.new");
    struct stat st {};
    if (::lstat(QFile::encodeName(file).constData(), &st) == 0)
        return true;
    if (!WriteFile(temp, scrambled.toLatin1() + "\r\n", failure))
        return false;
    // link(2) refuses a name that is there, so a file someone made meanwhile
    // stays as it is.
    const int rc = ::link(QFile::encodeName(temp).constData(), QFile::encodeName(file).constData());
    const int err = errno;
    ::unlink(QFile::encodeName(temp).constData());
    if (rc != 0 && err != EEXIST)
        return failure.Fail(file, err);
    return true;
}

QString AliasOwner(const QString& name)
{
    const QString folder = Folder(name);
    QByteArray bytes;
    if (!realFolder(folder) || !readRegularBytes(folder + QStringLiteral("alias"), bytes))
        return QString();
    const QStringList lines = DecodeNameLines(bytes);
    return lines.isEmpty() ? QString() : lines.first();
}

bool WriteAliases(const QString& mailbox, const QStringList& aliases, FailureOut failure)
{
    const QString folder = Folder(mailbox);
    if (folder.isEmpty())
        return failure.Fail(mailbox, EINVAL, QStringLiteral("no plain mailbox name"));
    const QString file = folder + QStringLiteral("aliases");
    if (aliases.isEmpty())
        return removeRegularFile(file, failure);
    for (const QString& alias : aliases)
        if (!Unstorable(alias).isEmpty())
            return failure.Fail(alias, EILSEQ, QStringLiteral("not a name the alias files can hold"));
    if (!MakeFolder(folder, failure))
        return false;
    return WriteFile(file, EncodeNameLines(aliases), failure);
}

bool WriteAlias(const QString& alias, const QString& mailbox, FailureOut failure)
{
    const QString folder = Folder(alias);
    if (folder.isEmpty() || !IsSafeName(mailbox))
        return failure.Fail(alias, EINVAL, QStringLiteral("no plain mailbox name"));
    // A line that reads back as another name would send the alias's mail
    // into that mailbox.
    for (const QString& name : {alias, mailbox})
        if (!Unstorable(name).isEmpty())
            return failure.Fail(name, EILSEQ, QStringLiteral("not a name the alias files can hold"));
    return MakeFolder(folder, failure) &&
           WriteFile(folder + QStringLiteral("alias"), EncodeNameLines({mailbox}), failure);
}

void RemoveAlias(const QString& alias)
{
    const QString folder = Folder(alias);
    if (!realFolder(folder))
        return;
    const QString file = folder + QStringLiteral("alias");
    if (!isLink(file) && QFileInfo(file).isFile())
        QFile::remove(file);
    mdlZLCommon::RemoveDir(folder);
}

bool RenameMailbox(const QString& from, const QString& to, FailureOut failure)
{
    const QString source = Folder(from);
    const QString target = Folder(to);
    if (source.isEmpty() || target.isEmpty())
        return failure.Fail(source.isEmpty() ? from : to, EINVAL, QStringLiteral("no plain mailbox name"));
    if (!realFolder(source) || source == target)
        return true;
    if (!present(target))
        return MoveMailbox(from, to, failure);
    if (!realFolder(target))
        return failure.Fail(target, ENOTDIR, QStringLiteral("not a folder"));
    // The old login and lock belong to the old name; the aliases go along.
    for (const char* own : {"password", "lock"}) {
        const QString file = source + QLatin1String(own);
        if (!isLink(file) && QFileInfo(file).isFile())
            QFile::remove(file);
    }
    const QStringList aliases = Aliases(from);
    bool allMoved = true;
    const QFileInfoList files = QDir(source).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QFileInfo& file : files) {
        if (file.isSymLink())
            continue;
        const QString name = file.fileName();
        if (name == QLatin1String("aliases"))
            QFile::remove(target + name);
        Failure why;
        if (!RenameNoReplace(file.filePath(), target + name, &why)) {
            allMoved = false;
            failure.Fail(why);
        }
    }
    for (const QString& alias : aliases) {
        if (SameName(alias, to) || SameName(alias, from))
            continue;
        if (!WriteAlias(alias, to, failure))
            return false;
    }
    if (!allMoved)
        return false;
    const QByteArray dir = QFile::encodeName(mdlZLCommon::RemoveBackslash(source));
    if (::rmdir(dir.constData()) != 0)
        return failure.Fail(source, errno);
    return true;
}

}  // namespace MailboxFolders
