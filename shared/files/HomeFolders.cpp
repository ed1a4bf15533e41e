#include "shared/files/HomeFolders.h"

#include "shared/files/FolderMaker.h"
#include "shared/files/OwnFolder.h"
#include "shared/process/ProcessContext.h"
#include "shared/process/mdlZLCommonProcess.h"

#include <QFile>

#include <vector>

#include <grp.h>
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

QString groupName(gid_t gid)
{
    // getgrgid_r: another thread's lookup does not overwrite this one.
    group gr {};
    group* found = nullptr;
    std::vector<char> buffer(16384);
    if (::getgrgid_r(gid, &gr, buffer.data(), buffer.size(), &found) == 0 && found)
        return QString::fromLocal8Bit(found->gr_name);
    return QString::number(gid);
}

bool trustedOwner(uid_t uid) { return uid == 0 || uid == ::geteuid(); }

// The owners the rule trusts, each named once: a service that runs as root
// has no second owner to name.
QString trustedOwners(const QString& service)
{
    return ::geteuid() == 0 ? QStringLiteral("root's") : QStringLiteral("root's or %1's").arg(service);
}

bool lookAt(const QString& entry, struct stat& st);

// The service's account as a fix names it: the running account in a
// program of the family; in a desktop program (which runs as its user) the
// account the home belongs to, root where the home is root's or cannot be
// looked at. uid: its id.
QString serviceAccount(uid_t* uid = nullptr)
{
    uid_t service = ::geteuid();
    if (OwnFolder::OwnersNamedByAccount()) {
        struct stat st {};
        service = lookAt(mdlZLCommon::HomeFolder(), st) ? st.st_uid : 0;
    }
    if (uid)
        *uid = service;
    return accountName(service);
}

// What the operator does about the entry that failed, so that it mends the
// refusal: a link another account put there goes; a link of root's or ours
// through a sticky folder of root's (/tmp, which stays as it is) gives way
// to what it points to; a folder of another account comes back to the
// service's, a folder open to others is closed. A desktop program takes
// root's entries and its user's only: the fix never hands the family's
// entries to the desktop user; an entry of the service's account (not
// root) is the service's to keep, and the program is started as root or as
// that account.
QString fixFor(const QString& entry, const struct stat& st, const QString& link)
{
    uid_t serviceUid = 0;
    const QString service = serviceAccount(&serviceUid);
    const bool desktop = OwnFolder::OwnersNamedByAccount();
    // Root's are every program's; the service's account's a desktop program
    // takes only when it runs as that account.
    const QString owners = desktop ? QStringLiteral("root's") : trustedOwners(service);
    const bool servicesOwn = desktop && serviceUid != 0 && st.st_uid == serviceUid && !trustedOwner(st.st_uid);
    const QString startAs = QStringLiteral("start the program as %1%2")
                                .arg(::geteuid() == 0 ? QString() : QStringLiteral("root or as "), service);
    if (S_ISLNK(st.st_mode)) {
        if (servicesOwn)
            return startAs;
        return QStringLiteral("remove the link %1; a link the operator makes is %2").arg(entry, owners);
    }
    const bool open = (st.st_mode & (S_IWGRP | S_IWOTH)) != 0;
    if (open && (st.st_mode & S_ISVTX) && trustedOwner(st.st_uid)) {
        // Sticky and root's: sound for the folders in it, never for a link.
        if (!link.isEmpty())
            return QStringLiteral("no link is followed through %1: put the folder the link %2 points to in its "
                                  "place, or name that folder's own path")
                .arg(entry, link);
        return QStringLiteral("make the path lead through folders of %1 only").arg(owners);
    }
    // What a desktop user does not own stays refused until the program runs
    // as the service's account (root's entries pass everywhere).
    const bool start = desktop && serviceUid != 0 && serviceUid != ::geteuid() && !trustedOwner(st.st_uid);
    QStringList steps;
    if (!trustedOwner(st.st_uid) && !servicesOwn)
        steps << QStringLiteral("chown %1 %2").arg(service, entry);
    if (open)
        steps << QStringLiteral("chmod g-w,o-w %1").arg(entry);
    if (steps.isEmpty() && !start)
        steps << QStringLiteral("make %1 a folder of the service's account (%2) that only it may write").arg(entry, service);
    QString fix = steps.join(QStringLiteral(" and "));
    // Whoever else could write the folder could put entries of its own in
    // it meanwhile; closing it keeps them there. The programs pass over
    // each such file with a line of its own, but only their removal mends
    // it.
    if (S_ISDIR(st.st_mode) && open)
        fix += QStringLiteral(", then remove the entries another account put in it");
    if (start)
        fix = fix.isEmpty() ? startAs : fix + QStringLiteral(", and ") + startAs;
    return fix;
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
    case BadMsg:
        return PathOf(Logs) + QStringLiteral("badmsg/");
    case Run:
        return home() + QStringLiteral("run/");
    case Tmp:
        return home() + QStringLiteral("tmp/");
    case Backup:
        return setOr(ctx().Backup_Dir, databaseFolder() + QStringLiteral("Backup/"));
    case Ssh:
        return home() + QStringLiteral("ssh/");
    case Programs:
        return withSlash(mdlZLCommon::ProgramFolder());
    }
    return QString();
}

