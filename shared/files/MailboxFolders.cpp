#include "shared/files/MailboxFolders.h"

#include "shared/files/OwnFolder.h"
#include "shared/files/WebFolders.h"
#include "shared/files/FolderMaker.h"
#include "shared/files/mdlZLCommonFiles.h"
#include "shared/process/ProcessContext.h"
#include "shared/text/Cp1252.h"
#include "shared/text/mdlZLCommonText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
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

QString KeptNameRefusal(const QString& name, const QString& stored)
{
    if (!stored.isEmpty() && SameName(name, stored))
        return fileNameRefusal(name);
    return NameRefusal(name);
}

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
        OwnFolder::FindNoCase(mdlZLCommon::AddBackslash(dbDir) + QStringLiteral("MailBoxes")));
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
    // Listed through MailBoxes as the home's rule opens it: one refused is
    // listed never (its mailboxes are refused where they are opened).
    const OwnFolder root(boxes);
    for (const QString& n : OwnFolder::EntryNamesAt(root.Fd()))
        if (SameName(n, mailbox))
            return boxes + n + QLatin1Char('/');
    return lower + QLatin1Char('/');
}

QString Folder(const QString& mailbox) { return FolderIn(BoxesDir(), mailbox); }

namespace {

// Refused by the rule: a link it does not follow, a folder of another
// account's or open to others. A file standing at the name is an obstacle
// like any other, for the caller's error handler (removed, the step works).
bool ruleRefused(const OwnFolder& folder)
{
    return folder.Refused() && folder.Why() != QLatin1String("is no folder");
}

// A folder that did not open: a refusal is its line; any other failure
// (missing included) its errno; a file where the folder must be EEXIST
// where the folder was to be made, else ENOTDIR.
bool notOpened(const OwnFolder& folder, FailureOut failure, bool making = false)
{
    if (ruleRefused(folder))
        return failure.Fail(Failure{folder.RefusalLine(), folder.RefusedOnTheWay() ? ELOOP : EACCES, true});
    if (folder.Refused())
        return failure.Fail(folder.Path(), making ? EEXIST : ENOTDIR, QStringLiteral("not a folder"));
    return failure.Fail(folder.Path(), folder.Missing() ? ENOENT : EIO, folder.Why());
}

// The folder of name, made (0750) where nothing stands, else opened by the
// rule; false with failure when it is not open afterwards.
bool openOrMake(const QString& name, OwnFolder& folder, FailureOut failure)
{
    const QString path = Folder(name);
    if (path.isEmpty())
        return failure.Fail(name, EINVAL, QStringLiteral("no plain mailbox name"));
    folder = OwnFolder(path, OwnFolder::Rule::Owned, FolderMaker::kMode);
    return folder.IsOpen() || notOpened(folder, failure, true);
}

// What a look at name of an open folder found: a file the family takes as
// its own read whole (Read), nothing there (None), a file the rule passes
// over (PassedOver: a link, another account's file, one of two names or
// one its group or others may write, its line in line), or a file that
// could not be read (Failed, errno set).
enum class FileRead { Read, None, PassedOver, Failed };

FileRead readAt(const OwnFolder& folder, const char* name, QByteArray& bytes, QString& line)
{
    errno = 0;
    if (OwnFolder::ReadOwnFileAt(folder.Fd(), QLatin1String(name), bytes, &line, qint64(1) << 24, nullptr, folder.Path()))
        return FileRead::Read;
    if (!line.isEmpty())
        return FileRead::PassedOver;
    if (errno == ENOENT)
        return FileRead::None;
    if (errno == 0)
        errno = EIO;
    return FileRead::Failed;
}

bool readAliasesIn(const OwnFolder& box, QStringList& names, FailureOut failure)
{
    names.clear();
    QByteArray bytes;
    QString line;
    switch (readAt(box, "aliases", bytes, line)) {
    case FileRead::None:
        return true;
    case FileRead::PassedOver:
        // No retry mends it: the operator removes what another account put there.
        return failure.Fail(Failure{line, EPERM, true});
    case FileRead::Failed:
        return failure.Fail(box.Path() + QStringLiteral("aliases"), errno ? errno : EIO);
    case FileRead::Read:
        break;
    }
    for (const QString& name : DecodeNameLines(bytes))
        if (IsSafeName(name))
            names << name;
    return true;
}

// Removes name of the folder when it is a regular file (a link or anything
// else stays); one gone is no failure.
bool removeFileAt(const OwnFolder& folder, const char* name, FailureOut failure)
{
    struct stat st {};
    if (!folder.LookAt(QLatin1String(name), st) || !S_ISREG(st.st_mode))
        return true;
    if (::unlinkat(folder.Fd(), name, 0) != 0 && errno != ENOENT)
        return failure.Fail(folder.Path() + QLatin1String(name), errno);
    return true;
}

bool emptyFolder(const OwnFolder& folder)
{
    const int dup = ::openat(folder.Fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* dir = dup >= 0 ? ::fdopendir(dup) : nullptr;
    if (!dir) {
        if (dup >= 0)
            ::close(dup);
        return false;
    }
    bool empty = true;
    while (const dirent* e = ::readdir(dir))
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) {
            empty = false;
            break;
        }
    ::closedir(dir);
    return empty;
}

// The entry of MailBoxes a folder path names: MailBoxes opened by the rule,
// and the folder's own name in it.
struct Entry {
    OwnFolder boxes;
    QByteArray name;
};

Entry entryOf(const QString& folderPath)
{
    const QString path = mdlZLCommon::RemoveBackslash(folderPath);
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return {OwnFolder(path.left(slash + 1)), QFile::encodeName(path.mid(slash + 1))};
}

// Removes the folder an emptied box is: a folder of its own when nothing is
// left in it, the operator's link to one once the target is empty (the
// target is the operator's and stays). keepWhenFull: a folder still holding
// more is no failure (an alias folder holding someone's mail).
bool removeEntry(const OwnFolder& box, bool keepWhenFull, FailureOut failure)
{
    const Entry e = entryOf(box.Path());
    if (!e.boxes.IsOpen())
        return notOpened(e.boxes, failure);
    struct stat st {};
    if (::fstatat(e.boxes.Fd(), e.name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT || failure.Fail(box.Path(), errno);
    int rc = 0;
    if (S_ISLNK(st.st_mode)) {
        if (!emptyFolder(box)) {
            errno = ENOTEMPTY;
            rc = -1;
        } else {
            rc = ::unlinkat(e.boxes.Fd(), e.name.constData(), 0);
        }
    } else {
        rc = ::unlinkat(e.boxes.Fd(), e.name.constData(), AT_REMOVEDIR);
    }
    if (rc == 0 || errno == ENOENT || (keepWhenFull && (errno == ENOTEMPTY || errno == EEXIST)))
        return true;
    return failure.Fail(box.Path(), errno);
}

// The alias's "alias" file and then its folder, kept when it holds more.
bool removeAliasFolder(const QString& alias, FailureOut failure)
{
    // Nothing there, or no folder: no alias folder to remove.
    const OwnFolder box = Open(alias);
    if (!box.IsOpen())
        return !ruleRefused(box) || notOpened(box, failure);
    return removeFileAt(box, "alias", failure) && removeEntry(box, true, failure);
}

bool writeAliasFile(const QString& alias, const QString& mailbox, FailureOut failure)
{
    OwnFolder box;
    if (!openOrMake(alias, box, failure))
        return false;
    if (!box.WriteBytes(QStringLiteral("alias"), EncodeNameLines({mailbox})))
        return failure.Fail(box.Path() + QStringLiteral("alias"), errno);
    return true;
}

// The alias file of each alias the (moved) mailbox to lists names to.
bool pointAliasesAt(const QStringList& aliases, const QString& from, const QString& to, FailureOut failure)
{
    for (const QString& alias : aliases) {
        if (SameName(alias, to) || SameName(alias, from))
            continue;
        if (!writeAliasFile(alias, to, failure))
            return false;
    }
    return true;
}

}  // namespace

OwnFolder Open(const QString& mailbox)
{
    const QString folder = Folder(mailbox);
    return folder.isEmpty() ? OwnFolder() : OwnFolder(folder, OwnFolder::Rule::Owned);
}

bool Exists(const QString& mailbox) { return Open(mailbox).IsOpen(); }

QString Refusal(const QString& mailbox)
{
    const OwnFolder box = Open(mailbox);
    return ruleRefused(box) ? box.RefusalLine() : QString();
}

QStringList Aliases(const QString& mailbox)
{
    QStringList names;
    ReadAliases(mailbox, names);
    return names;
}

bool ReadAliases(const QString& mailbox, QStringList& names, FailureOut failure)
{
    names.clear();
    const OwnFolder box = Open(mailbox);
    if (!box.IsOpen())
        return !ruleRefused(box) || notOpened(box, failure);
    return readAliasesIn(box, names, failure);
}

bool ClearFolder(const QString& folder, FailureOut failure)
{
    if (folder.isEmpty() || !present(folder))
        return true;
    if (!realFolder(folder))
        return failure.Fail(folder, ENOTDIR, QStringLiteral("not a folder"));
    // A recipient's web page folder: the web server's, by its folders' rule.
    const QStringList names =
        WebFolders::EntryNames(folder, {}, QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks | QDir::NoDotAndDotDot);
    for (const QString& entry : names) {
        const QString path = mdlZLCommon::AddBackslash(folder) + entry;
        const QByteArray name = QFile::encodeName(path);
        struct stat st;
        if (::lstat(name.constData(), &st) != 0 || !S_ISREG(st.st_mode))
            continue;
        if (!WebFolders::Remove(name)) {
            const int err = errno;
            return failure.Fail(path, err);
        }
    }
    if (!WebFolders::RemoveFolder(folder))
        return failure.Fail(folder, errno);
    return true;
}


QString NotMailboxContents(const OwnFolder& box)
{
    // The listing that cannot be read holds nothing: "." is always there.
    struct stat self {};
    if (box.Fd() < 0 || ::fstat(box.Fd(), &self) != 0)
        return QStringLiteral("it cannot be read");
    const QStringList names = OwnFolder::EntryNamesAt(box.Fd());
    bool marked = false;
    for (const QString& name : names) {
        struct stat st {};
        const bool own = name == QLatin1String("password") || name == QLatin1String("aliases") ||
                         name == QLatin1String("alias");
        const bool kept = own || name == QLatin1String("lock") || name.endsWith(QLatin1String(".msg")) ||
                          name.endsWith(QLatin1String(".tmp")) || mdlZLCommon::IsAbandonedCopy(name);
        if (!kept || !box.LookAt(name, st) || !S_ISREG(st.st_mode))
            return QStringLiteral("it holds ") + name;
        marked = marked || own;
    }
    return marked ? QString() : names.isEmpty() ? QStringLiteral("it is empty") : QStringLiteral("it holds no mailbox's own file");
}

bool AliasOwnerIn(const OwnFolder& box, QString& owner, FailureOut failure)
{
    owner.clear();
    QByteArray bytes;
    QString line;
    switch (readAt(box, "alias", bytes, line)) {
    case FileRead::None:
        return true;
    case FileRead::PassedOver:
        return failure.Fail(Failure{line, EPERM, true});
    case FileRead::Failed:
        return failure.Fail(box.Path() + QStringLiteral("alias"), errno ? errno : EIO);
    case FileRead::Read:
        break;
    }
    const QStringList lines = DecodeNameLines(bytes);
    owner = lines.isEmpty() ? QString() : lines.first();
    return true;
}

bool ClearOpened(const OwnFolder& box, FailureOut failure)
{
    for (const QString& name : box.FileNames())
        if (!box.Remove(name))
            return failure.Fail(box.Path() + name, errno);
    return removeEntry(box, false, failure);
}

bool RemoveMailbox(const QString& mailbox, FailureOut failure)
{
    if (Folder(mailbox).isEmpty())
        return failure.Fail(mailbox, EINVAL, QStringLiteral("no plain mailbox name"));
    const OwnFolder box = Open(mailbox);
    if (!box.IsOpen())
        return box.Missing() || notOpened(box, failure);
    // The list first: a list that cannot be read would leave its alias
    // folders behind for good once the folder holding it is gone.
    QStringList aliases;
    if (!readAliasesIn(box, aliases, failure))
        return false;
    for (const QString& alias : aliases) {
        if (SameName(alias, mailbox))
            continue;
        if (!removeAliasFolder(alias, failure))
            return false;
    }
    return ClearOpened(box, failure);
}

bool MoveMailbox(const QString& from, const QString& to, FailureOut failure)
{
    const QString source = Folder(from);
    const QString target = Folder(to);
    if (source.isEmpty() || target.isEmpty())
        return failure.Fail(source.isEmpty() ? from : to, EINVAL, QStringLiteral("no plain mailbox name"));
    const OwnFolder box = Open(from);
    if (!box.IsOpen())
        return notOpened(box, failure);
    // Two names in other letter case are one mailbox and one folder.
    if (source == target)
        return true;
    QStringList aliases;
    if (!readAliasesIn(box, aliases, failure))
        return false;
    // The entry is renamed inside MailBoxes as opened: the operator's link
    // moves as a name, and whatever it points at stays where it is.
    const Entry e = entryOf(source);
    if (!e.boxes.IsOpen())
        return notOpened(e.boxes, failure);
    const QString name = mdlZLCommon::RemoveBackslash(target).section(QLatin1Char('/'), -1);
    if (OwnFolder::RenameNoReplace(e.boxes.Fd(), QFile::decodeName(e.name), e.boxes.Fd(), name) != 0)
        return failure.Fail(target, errno);
    return pointAliasesAt(aliases, from, to, failure);
}

// rename(2) that never replaces what is at target; file systems without the
// flag get the test and the plain rename.
bool RenameNoReplace(const QString& source, const QString& target, FailureOut failure)
{
    if (!WebFolders::RenameNoReplace(source, target))
        return failure.Fail(target, errno);
    return true;
}

bool MakeBoxes(FailureOut failure)
{
    // A path test would take the operator's link at MailBoxes for no folder
    // and try to make one where it stands.
    const OwnFolder boxes(BoxesDir(), OwnFolder::Rule::Owned, FolderMaker::kMode);
    return boxes.IsOpen() || notOpened(boxes, failure, true);
}

bool WritePassword(const QString& mailbox, const QString& scrambled, FailureOut failure)
{
    OwnFolder box;
    if (!openOrMake(mailbox, box, failure))
        return false;
    // The mail server reads the line byte for byte as Latin-1.
    if (!box.WriteBytes(QStringLiteral("password"), scrambled.toLatin1() + "\r\n"))
        return failure.Fail(box.Path() + QStringLiteral("password"), errno);
    return removeFileAt(box, "lock", failure);
}

bool WritePasswordIfMissing(const QString& mailbox, const QString& scrambled, FailureOut failure)
{
    OwnFolder box;
    if (!openOrMake(mailbox, box, failure))
        return false;
    struct stat st {};
    if (box.LookAt(QStringLiteral("password"), st))
        return true;
    const QString temp = QStringLiteral(".password.new");
    if (!box.WriteBytes(temp, scrambled.toLatin1() + "\r\n"))
        return failure.Fail(box.Path() + temp, errno);
    // A rename that never replaces leaves a file someone made meanwhile as
    // it is, and the password is never a file of two names, which the mail
    // server would pass over (as a link of link(2) would be until its
    // temporary name went).
    const int rc = OwnFolder::RenameNoReplace(box.Fd(), temp, box.Fd(), QStringLiteral("password"));
    const int err = errno;
    if (rc != 0)
        ::unlinkat(box.Fd(), QFile::encodeName(temp).constData(), 0);
    if (rc != 0 && err != EEXIST)
        return failure.Fail(box.Path() + QStringLiteral("password"), err);
    return true;
}

QString AliasOwner(const QString& name)
{
    const OwnFolder box = Open(name);
    QString owner;
    if (box.IsOpen())
        AliasOwnerIn(box, owner);
    return owner;
}

bool WriteAliases(const QString& mailbox, const QStringList& aliases, FailureOut failure)
{
    if (Folder(mailbox).isEmpty())
        return failure.Fail(mailbox, EINVAL, QStringLiteral("no plain mailbox name"));
    if (aliases.isEmpty()) {
        const OwnFolder box = Open(mailbox);
        if (!box.IsOpen())
            return box.Missing() || notOpened(box, failure);
        return removeFileAt(box, "aliases", failure);
    }
    for (const QString& alias : aliases)
        if (!Unstorable(alias).isEmpty())
            return failure.Fail(alias, EILSEQ, QStringLiteral("not a name the alias files can hold"));
    OwnFolder box;
    if (!openOrMake(mailbox, box, failure))
        return false;
    if (!box.WriteBytes(QStringLiteral("aliases"), EncodeNameLines(aliases)))
        return failure.Fail(box.Path() + QStringLiteral("aliases"), errno);
    return true;
}

bool WriteAlias(const QString& alias, const QString& mailbox, FailureOut failure)
{
    if (Folder(alias).isEmpty() || !IsSafeName(mailbox))
        return failure.Fail(alias, EINVAL, QStringLiteral("no plain mailbox name"));
    // A line that reads back as another name would send the alias's mail
    // into that mailbox.
    for (const QString& name : {alias, mailbox})
        if (!Unstorable(name).isEmpty())
            return failure.Fail(name, EILSEQ, QStringLiteral("not a name the alias files can hold"));
    return writeAliasFile(alias, mailbox, failure);
}

bool RemoveAlias(const QString& alias, FailureOut failure)
{
    if (Folder(alias).isEmpty())
        return true;
    return removeAliasFolder(alias, failure);
}

bool RenameMailbox(const QString& from, const QString& to, FailureOut failure)
{
    const QString source = Folder(from);
    const QString target = Folder(to);
    if (source.isEmpty() || target.isEmpty())
        return failure.Fail(source.isEmpty() ? from : to, EINVAL, QStringLiteral("no plain mailbox name"));
    const OwnFolder box = Open(from);
    if (!box.IsOpen())
        return box.Missing() || notOpened(box, failure);
    if (source == target)
        return true;
    const OwnFolder into = Open(to);
    if (into.Missing())
        return MoveMailbox(from, to, failure);
    if (!into.IsOpen())
        return notOpened(into, failure);
    // An "aliases" file the rule passes over stops the rename before any
    // step: moved without it, its aliases would name a folder no longer
    // there; moved with it, what another account wrote would be believed.
    QStringList aliases;
    Failure read;
    if (!readAliasesIn(box, aliases, &read) && read.refused)
        return failure.Fail(read);
    // The old login and lock belong to the old name; the aliases go along.
    for (const char* own : {"password", "lock"})
        removeFileAt(box, own, {});
    bool allMoved = true;
    for (const QString& name : box.FileNames()) {
        if (name == QLatin1String("aliases"))
            removeFileAt(into, "aliases", {});
        // Never over a file of the same name; across disks (a folder the
        // operator moved) a synced copy, then the source goes.
        if (!into.MoveFrom(box, name, name, true)) {
            allMoved = false;
            failure.Fail(target + name, errno);
        }
    }
    if (!pointAliasesAt(aliases, from, to, failure))
        return false;
    return allMoved && removeEntry(box, false, failure);
}

}  // namespace MailboxFolders
