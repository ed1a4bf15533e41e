#include "servers/mail/Mailboxes.h"

#include "servers/common/TSShared.h"
#include "servers/mail/MailFiles.h"
#include "shared/files/FileMaker.h"
#include "shared/files/FolderMaker.h"
#include "shared/files/MailboxFolders.h"
#include "shared/files/OwnFolder.h"

#include <QDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Mailboxes {

namespace {

// The pages' folder rule: a login in any case finds the folder, whatever
// case the folder was made in.
QString folderOf(const QString& boxesDir, const QString& mailbox)
{
    return MailboxFolders::FolderIn(boxesDir, mailbox);
}

// The folder a login names. A login opens a mailbox that exists, so it
// takes the name by the rule its folder was stored by (a single file name),
// not the rule for a name typed anew: a mailbox an older release, an import
// or the sync stored as "kim@corp" or "ops(pager)" keeps its folder, its
// password and its mail.
QString loginFolder(const QString& boxesDir, const QString& mailbox)
{
    return MailboxFolders::IsFileName(mailbox) ? folderOf(boxesDir, mailbox) : QString();
}

// The password kept in a mailbox folder opened by the rule, read inside
// that folder, never through a link, and only from a file the family takes
// as its own: a password another account wrote there while the folder was
// open to it would let it log in as the mailbox. passedOver takes the line
// of a file passed over.
std::optional<QString> passwordIn(const FolderMaker::Opened& folder, QString* passedOver)
{
    QByteArray bytes;
    if (!MailFiles::ReadFileIn(folder.Fd(), "password", bytes, 1 << 20, nullptr, passedOver))
        return std::nullopt;
    QByteArray line = bytes.left(bytes.indexOf('\n'));
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    return TSShared::Unscramble(QString::fromLatin1(line));
}

}  // namespace

bool SameSecret(const QString& a, const QString& b)
{
    const QByteArray x = a.toUtf8();
    const QByteArray y = b.toUtf8();
    unsigned char diff = x.size() == y.size() ? 0 : 1;
    const qsizetype n = qMax(x.size(), y.size());
    for (qsizetype i = 0; i < n; ++i)
        diff |= static_cast<unsigned char>((i < x.size() ? x.at(i) : 0) ^ (i < y.size() ? y.at(i) : 0));
    return diff == 0;
}

std::optional<QString> MailboxPassword(const QString& boxesDir, const QString& mailbox, QString* passedOver)
{
    const QString folder = loginFolder(boxesDir, mailbox);
    if (folder.isEmpty())
        return std::nullopt;
    const FolderMaker::Opened dir = FolderMaker::OpenExisting(folder);
    if (!dir.IsOpen())
        return std::nullopt;
    return passwordIn(dir, passedOver);
}

bool MailboxPasswordMatches(const QString& boxesDir, const QString& mailbox, const QString& password, QString* passedOver)
{
    const auto stored = MailboxPassword(boxesDir, mailbox, passedOver);
    return stored && SameSecret(*stored, password);
}

QString CheckMailboxLogin(const QString& boxesDir, const QString& mailbox, const QString& password)
{
    const QString folder = loginFolder(boxesDir, mailbox);
    // A mailbox is a folder of its own: through a link at its name a login
    // would read and delete the mail of whatever folder the link names.
    const FolderMaker::Opened dir = folder.isEmpty() ? FolderMaker::Opened() : FolderMaker::OpenExisting(folder);
    // A folder that is there and may not be used says why (the log is the
    // operator's; the client hears one refusal for every cause).
    if (dir.Refused())
        return MailFiles::RefusalLineOf(dir);
    if (!dir.IsOpen())
        return QStringLiteral("Maibox Folder Not Found");
    struct stat st {};
    if (::fstatat(dir.Fd(), "password", &st, AT_SYMLINK_NOFOLLOW) != 0)
        return QStringLiteral("Invalid Mailbox");
    QString passedOver;
    const auto stored = passwordIn(dir, &passedOver);
    if (!passedOver.isEmpty())
        return passedOver;
    if (!stored || !SameSecret(*stored, password))
        return QStringLiteral("Invalid Password");
    const int fd = FileMaker::CreateAt(dir.Fd(), "lock", O_WRONLY);
    if (fd < 0)
        return QStringLiteral("Mailbox Locked");
    const char text[] = "Mailbox is locked\r\n";
    const ssize_t n = ::write(fd, text, sizeof text - 1);
    (void)n;
    ::close(fd);
    return QStringLiteral("OK");
}

void UnlockMailbox(const QString& boxesDir, const QString& mailbox)
{
    const QString folder = folderOf(boxesDir, mailbox);
    const FolderMaker::Opened dir = folder.isEmpty() ? FolderMaker::Opened() : FolderMaker::OpenExisting(folder);
    if (dir.IsOpen())
        ::unlinkat(dir.Fd(), "lock", 0);
}

void RemoveStaleLocks(const QString& boxesDir)
{
    const FolderMaker::Opened boxes = FolderMaker::OpenExisting(boxesDir);
    if (!boxes.IsOpen())
        return;
    for (const QString& box : OwnFolder::EntryNamesAt(boxes.Fd())) {
        if (box.startsWith(QLatin1Char('.')))
            continue;  // QDir's listing of the mailboxes left hidden names out
        // A link among the mailboxes is none of them: its target keeps its files.
        const FolderMaker::Opened opened = FolderMaker::OpenExisting(boxesDir + box);
        if (opened.IsOpen())
            ::unlinkat(opened.Fd(), "lock", 0);
    }
}

}  // namespace Mailboxes
