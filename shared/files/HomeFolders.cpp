#include "shared/files/HomeFolders.h"

#include "shared/files/OwnFolder.h"
#include "shared/process/ProcessContext.h"
#include "shared/process/mdlZLCommonProcess.h"

#include <QFile>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace HomeFolders {

namespace {

QString withSlash(const QString& path) { return path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/'); }

QString home() { return withSlash(mdlZLCommon::HomeFolder()); }

QString setOr(const QString& setting, const QString& fallback) { return setting.isEmpty() ? fallback : withSlash(setting); }

QString databaseFolder() { return setOr(ctx().DB_Dir, home() + QStringLiteral("Database/")); }

QString accountName(uid_t uid)
{
    if (const passwd* pw = ::getpwuid(uid))
        return QString::fromLocal8Bit(pw->pw_name);
    return QString::number(uid);
}

bool trustedOwner(uid_t uid) { return uid == 0 || uid == ::geteuid(); }

// What the operator does about the entry that failed, so that it mends the
// refusal: a link another account put there goes; a link of root's or ours
// through a sticky folder of root's (/tmp, which stays as it is) gives way
// to what it points to; a folder of another account comes back to the
// service's, a folder open to others is closed.
QString fixFor(const QString& entry, const struct stat& st, const QString& link)
{
    const QString service = accountName(::geteuid());
    if (S_ISLNK(st.st_mode))
        return QStringLiteral("remove the link %1; a link the operator makes is root's or %2's").arg(entry, service);
    const bool open = (st.st_mode & (S_IWGRP | S_IWOTH)) != 0;
    if (open && (st.st_mode & S_ISVTX) && trustedOwner(st.st_uid)) {
        // Sticky and root's: sound for the folders in it, never for a link.
        if (!link.isEmpty())
            return QStringLiteral("no link is followed through %1: put the folder the link %2 points to in its "
                                  "place, or name that folder's own path")
                .arg(entry, link);
        return QStringLiteral("make the path lead through folders of root's or %1's only").arg(service);
    }
    QStringList steps;
    if (!trustedOwner(st.st_uid))
        steps << QStringLiteral("chown %1 %2").arg(service, entry);
    if (open)
        steps << QStringLiteral("chmod g-w,o-w %1").arg(entry);
    if (steps.isEmpty())
        steps << QStringLiteral("make %1 a folder of the service's account (%2) that only it may write").arg(entry, service);
    return steps.join(QStringLiteral(" and "));
}

}  // namespace

QString PathOf(Folder folder)
{
    switch (folder) {
    case Home:
        return home();
    case Registry:
        return home() + QStringLiteral("registry/");
    case Database:
        return databaseFolder();
    case MailIn:
        return databaseFolder() + QStringLiteral("MailIn/");
    case MailOut:
        return databaseFolder() + QStringLiteral("MailOut/");
    case MailBoxes:
        return databaseFolder() + QStringLiteral("MailBoxes/");
    case Filters:
        return databaseFolder() + QStringLiteral("Filters/");
    case Logs:
        return setOr(ctx().Log_Dir, home() + QStringLiteral("Logs/"));
    case Run:
        return home() + QStringLiteral("run/");
    case Tmp:
        return home() + QStringLiteral("tmp/");
    case Backup:
        return setOr(ctx().Backup_Dir, databaseFolder() + QStringLiteral("Backup/"));
    case Ssh:
        return home() + QStringLiteral("ssh/");
    }
    return QString();
}

QString Refusal(const QString& path)
{
    // The walk FolderMaker::OpenExisting makes, asked for the link too.
    const OwnFolder opened(path, OwnFolder::Rule::Owned);
    if (!opened.Refused())
        return QString();
    QString entry = opened.Offender().isEmpty() ? opened.Path() : opened.Offender();
    QByteArray name = QFile::encodeName(entry);
    while (name.size() > 1 && name.endsWith('/'))
        name.chop(1);
    struct stat st {};
    if (::lstat(name.constData(), &st) != 0)
        return opened.RefusalLine();
    // The family's refusal line, then the entry that failed (named when it
    // is one on the way), its owner and mode (a link has none of its own),
    // and what mends it.
    const QString look = S_ISLNK(st.st_mode) ? QStringLiteral("a link")
                                             : QStringLiteral("mode 0") + QString::number(st.st_mode & 07777, 8);
    const QString named = withSlash(entry) == opened.Path() ? QString() : entry + QStringLiteral(": ");
    return QStringLiteral("%1 (%2owner %3, %4; fix: %5)")
        .arg(opened.RefusalLine(), named, accountName(st.st_uid), look, fixFor(entry, st, opened.RefusedLink()));
}

QStringList Refusals(unsigned uses)
{
    QStringList lines;
    for (const Folder f : {Home, Registry, Database, MailIn, MailOut, MailBoxes, Filters, Logs, Run, Tmp, Backup, Ssh}) {
        if ((uses & f) == 0)
            continue;
        const QString line = Refusal(PathOf(f));
        if (!line.isEmpty() && !lines.contains(line))
            lines << line;
    }
    return lines;
}

}  // namespace HomeFolders