namespace {

// The entry itself (a link not followed), its final "/"s aside.
bool lookAt(const QString& entry, struct stat& st)
{
    QByteArray name = QFile::encodeName(entry);
    while (name.size() > 1 && name.endsWith('/'))
        name.chop(1);
    return ::lstat(name.constData(), &st) == 0;
}

// An entry's mode as a line shows it (a link has none of its own).
QString lookOf(const struct stat& st)
{
    return S_ISLNK(st.st_mode) ? QStringLiteral("a link")
                               : QStringLiteral("mode 0") + QString::number(st.st_mode & 07777, 8);
}

// A refusal line with what mends it: the entry that failed, looked at as
// st (named when it is one on the way), its owner and mode (a link has none
// of its own), and the fix.
QString withFix(const QString& line, const QString& entry, const QString& path, const struct stat& st, const QString& fix)
{
    const QString named = withSlash(entry) == withSlash(path) ? QString() : entry + QStringLiteral(": ");
    return QStringLiteral("%1 (%2owner %3, %4; fix: %5)").arg(line, named, accountName(st.st_uid), lookOf(st), fix);
}

// The same with the fix for the entry; link is the link refused on the way,
// if any.
QString detailed(const QString& line, const QString& entry, const QString& path, const QString& link)
{
    struct stat st {};
    if (!lookAt(entry, st))
        return line;
    return withFix(line, entry, path, st, fixFor(entry, st, link));
}

// The entry that fails is a folder of another account's, reached through
// the operator's link (root's or ours; link empty when none led there). It
// is that account's to keep as it is: handing it to root would take it from
// its owner, and what the link reaches stays theirs to change, so the link
// is what mends. st: the entry's look.
bool intoAnotherAccount(const QString& link, const QString& entry, struct stat& st)
{
    return !link.isEmpty() && lookAt(entry, st) && S_ISDIR(st.st_mode) && !trustedOwner(st.st_uid);
}

// The family's refusal line of a folder opened, with the entry that failed,
// its owner and mode, and the fix.
template <typename Walked>
QString described(const Walked& opened)
{
    if (!opened.Refused())
        return QString();
    const QString entry = opened.Offender().isEmpty() ? opened.Path() : opened.Offender();
    struct stat st {};
    if (intoAnotherAccount(opened.FollowedLink(), entry, st))
        return withFix(opened.RefusalLine(), entry, opened.Path(), st,
                       QStringLiteral("remove the link ") + opened.FollowedLink());
    return detailed(opened.RefusalLine(), entry, opened.Path(), opened.RefusedLink());
}

// The line of a folder refused for one on its way, about the folder itself
// as the rule would judge it were its way sound; empty when it would pass
// (or is no folder: the entry on the way is the whole fault then).
QString ownRefusal(const QString& path, OwnFolder::Rule rule)
{
    struct stat st {};
    if (!lookAt(path, st) || !S_ISDIR(st.st_mode))
        return QString();
    const QString why = OwnFolder::WhyRefused(st, rule);
    if (why.isEmpty())
        return QString();
    return detailed(QStringLiteral("Folder ") + why + QStringLiteral(" - not used: ") + path, path, path, QString());
}

}  // namespace

