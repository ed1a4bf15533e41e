#include "shared/files/HomeFolders.h"

#include "shared/files/BuildTree.h"
#include "shared/files/WriteAll.h"

#include "shared/files/OwnFolder.h"
#include "shared/process/ProcessContext.h"
#include "shared/process/mdlZLCommonProcess.h"

#include <QFile>
#include <QStandardPaths>

#include <cerrno>
#include <climits>
#include <cstring>
#include <vector>

#include <fcntl.h>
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

// The owners the rule trusts, each named once: a service that runs as root
// has no second owner to name.
QString trustedOwners(const QString& service)
{
    return ::geteuid() == 0 ? QStringLiteral("root's") : QStringLiteral("root's or %1's").arg(service);
}

// What the operator does about the entry that failed, so that it mends the
// refusal: a link another account put there goes; a link of root's or ours
// through a sticky folder of root's (/tmp, which stays as it is) gives way
// to what it points to; a folder of another account comes back to the
// service's, a folder open to others is closed.
QString fixFor(const QString& entry, const struct stat& st, const QString& link)
{
    const QString service = accountName(::geteuid());
    if (S_ISLNK(st.st_mode))
        return QStringLiteral("remove the link %1; a link the operator makes is %2").arg(entry, trustedOwners(service));
    const bool open = (st.st_mode & (S_IWGRP | S_IWOTH)) != 0;
    if (open && (st.st_mode & S_ISVTX) && trustedOwner(st.st_uid)) {
        // Sticky and root's: sound for the folders in it, never for a link.
        if (!link.isEmpty())
            return QStringLiteral("no link is followed through %1: put the folder the link %2 points to in its "
                                  "place, or name that folder's own path")
                .arg(entry, link);
        return QStringLiteral("make the path lead through folders of %1 only").arg(trustedOwners(service));
    }
    QStringList steps;
    if (!trustedOwner(st.st_uid))
        steps << QStringLiteral("chown %1 %2").arg(service, entry);
    if (open)
        steps << QStringLiteral("chmod g-w,o-w %1").arg(entry);
    if (steps.isEmpty())
        steps << QStringLiteral("make %1 a folder of the service's account (%2) that only it may write").arg(entry, service);
    QString fix = steps.join(QStringLiteral(" and "));
    // Whoever else could write the folder could put entries of its own in
    // it meanwhile; closing it keeps them there. The programs pass over
    // each such file with a line of its own, but only their removal mends
    // it.
    if (S_ISDIR(st.st_mode) && open)
        fix += QStringLiteral(", then remove the entries another account put in it");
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

// A refusal line with what mends it: the entry that failed (named when it
// is one on the way), its owner and mode (a link has none of its own), and
// the fix; link is the link refused on the way, if any.
QString detailed(const QString& line, const QString& entry, const QString& path, const QString& link)
{
    struct stat st {};
    if (!lookAt(entry, st))
        return line;
    const QString named = withSlash(entry) == withSlash(path) ? QString() : entry + QStringLiteral(": ");
    return QStringLiteral("%1 (%2owner %3, %4; fix: %5)")
        .arg(line, named, accountName(st.st_uid), lookOf(st), fixFor(entry, st, link));
}

// The family's refusal line of a folder opened, with the entry that failed,
// its owner and mode, and the fix.
QString described(const OwnFolder& opened)
{
    if (!opened.Refused())
        return QString();
    const QString entry = opened.Offender().isEmpty() ? opened.Path() : opened.Offender();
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

// What mends a program, library or script file that fails: another
// account could have written it, so whatever its mode or owner says now,
// its contents are nobody's to trust; only a fresh copy from the build is.
QString replaceFix(const QString& file)
{
    // In the tree it was built in, a rebuild alone has no work to do (a
    // mode change leaves the file as new as its sources): it goes first.
    const QString tree = BuildTree::Folder();
    if (!tree.isEmpty() && file.startsWith(tree + QLatin1Char('/')))
        return QStringLiteral("rebuild it: rm %1 && cmake --build %2: another account may have changed it")
            .arg(file, tree);
    return QStringLiteral("replace %1 from the build (install, or reinstall): another account may have changed it")
        .arg(file);
}

QString programLine(const QString& why, const QString& program, const struct stat& st, const QString& what,
                    QString fix = QString())
{
    const QString look = lookOf(st);
    // A link the rule follows is mended by its removal: its target is
    // judged in its own right.
    if (fix.isEmpty())
        fix = S_ISLNK(st.st_mode) ? fixFor(program, st, QString()) : replaceFix(program);
    return QStringLiteral("%1 %2 - not used: %3 (owner %4, %5; fix: %6)")
        .arg(what, why, program, accountName(st.st_uid), look, fix);
}

// The refusal of a folder reached through the operator's link (root's or
// ours; link, empty when none led there), named: the program as it was
// named. When the entry that fails is another account's folder, it is that
// account's to keep as it is: handing it to root would take it from its
// owner, and what the link reaches stays theirs to change, so the line
// names the program and the link, and the link is what mends. A folder of
// root's or ours keeps the folder's own line, whose fix mends it.
QString refusedThroughLink(const QString& what, const QString& named, const QString& link, const OwnFolder& folder)
{
    const QString entry = folder.Offender().isEmpty() ? folder.Path() : folder.Offender();
    struct stat st {};
    if (link.isEmpty() || !folder.Refused() || !lookAt(entry, st) || !S_ISDIR(st.st_mode) || st.st_uid == 0 ||
        st.st_uid == ::geteuid())
        return described(folder);
    return QStringLiteral("%1 is reached through the link %2 into a folder that %3 - not used: %4 (%5: owner %6, %7; "
                          "fix: remove the link %2)")
        .arg(what, link, folder.Why(), named, entry, accountName(st.st_uid), lookOf(st));
}

// The kernel reads this much of a file it is asked to run for a "#!" line.
constexpr qsizetype kInterpreterLine = 256;
// Interpreters of interpreters the kernel follows at most.
constexpr int kMaxInterpreters = 4;

QString interpreterRefusal(const QString& interpreter, int depth);
QString handedOnWhy(const QStringList& words, int depth);

// A file run as a program whose first bytes are "#!" is run by the
// interpreter that line names, with the caller's rights: the file passes
// only when that interpreter passes too. fd is the file judged, opened for
// reading; empty when it is no such script or its interpreter passes.
QString scriptRefusal(int fd, const QString& program, const struct stat& st, int depth)
{
    QByteArray head(kInterpreterLine, Qt::Uninitialized);
    qsizetype got = 0;
    while (got < head.size()) {
        const ssize_t n = ::pread(fd, head.data() + got, size_t(head.size() - got), got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += n;
    }
    head.truncate(got);
    if (!head.startsWith("#!"))
        return QString();
    qsizetype i = 2;
    while (i < head.size() && (head[i] == ' ' || head[i] == '\t'))
        ++i;
    qsizetype end = i;
    while (end < head.size() && head[end] != ' ' && head[end] != '\t' && head[end] != '\n' && head[end] != '\r')
        ++end;
    const QString interpreter = QFile::decodeName(head.mid(i, end - i));
    const QString fix = QStringLiteral("name in its first line an interpreter of root's by its full path that "
                                       "neither group nor others may write, nor a folder above it");
    const QString program_ = QStringLiteral("Program");
    if (!interpreter.startsWith(QLatin1Char('/')))
        return programLine(QStringLiteral("names no interpreter by its full path: ") + interpreter, program, st,
                           program_, fix);
    if (depth >= kMaxInterpreters)
        return programLine(QStringLiteral("is run through too many interpreters"), program, st, program_, fix);
    if (!interpreterRefusal(interpreter, depth + 1).isEmpty())
        return programLine(QStringLiteral("names an interpreter that is refused: ") + interpreter, program, st,
                           program_, fix);
    if (!HandsOnAName(interpreter))
        return QString();
    // The rest of the line is one word the kernel hands the interpreter
    // (env splits it only when told to, -S).
    qsizetype lineEnd = head.indexOf('\n', end);
    if (lineEnd < 0)
        lineEnd = head.size();
    const QString rest = QFile::decodeName(head.mid(end, lineEnd - end)).trimmed();
    const QString why = rest.isEmpty() ? QString() : handedOnWhy({rest}, depth + 1);
    return why.isEmpty() ? QString() : programLine(why, program, st, program_, fix);
}

// The file of the folder open at dirFd, named name, opened for reading
// inside it without following a link; -1 unless it is still the file st
// was looked at.
int openJudged(int dirFd, const QByteArray& name, const struct stat& st)
{
    const int fd = ::openat(dirFd, name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat now {};
    if (::fstat(fd, &now) != 0 || now.st_dev != st.st_dev || now.st_ino != st.st_ino) {
        ::close(fd);
        errno = EAGAIN;
        return -1;
    }
    return fd;
}

// The program's folder as the program folder is held, then the entry at
// its name looked at inside what was opened: a link there is followed
// (root's or ours in a folder nobody else may write: the operator's), at
// most OwnFolder::MaxLinks deep. run: the file is started as a program
// (not given to the shell, not loaded), so its "#!" line is judged too.
// named and via: the program as first named and the link that led here,
// when one did.
QString programRefusal(const QString& program, int links, bool run, int depth, bool operatorScript = false,
                       const QString& named = QString(), const QString& via = QString())
{
    const qsizetype cut = program.lastIndexOf(QLatin1Char('/'));
    const QString folderPath = cut < 0 ? QStringLiteral("./") : program.left(cut + 1);
    const QString name = program.mid(cut + 1);
    const OwnFolder folder(folderPath, OwnFolder::Rule::Family);
    if (!folder.IsOpen())
        return refusedThroughLink(QStringLiteral("Program"), named, via, folder);
    struct stat st {};
    const QByteArray native = QFile::encodeName(name);
    if (name.isEmpty() || ::fstatat(folder.Fd(), native.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return QString();
    if (S_ISLNK(st.st_mode)) {
        // The link's owner chose its target: only root's or ours is the
        // operator's.
        if (!trustedOwner(st.st_uid))
            return programLine(QStringLiteral("is a link of another account"), program, st, QStringLiteral("Program"));
        if (links >= OwnFolder::MaxLinks)
            return programLine(QStringLiteral("is reached through too many links"), program, st, QStringLiteral("Program"));
        QByteArray target(PATH_MAX, Qt::Uninitialized);
        const ssize_t n = ::readlinkat(folder.Fd(), native.constData(), target.data(), size_t(target.size()));
        if (n <= 0 || n >= target.size())
            return QString();
        target.truncate(n);
        const QString to = QFile::decodeName(target);
        return programRefusal(to.startsWith(QLatin1Char('/')) ? to : folderPath + to, links + 1, run, depth,
                              operatorScript, named.isEmpty() ? program : named, program);
    }
    // The program rule on the file's look is the family's own-file rule: a
    // regular file with one name (a second name is a hard link whoever made
    // it may write through), root's or the service's, that neither group
    // nor others may write.
    if (const QString why = OwnFolder::WhyFileRefused(st); !why.isEmpty())
        // The operator's own script (a batch file) has no build to come
        // from: it is written anew, as the operator's, never kept by a
        // change of mode.
        return programLine(why, program, st, QStringLiteral("Program"),
                           operatorScript ? QStringLiteral("remove %1 and write it anew as root or the service, mode "
                                                           "0644 (no write for its group or others): another "
                                                           "account may have changed it")
                                                .arg(program)
                                          : QString());
    if (!run)
        return QString();
    const int fd = openJudged(folder.Fd(), native, st);
    // A program this account may only run, not read, is no script: an
    // interpreter could not read it either.
    if (fd < 0)
        return errno == ENOENT || errno == EACCES ? QString()
                               : programLine(QStringLiteral("cannot be read (%1)").arg(QString::fromLocal8Bit(std::strerror(errno))),
                                             program, st, QStringLiteral("Program"));
    const QString refused = scriptRefusal(fd, program, st, depth);
    ::close(fd);
    return refused;
}

// A program outside the program folder, named by the operator (a system
// program such as /usr/bin/logger): root's, as every folder on its way,
// and neither group nor others may write any of them; a link on the way is
// followed only when it is root's (its folder is root's already). Nobody
// but root can then change what runs. Empty when it passes or is missing.
// folder: program names a folder of the search path instead, judged as
// the folders on a system program's way are, itself closed to group and
// others even when sticky: whoever may add to it may put a program under a
// name the family looks up there.
QString systemRefusal(const QString& program, int depth, bool folder = false)
{
    const QString what = folder ? QStringLiteral("Folder") : QStringLiteral("Program");
    const QString fix = folder ? QStringLiteral("the family finds no program in it by name; to have it searched, make "
                                                "it and every folder above it root's, that neither group nor others "
                                                "may write")
                               : QStringLiteral("name a program of root's that neither group nor others may write, "
                                                "nor a folder above it");
    const auto line = [&](const QString& why, const QString& entry, const struct stat& st) {
        const QString look = lookOf(st);
        const QString named = withSlash(entry) == withSlash(program) ? QString() : entry + QStringLiteral(": ");
        return QStringLiteral("%1 %2 - not used: %3 (%4owner %5, %6; fix: %7)")
            .arg(what, why, program, named, accountName(st.st_uid), look, fix);
    };
    if (!program.startsWith(QLatin1Char('/')))
        return QStringLiteral("%1 is named by no full path - not used: %2 (fix: %3)").arg(what, program, fix);
    std::vector<int> way;
    QStringList wayNames;
    const auto closeAll = [&] {
        for (const int fd : way)
            ::close(fd);
        way.clear();
    };
    const int root = ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (root < 0)
        return QString();
    way.push_back(root);
    wayNames << QStringLiteral("/");
    QStringList rest = program.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    int links = 0;
    QString via;  // the last link followed, as the path named it
    while (!rest.isEmpty()) {
        const QString name = rest.takeFirst();
        if (name == QLatin1String("."))
            continue;
        if (name == QLatin1String("..")) {
            if (way.size() > 1) {
                ::close(way.back());
                way.pop_back();
                wayNames.removeLast();
            }
            continue;
        }
        struct stat here {};
        // A sticky folder of root's (/tmp) lets nobody else rename or remove
        // root's entries in it, and every entry on the way is held to be
        // root's: it is sound on the way, as the folder rule has it.
        const bool looked = ::fstat(way.back(), &here) == 0;
        const bool openToOthers = (here.st_mode & (S_IWGRP | S_IWOTH)) != 0 && (here.st_mode & S_ISVTX) == 0;
        if (!looked || here.st_uid != 0 || openToOthers) {
            const QString entry = wayNames.last();
            closeAll();
            // Root's link into another account's folder: that folder is
            // its owner's to keep, the link is what mends.
            if (!folder && !via.isEmpty() && looked && here.st_uid != 0)
                return QStringLiteral("Program is reached through the link %1 into a folder that is not root's alone - "
                                      "not used: %2 (%3: owner %4, %5; fix: remove the link %1)")
                    .arg(via, program, entry, accountName(here.st_uid), lookOf(here));
            return line(QStringLiteral("is reached through a folder that is not root's alone"), entry, here);
        }
        const QString shown = wayNames.last() + name;
        const QByteArray native = QFile::encodeName(name);
        struct stat st {};
        if (::fstatat(way.back(), native.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            closeAll();
            return QString();  // missing: nothing starts
        }
        if (S_ISLNK(st.st_mode)) {
            if (st.st_uid != 0 || ++links > OwnFolder::MaxLinks) {
                closeAll();
                return line(st.st_uid != 0 ? QStringLiteral("is reached through a link that is not root's")
                                           : QStringLiteral("is reached through too many links"),
                            shown, st);
            }
            QByteArray target(PATH_MAX, Qt::Uninitialized);
            const ssize_t n = ::readlinkat(way.back(), native.constData(), target.data(), size_t(target.size()));
            if (n <= 0 || n >= target.size()) {
                closeAll();
                return QString();
            }
            target.truncate(n);
            const QString to = QFile::decodeName(target);
            via = shown;
            if (to.startsWith(QLatin1Char('/')))
                while (way.size() > 1) {
                    ::close(way.back());
                    way.pop_back();
                    wayNames.removeLast();
                }
            rest = to.split(QLatin1Char('/'), Qt::SkipEmptyParts) + rest;
            continue;
        }
        if (S_ISDIR(st.st_mode) && (!rest.isEmpty() || folder)) {
            const int fd = ::openat(way.back(), native.constData(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (fd < 0) {
                closeAll();
                return QString();
            }
            way.push_back(fd);
            wayNames << shown + QLatin1Char('/');
            continue;
        }
        if (!rest.isEmpty()) {
            closeAll();
            return QString();  // no folder on the way: nothing starts
        }
        QString why;
        if (folder)
            why = QStringLiteral("is no folder");
        else if (!S_ISREG(st.st_mode))
            why = QStringLiteral("is no file");
        else if (st.st_uid != 0)
            why = QStringLiteral("is not owned by root");
        else if (st.st_mode & (S_IWGRP | S_IWOTH))
            why = QStringLiteral("is writable by its group or others");
        if (!why.isEmpty()) {
            closeAll();
            return line(why, program, st);
        }
        const int fd = openJudged(way.back(), native, st);
        closeAll();
        if (fd < 0)
            return QString();
        const QString refused = scriptRefusal(fd, program, st, depth);
        ::close(fd);
        return refused;
    }
    QString refused;
    struct stat here {};
    if (folder && ::fstat(way.back(), &here) == 0) {
        if (here.st_uid != 0)
            refused = line(QStringLiteral("is not owned by root"), wayNames.last(), here);
        else if (here.st_mode & (S_IWGRP | S_IWOTH))
            refused = line(QStringLiteral("is writable by its group or others"), wayNames.last(), here);
    }
    closeAll();
    return refused;
}

// env's words as it takes them (coreutils' env, as Debian has it): its
// options, a lone "-", its NAME=VALUE words, then the program it finds on
// the search path it runs with. The program's name and whether that path
// stays the one the family gave it; an empty name when env would run
// nothing (no program named, an option it refuses).
struct EnvWords {
    QString name;
    bool ownPath = false;  // PATH set, unset or emptied with the rest
    bool complete = true;  // a -S string env cannot split: it runs nothing
};

// A -S string split as env splits one: blanks part words; quotes, "\_"
// (a blank inside quotes, else a break) and the other escapes as env has
// them; "#" at a word's start ends the string, as "\c" does. A variable
// (${NAME}) stays as written: a program named through one is judged by
// no name the family can know.
bool splitString(const QString& text, QStringList& words)
{
    QString word;
    bool inWord = false;
    QChar quote;
    const auto endWord = [&] {
        if (inWord)
            words << word;
        word.clear();
        inWord = false;
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quote == QLatin1Char('\'')) {
            if (c == quote)
                quote = QChar();
            else
                word += c;
            continue;
        }
        if (c == QLatin1Char('\\')) {
            if (++i >= text.size())
                return false;
            const QChar e = text[i];
            static const QString plain = QStringLiteral("\\\"'#$");
            if (e == QLatin1Char('c'))
                break;
            if (e == QLatin1Char('_')) {
                if (quote.isNull())
                    endWord();
                else
                    word += QLatin1Char(' ');
                continue;
            }
            const int at = QStringLiteral("fnrtv").indexOf(e);
            if (at < 0 && !plain.contains(e))
                return false;
            word += at >= 0 ? QChar(QStringLiteral("\f\n\r\t\v")[at]) : e;
            inWord = true;
            continue;
        }
        if (quote == QLatin1Char('"')) {
            if (c == quote)
                quote = QChar();
            else
                word += c;
            continue;
        }
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            quote = c;
            inWord = true;
        } else if (c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n') ||
                   c == QLatin1Char('\r') || c == QLatin1Char('\f') || c == QLatin1Char('\v')) {
            endWord();
        } else if (c == QLatin1Char('#') && !inWord) {
            break;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (!quote.isNull())
        return false;
    endWord();
    return true;
}

EnvWords envWords(QStringList words)
{
    EnvWords env;
    static const QStringList longOptions{
        QStringLiteral("ignore-environment"), QStringLiteral("null"),          QStringLiteral("unset"),
        QStringLiteral("chdir"),              QStringLiteral("split-string"),  QStringLiteral("block-signal"),
        QStringLiteral("default-signal"),     QStringLiteral("ignore-signal"), QStringLiteral("list-signal-handling"),
        QStringLiteral("debug"),              QStringLiteral("help"),          QStringLiteral("version")};
    const auto nothing = [] { return EnvWords{QString(), false, false}; };
    qsizetype i = 0;
    // One option with its value; false when env would refuse it. Words:
    // a -S string's words take its place, and the reading starts again.
    const auto take = [&](const QString& option, const QString& value) {
        if (option == QLatin1String("ignore-environment"))
            env.ownPath = true;
        else if (option == QLatin1String("unset") && value == QLatin1String("PATH"))
            env.ownPath = true;
        else if (option == QLatin1String("split-string")) {
            QStringList split;
            if (!splitString(value, split))
                return false;
            words = split + words.mid(i + 1);
            i = -1;
        } else if (option == QLatin1String("help") || option == QLatin1String("version"))
            return false;
        return true;
    };
    for (; i < words.size(); ++i) {
        const QString w = words[i];
        if (w == QLatin1String("--")) {
            ++i;
            break;
        }
        if (!w.startsWith(QLatin1Char('-')) || w == QLatin1String("-"))
            break;
        if (w.startsWith(QLatin1String("--"))) {
            const qsizetype eq = w.indexOf(QLatin1Char('='));
            const QString given = w.mid(2, eq < 0 ? -1 : eq - 2);
            QStringList matches;
            for (const QString& o : longOptions)
                if (o == given)
                    matches = QStringList{o};
                else if (o.startsWith(given) && !matches.contains(given))
                    matches << o;
            if (matches.size() != 1)
                return nothing();
            const QString& option = matches.first();
            const bool needsValue = option == QLatin1String("unset") || option == QLatin1String("chdir") ||
                                    option == QLatin1String("split-string");
            QString value = eq < 0 ? QString() : w.mid(eq + 1);
            if (needsValue && eq < 0) {
                if (i + 1 >= words.size())
                    return nothing();
                value = words[++i];
            }
            if (!take(option, value))
                return nothing();
            continue;
        }
        for (qsizetype j = 1; j < w.size(); ++j) {
            const QChar c = w[j];
            if (c == QLatin1Char('i')) {
                env.ownPath = true;
                continue;
            }
            if (c == QLatin1Char('0') || c == QLatin1Char('v') || c == QLatin1Char(' ') || c == QLatin1Char('\t'))
                continue;
            const int at = QStringLiteral("uCS").indexOf(c);
            if (at < 0)
                return nothing();
            QString value = w.mid(j + 1);
            if (value.isEmpty()) {
                if (i + 1 >= words.size())
                    return nothing();
                value = words[++i];
            }
            static const QStringList named{QStringLiteral("unset"), QStringLiteral("chdir"),
                                           QStringLiteral("split-string")};
            if (!take(named[at], value))
                return nothing();
            break;
        }
    }
    if (i < words.size() && words[i] == QLatin1String("-")) {
        env.ownPath = true;
        ++i;
    }
    for (; i < words.size() && words[i].contains(QLatin1Char('=')); ++i)
        if (words[i].startsWith(QLatin1String("PATH=")))
            env.ownPath = true;
    if (i < words.size())
        env.name = words[i];
    return env;
}

// Why the program env is handed (words: its words) cannot run: a name it
// would find on a search path of its own, a name found in no folder of the
// system's path or one found there and refused, a relative path, a name
// held in a variable. Empty when it passes or env runs nothing.
QString handedOnWhy(const QStringList& words, int depth)
{
    const EnvWords env = envWords(words);
    if (env.name.isEmpty())
        return QString();
    if (env.name.contains(QLatin1String("${")))
        return QStringLiteral("hands on a name held in a variable: ") + env.name;
    if (env.name.contains(QLatin1Char('/'))) {
        if (!env.name.startsWith(QLatin1Char('/')))
            return QStringLiteral("hands on a program named by no full path: ") + env.name;
        return interpreterRefusal(env.name, depth).isEmpty()
                   ? QString()
                   : QStringLiteral("hands on a program that is refused: ") + env.name;
    }
    // A search path of its own (or the C library's, once PATH is gone)
    // finds the name where the family never looked.
    if (env.ownPath)
        return QStringLiteral("hands on a name to a search path of its own: ") + env.name;
    const QString found = FindOnSystemPath(env.name);
    if (found.isEmpty())
        return QStringLiteral("hands on a name found in no folder of the system's path (%1): %2")
            .arg(SystemPath(), env.name);
    return interpreterRefusal(found, depth).isEmpty()
               ? QString()
               : QStringLiteral("hands on a name whose program is refused: %1 (%2)").arg(env.name, found);
}

QString interpreterRefusal(const QString& interpreter, int depth)
{
    // The program rule, or a system program of root's: /bin/sh, perl.
    const QString asProgram = programRefusal(interpreter, 0, true, depth);
    if (asProgram.isEmpty())
        return QString();
    const QString asSystem = systemRefusal(interpreter, depth);
    return asSystem.isEmpty() ? QString() : asSystem;
}

}  // namespace

// The walk FolderMaker::OpenExisting makes, asked for the link too.
QString Refusal(const QString& path) { return described(OwnFolder(path, OwnFolder::Rule::Owned)); }

QString RefusalOf(const OwnFolder& opened) { return described(opened); }

QString ProgramRefusal(const QString& program, ProgramUse use)
{
    return programRefusal(program, 0, use == ProgramUse::Run, 0, use == ProgramUse::OperatorScript);
}

QString SystemProgramRefusal(const QString& program) { return systemRefusal(program, 0); }

QString SystemFolderRefusal(const QString& folder) { return systemRefusal(folder, 0, true); }

QString JudgedSearchPath(const QString& path)
{
    QStringList kept;
    for (const QString& folder : path.split(QLatin1Char(':'), Qt::SkipEmptyParts))
        if (SystemFolderRefusal(folder).isEmpty())
            kept << folder;
    return kept.join(QLatin1Char(':'));
}

QString SystemPath()
{
    // Judged once, at the first start: a program's children all get the
    // same path.
    static const QString path = JudgedSearchPath(QString::fromLatin1(kSystemPath));
    return path;
}

QString FindOnSystemPath(const QString& name)
{
    if (name.isEmpty() || name.contains(QLatin1Char('/')))
        return QString();
    return QStandardPaths::findExecutable(name, SystemPath().split(QLatin1Char(':'), Qt::SkipEmptyParts));
}

bool HandsOnAName(const QString& program)
{
    return program.section(QLatin1Char('/'), -1) == QLatin1String("env");
}

QString HandedOnRefusal(const QString& program, const QStringList& args)
{
    if (!HandsOnAName(program))
        return QString();
    const QString why = handedOnWhy(args, 0);
    if (why.isEmpty())
        return QString();
    return QStringLiteral("Program %1 - not used: %2 (fix: name the program by its full path: one of root's that "
                          "neither group nor others may write, nor a folder above it)")
        .arg(why, program);
}

namespace {

// named and via as programRefusal has them.
int openProgramFile(const QString& path, struct stat& st, QString* refusal, const QString& what, bool followLinks,
                    int links, const QString& named = QString(), const QString& via = QString())
{
    const qsizetype cut = path.lastIndexOf(QLatin1Char('/'));
    const QString folderPath = cut < 0 ? QStringLiteral("./") : path.left(cut + 1);
    const OwnFolder folder(folderPath, OwnFolder::Rule::Family);
    if (!folder.IsOpen()) {
        if (folder.Refused()) {
            if (refusal)
                *refusal = refusedThroughLink(what, named, via, folder);
            errno = EPERM;
        } else {
            errno = folder.Missing() ? ENOENT : EIO;
        }
        return -1;
    }
    const QByteArray native = QFile::encodeName(path.mid(cut + 1));
    const auto refuse = [&](const QString& line) {
        if (refusal)
            *refusal = line;
        errno = EPERM;
        return -1;
    };
    // Opened first, judged on what was opened: no name looked up again.
    const int fd = ::openat(folder.Fd(), native.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int err = errno;
        struct stat look {};
        if (err != ENOENT && ::fstatat(folder.Fd(), native.constData(), &look, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISLNK(look.st_mode)) {
            st = look;
            // A copy takes the file itself, never what a link points to.
            if (!followLinks)
                return refuse(programLine(QStringLiteral("is a link"), path, look, what, replaceFix(path)));
            // The operator's own link (root's or ours, in a folder nobody
            // else may write) is followed to a target held to the same rule.
            if (!trustedOwner(look.st_uid))
                return refuse(programLine(QStringLiteral("is a link of another account"), path, look, what));
            if (links >= OwnFolder::MaxLinks)
                return refuse(programLine(QStringLiteral("is reached through too many links"), path, look, what));
            QByteArray target(PATH_MAX, Qt::Uninitialized);
            const ssize_t n = ::readlinkat(folder.Fd(), native.constData(), target.data(), size_t(target.size()));
            if (n <= 0 || n >= target.size()) {
                errno = n < 0 ? errno : ENOENT;
                return -1;
            }
            target.truncate(n);
            const QString to = QFile::decodeName(target);
            return openProgramFile(to.startsWith(QLatin1Char('/')) ? to : folderPath + to, st, refusal, what, true,
                                   links + 1, named.isEmpty() ? path : named, path);
        }
        errno = err;
        return -1;
    }
    if (::fstat(fd, &st) != 0) {
        const int err = errno;
        ::close(fd);
        errno = err;
        return -1;
    }
    if (const QString why = OwnFolder::WhyFileRefused(st); !why.isEmpty()) {
        ::close(fd);
        return refuse(programLine(why, path, st, what));
    }
    // Reads block again: the file is a regular one.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

}  // namespace

int OpenProgramFile(const QString& path, struct stat& st, QString* refusal, const QString& what, bool followLinks)
{
    if (refusal)
        refusal->clear();
    st = {};
    return openProgramFile(path, st, refusal, what, followLinks, 0);
}

bool ReadProgramFile(const QString& path, QByteArray& bytes, QString* refusal, const QString& what)
{
    bytes.clear();
    struct stat st {};
    const int fd = OpenProgramFile(path, st, refusal, what, true);
    if (fd < 0)
        return false;
    // A delivered script is small; a bound keeps a huge one from filling
    // memory, and one larger than it is not read at all: its first part
    // alone would run as if it were the whole.
    constexpr qsizetype kLimit = qsizetype(1) << 26;
    bool ok = ReadUpTo(fd, bytes, kLimit + 1);
    int err = errno;
    if (ok && bytes.size() > kLimit) {
        bytes.clear();
        ok = false;
        err = EFBIG;
    }
    ::close(fd);
    errno = err;
    return ok;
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

QString UnopenableSettingsFolder(const QString& folder, const QString& line)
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
    const QString named = withSlash(entry) == opened.Path() ? QString() : entry + QStringLiteral(": ");
    const QString owner = accountName(st.st_uid);
    const QString who = st.st_uid == 0 ? owner : QStringLiteral("root or as ") + owner;
    return QStringLiteral("%1 (%2owner %3, %4; fix: start the program as %5)").arg(line, named, owner, lookOf(st), who);
}

}  // namespace HomeFolders
