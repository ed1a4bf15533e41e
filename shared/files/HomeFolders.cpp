#include "shared/files/HomeFolders.h"

#include "shared/files/FolderMaker.h"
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

// What the operator does about the entry that failed: a link that is not
// theirs goes (or its folder becomes theirs), a folder of another account
// comes back to the service's, a folder open to others is closed.
QString fixFor(const QString& entry, const struct stat& st)
{
    const QString service = accountName(::geteuid());
    if (S_ISLNK(st.st_mode))
        return QStringLiteral("remove the link %1 or make the folder holding it the service's own (chown %2, chmod g-w,o-w)")
            .arg(entry, service);
    QStringList steps;
    if (st.st_uid != 0 && st.st_uid != ::geteuid())
        steps << QStringLiteral("chown %1 %2").arg(service, entry);
    if (st.st_mode & (S_IWGRP | S_IWOTH))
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
    }
    return QString();
}

namespace {

// A refusal line with what mends it: the entry that failed (named when it
// is one on the way), its owner and mode, and the fix.
QString detailed(const QString& line, const QString& entry, const QString& path)
{
    QByteArray name = QFile::encodeName(entry);
    while (name.size() > 1 && name.endsWith('/'))
        name.chop(1);
    struct stat st {};
    if (::lstat(name.constData(), &st) != 0)
        return line;
    const QString mode = QStringLiteral("0") + QString::number(st.st_mode & 07777, 8);
    const QString named = entry == path ? QString() : entry + QStringLiteral(": ");
    return QStringLiteral("%1 (%2owner %3, mode %4; fix: %5)").arg(line, named, accountName(st.st_uid), mode, fixFor(entry, st));
}

// The line of a folder refused for one on its way, about the folder itself
// as the rule would judge it were its way sound; empty when it would pass
// (or is no folder: the entry on the way is the whole fault then).
QString ownRefusal(const QString& path)
{
    QByteArray name = QFile::encodeName(path);
    while (name.size() > 1 && name.endsWith('/'))
        name.chop(1);
    struct stat st {};
    if (::lstat(name.constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return QString();
    const QString why = OwnFolder::WhyRefused(st);
    if (why.isEmpty())
        return QString();
    return detailed(QStringLiteral("Folder ") + why + QStringLiteral(" - not used: ") + path, path, path);
}

}  // namespace

QString Refusal(const QString& path)
{
    const FolderMaker::Opened opened = FolderMaker::OpenExisting(path);
    if (!opened.Refused())
        return QString();
    const QString entry = opened.Offender().isEmpty() ? opened.Path() : opened.Offender();
    return detailed(opened.RefusalLine(), entry, opened.Path());
}

QStringList Refusals(unsigned uses)
{
    // Each entry that fails is named once: a folder refused for the home
    // (or another on its way) adds no line of its own for that, but its
    // own fault, where it has one, is named too, so that one run lists all
    // there is to mend.
    QStringList lines;
    QStringList named;
    for (const Folder f : {Home, Registry, Database, MailIn, MailOut, MailBoxes, Filters, Logs, Run, Tmp, Backup}) {
        if ((uses & f) == 0)
            continue;
        const FolderMaker::Opened opened = FolderMaker::OpenExisting(PathOf(f));
        if (!opened.Refused())
            continue;
        const QString entry = opened.Offender().isEmpty() ? opened.Path() : opened.Offender();
        if (!named.contains(entry)) {
            named << entry;
            lines << Refusal(opened.Path());
        }
        if (entry == opened.Path() || named.contains(opened.Path()))
            continue;
        if (const QString own = ownRefusal(opened.Path()); !own.isEmpty()) {
            named << opened.Path();
            lines << own;
        }
    }
    return lines;
}

}  // namespace HomeFolders