// The walk FolderMaker::OpenExisting makes, asked for the link too.
QString Refusal(const QString& path) { return described(OwnFolder(path, OwnFolder::Rule::Owned)); }

QString Refusal(const OwnFolder& opened) { return described(opened); }

QString Refusal(const FolderMaker::Opened& made) { return described(made); }

QString FixFor(const QString& entry, const struct stat& st, const QString& link) { return fixFor(entry, st, link); }

QString LookOf(const struct stat& st) { return lookOf(st); }

bool LookAt(const QString& entry, struct stat& st) { return lookAt(entry, st); }

QString AccountName(uid_t uid) { return accountName(uid); }

bool TrustedOwner(uid_t uid) { return trustedOwner(uid); }

bool IntoAnotherAccount(const QString& link, const QString& entry, struct stat& st)
{
    return intoAnotherAccount(link, entry, st);
}

namespace {

// Each entry that fails is named once: a folder refused for the home (or
// another on its way) adds no line of its own for that, but its own fault,
// where it has one, is named too, so that one run lists all there is to
// mend. family: every folder judged as the family's settings are
// (OwnFolder::Rule::Family), by a program under an account of its own.
QStringList refusals(unsigned uses, bool family)
{
    QStringList lines;
    QStringList named;
    for (const Folder f : {Home, Registry, Database, MailIn, MailOut, MailBoxes, Filters, Logs, BadMsg, Run, Tmp, Backup, Ssh,
                           Programs}) {
        if ((uses & f) == 0)
            continue;
        // The program folder may be root's, where the family runs under an
        // account of its own.
        const OwnFolder::Rule rule = family || f == Programs ? OwnFolder::Rule::Family : OwnFolder::Rule::Owned;
        const OwnFolder opened(PathOf(f), rule);
        if (!opened.Refused())
            continue;
        const QString entry = opened.Offender().isEmpty() ? opened.Path() : opened.Offender();
        if (!named.contains(entry)) {
            named << entry;
            lines << described(opened);
        }
        if (entry == opened.Path() || named.contains(opened.Path()))
            continue;
        if (const QString own = ownRefusal(opened.Path(), rule); !own.isEmpty()) {
            named << opened.Path();
            lines << own;
        }
    }
    return lines;
}

}  // namespace

QStringList SettingsRefusals() { return refusals(Home | Registry, true); }

QStringList Refusals(unsigned uses) { return refusals(uses, false); }

QString UnopenableSettingsFolder(const QString& folder, const QString& line, bool nameTheFolder)
{
    const OwnFolder opened(withSlash(folder), OwnFolder::Rule::Family);
    if (opened.IsOpen() || opened.Missing() || opened.Refused())
        return line;
    QString entry = opened.FailedAt().isEmpty() ? opened.Path() : opened.FailedAt();
    struct stat st {};
    if (!lookAt(entry, st)) {
        // An entry that cannot even be looked at lies in a folder this
        // account may not search: that folder is the level to name.
        if (errno != EACCES)
            return line;
        QString above = entry;
        while (above.size() > 1 && above.endsWith(QLatin1Char('/')))
            above.chop(1);
        entry = above.left(above.lastIndexOf(QLatin1Char('/')) + 1);
        if (entry.isEmpty() || !lookAt(entry, st))
            return line;
    }
    // Its mode is the owner's to choose: opening it to everybody would open
    // the database with it.
    const QString named =
        withSlash(entry) == opened.Path() && !nameTheFolder ? QString() : entry + QStringLiteral(": ");
    const QString owner = accountName(st.st_uid);
    QString who = st.st_uid == 0 ? owner : QStringLiteral("root or as ") + owner;
    // A group that may search and read the level: its members may start it.
    if ((st.st_mode & (S_IRGRP | S_IXGRP)) == (S_IRGRP | S_IXGRP))
        who += QStringLiteral(" or as a member of the group ") + groupName(st.st_gid);
    return QStringLiteral("%1 (%2owner %3, %4; fix: start the program as %5)").arg(line, named, owner, lookOf(st), who);
}

}  // namespace HomeFolders
