// The folders the programs write into, under a dropper who may write their
// parent: a folder renamed and a link put in its place is refused and the
// target untouched, while one opened before the swap keeps every operation
// inside what was opened, and a link on the way is followed only where
// nobody else may write it, as is a real folder on the way; the shared copy
// is a hard link of the service's own file of one name standing still closed
// to others, any other a 0640 copy; and a file another process holds open
// for writing is seen as such.
#include "support/FixtureModes.h"
#include "support/Plantings.h"
#include "support/TrustedFolder.h"
#include "support/Wait.h"
#include "support/ZlTest.h"

#include "shared/files/HeldFile.h"
#include "shared/files/OutsideFiles.h"
#include "shared/files/OwnFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <functional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class OwnFolderTest : public ZlTest {
protected:
    QString p(const QString& rel) const { return path(rel); }
    static struct stat look(const QString& file)
    {
        struct stat st {};
        ::lstat(QFile::encodeName(file).constData(), &st);
        return st;
    }
    static HeldFile held(const QString& file)
    {
        HeldFile h;
        EXPECT_TRUE(h.Read(file)) << file.toStdString();
        return h;
    }
    static void chmodTo(const QString& file, mode_t mode) { ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), mode), 0); }
    // Folders of the home with a mode (whatever the umask), each holding
    // the given ways; a foreign one only when the test runs as root.
    struct WayFolder {
        const char* path;
        mode_t mode;
        bool foreign = false;
    };
    void layWays(std::initializer_list<WayFolder> folders, std::initializer_list<const char*> subs) const
    {
        for (const WayFolder& f : folders) {
            if (f.foreign && ::geteuid() != 0)
                continue;
            for (const char* sub : subs)
                FixtureModes::Folder(p(QLatin1String(f.path) + QLatin1String(sub)));
            chmodTo(p(QLatin1String(f.path)), f.mode);
        }
    }
    // The file's modification time set seconds back.
    static void ageBy(const QString& file, int seconds)
    {
        const struct timespec times[2] = {{0, UTIME_OMIT}, {::time(nullptr) - seconds, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(file).constData(), times, 0), 0);
    }
    // A root-only folder holding victim.txt, and ascii/bad a link to it, as a
    // dropper who may write ascii/ leaves them: the real bad/ renamed away.
    QString plantLink()
    {
        FixtureModes::Folder(p("rootonly"));
        chmodTo(p("rootonly"), 0700);
        writeFile(p("rootonly/victim.txt"), "root's own");
        FixtureModes::Folder(p("ascii/bad"));
        chmodTo(p("ascii"), 0777);
        EXPECT_TRUE(QDir().rename(p("ascii/bad"), p("ascii/bad.old")));
        EXPECT_EQ(::symlink(QFile::encodeName(p("rootonly")).constData(), QFile::encodeName(p("ascii/bad")).constData()), 0);
        return p("ascii/bad");
    }
};

TEST_F(OwnFolderTest, AFolderSwappedForALinkIsRefusedAndItsTargetUntouched)
{
    writeFile(p("ascii/victim.txt"), "dropper's text");
    const QString bad = plantLink();
    for (const QString& given : {bad, bad + QStringLiteral("/")}) {
        const OwnFolder folder(given);
        EXPECT_FALSE(folder.IsOpen()) << given.toStdString();
        EXPECT_FALSE(folder.Missing());
        EXPECT_EQ(folder.RefusalLine(), QStringLiteral("Folder is a link - not used: ") + bad + QStringLiteral("/"));
        EXPECT_FALSE(folder.CopyFromPath(p("ascii/victim.txt"), QStringLiteral("victim.txt")));
        EXPECT_FALSE(folder.MoveFromPath(p("ascii/victim.txt"), QStringLiteral("victim.txt")));
        EXPECT_FALSE(folder.Remove(QStringLiteral("victim.txt")));
    }
    EXPECT_EQ(readFile(p("rootonly/victim.txt")), "root's own");
    EXPECT_EQ(readFile(p("ascii/victim.txt")), "dropper's text");

    // Neither a folder others may write, nor another account's.
    chmodTo(p("ascii"), 0755);
    FixtureModes::Folder(p("ascii/open"));
    chmodTo(p("ascii/open"), 0777);
    EXPECT_EQ(OwnFolder(p("ascii/open")).Why(), QStringLiteral("is writable by others"));
    // Nor one its group may write: the group could swap what we keep there.
    chmodTo(p("ascii/open"), 0770);
    EXPECT_EQ(OwnFolder(p("ascii/open")).RefusalLine(),
              QStringLiteral("Folder is writable by its group - not used: ") + p("ascii/open/"));
    chmodTo(p("ascii/open"), 0750);
    EXPECT_TRUE(OwnFolder(p("ascii/open")).IsOpen());
    chmodTo(p("ascii/open"), 0770);
    EXPECT_EQ(OwnFolder(p("ascii/open"), OwnFolder::Rule::Trusted).Why(),
              QStringLiteral("is writable by its group or others"));
    EXPECT_TRUE(OwnFolder(p("ascii/missing")).Missing());
    if (::geteuid() == 0) {
        FixtureModes::Folder(p("ascii/foreign"));
        ASSERT_EQ(::chown(QFile::encodeName(p("ascii/foreign")).constData(), 65534, 65534), 0);
        EXPECT_EQ(OwnFolder(p("ascii/foreign")).Why(), QStringLiteral("is not owned by the service"));
    }
}

// The way to a folder is walked one folder at a time: a link on it (the
// folder itself or one above) is followed only when it is root's or ours and
// every folder before it is too and nobody else may write them, the
// operator's own link to another disk; any other link refuses the folder,
// named in the refusal, and nothing is made or written where it points.
TEST_F(OwnFolderTest, ALinkOnTheWayIsFollowedOnlyWhenNobodyElseMayWriteIt)
{
    const auto trusted = TrustedFolder::Make();
    if (!trusted)
        GTEST_SKIP() << "no folder here whose way nobody else may write";
    const QString t = trusted->path() + QLatin1Char('/');
    using TrustedFolder::Link;
    // out, the operator's own link to disk/; open/exp in a folder others may
    // write, and (as root) share/exp in a dropper's folder: not writable by
    // others, but not ours.
    ASSERT_TRUE(TrustedFolder::PlantWays(t, QStringLiteral("out")));
    FixtureModes::Folder(t + "disk/sub");
    writeFile(t + "disk/mark.txt", "disk");
    writeFile(t + "disk/sub/mark.txt", "sub");
    ASSERT_TRUE(Link(QStringLiteral("disk"), t + "rel"));  // the operator's, relative
    ASSERT_TRUE(Link(t, t + "up"));                        // one level above
    ASSERT_TRUE(Link(t + "open/exp", t + "hop"));          // trusted, to a link that is not
    ASSERT_TRUE(Link(t + "loop2", t + "loop1"));
    ASSERT_TRUE(Link(t + "loop1", t + "loop2"));
    const bool root = ::geteuid() == 0;
    if (root) {
        // A link of the dropper's own in a folder of ours.
        ASSERT_TRUE(Link(t + "rootonly", t + "theirs"));
        ASSERT_TRUE(TrustedFolder::Foreign(t + "theirs"));
    }
    struct Case {
        const char* path;
        const char* why;  // empty: opened, its files in disk/sub or disk
        bool needsRoot = false;
    };
    const Case cases[] = {
        {"out/sub", ""},
        {"out/sub/", ""},
        {"rel/sub", ""},
        {"up/disk/sub", ""},
        {"up/up/out/../disk/sub", ""},
        {"out", ""},
        {"open/exp", "is a link"},
        {"open/exp/new", "is reached through the link %1open/exp"},
        {"hop/new", "is reached through the link %1open/exp"},
        {"hop", "is reached through the link %1open/exp"},
        {"loop1/x", "Too many levels of symbolic links"},
        {"share/exp/new", "is reached through the link %1share/exp", true},
        {"share/exp", "is a link", true},
        {"theirs", "is a link", true},
        {"theirs/new", "is reached through the link %1theirs", true},
    };
    for (const Case& c : cases) {
        if (c.needsRoot && !root)
            continue;  // giving a link away needs root
        const QString given = t + QLatin1String(c.path);
        SCOPED_TRACE(given.toStdString());
        for (mode_t create : {mode_t(0), mode_t(0755)}) {
            const OwnFolder folder(given, OwnFolder::Rule::Trusted, create);
            const QString why = QString::fromLatin1(c.why).arg(t);
            if (why.isEmpty()) {
                ASSERT_TRUE(folder.IsOpen()) << folder.Why().toStdString();
                EXPECT_TRUE(folder.HasFile(QStringLiteral("mark.txt")));
                continue;
            }
            EXPECT_FALSE(folder.IsOpen());
            EXPECT_EQ(folder.Why(), why);
            EXPECT_EQ(folder.Refused(), !why.startsWith(QStringLiteral("Too many")));
            EXPECT_EQ(folder.RefusedOnTheWay(), why.startsWith(QStringLiteral("is reached through")));
            EXPECT_FALSE(folder.Missing());
            EXPECT_EQ(folder.RefusalLine(), QStringLiteral("Folder ") + why + QStringLiteral(" - not used: ") + folder.Path());
        }
    }
    writeFile(p("victim.txt"), "copied");
    EXPECT_TRUE(OwnFolder(t + "up/out/sub", OwnFolder::Rule::Trusted).CopyFromPath(p("victim.txt"), QStringLiteral("in.txt")));
    EXPECT_EQ(readFile(t + "disk/sub/in.txt"), "copied");
    // Nothing was made or written where a refused link points.
    EXPECT_TRUE(QDir(t + "rootonly").entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot).isEmpty());
    // A missing folder on a trusted way is made, one folder at a time.
    const OwnFolder made(t + "out/a/b", OwnFolder::Rule::Trusted, 0755);
    EXPECT_TRUE(made.IsOpen()) << made.Why().toStdString();
    EXPECT_TRUE(QFileInfo(t + "disk/a/b").isDir());
    EXPECT_TRUE(OwnFolder(t + "out/none/x", OwnFolder::Rule::Trusted).Missing());
    EXPECT_TRUE(OwnFolder(QString(), OwnFolder::Rule::Trusted).Missing());
}

// A folder on the way that its group or others may write, or another
// account's, refuses the path though no link follows it: whoever may write
// it could swap the next folder for one of their own. A sticky folder of
// ours (as /tmp is root's) lets nobody else rename an entry of ours, so the
// way goes on through it to our own folder only. Nothing is made on a
// refused way.
TEST_F(OwnFolderTest, AFolderOthersMayWriteOnTheWayRefusesThePath)
{
    const bool root = ::geteuid() == 0;
    layWays({{"ok", 0755}, {"gw", 0775}, {"ow", 0757}, {"st", 01777}, {"other", 0755, true}},
            {"/plain/export", "/theirs/export"});
    if (root) {
        ASSERT_TRUE(TrustedFolder::Foreign(p("st/theirs")));
        ASSERT_TRUE(TrustedFolder::Foreign(p("other")));
    }
    struct Case {
        const char* path;
        const char* refusedAt;  // the folder named; empty: opened
        const char* what = "";  // what the line says of it
        bool needsRoot = false;
    };
    const Case cases[] = {
        {"ok/plain/export", ""},
        {"gw/plain/export", "gw/", "its group may write"},
        {"gw/plain", "gw/", "its group may write"},
        {"ow/plain/export", "ow/", "others may write"},
        {"st/plain/export", ""},
        {"st/theirs/export", "st/", "others may write", true},
        {"other/plain/export", "other/", "another account owns", true},
    };
    for (const Case& c : cases) {
        if (c.needsRoot && !root)
            continue;
        SCOPED_TRACE(c.path);
        for (mode_t create : {mode_t(0), mode_t(0755)}) {
            const OwnFolder folder(p(QLatin1String(c.path)), OwnFolder::Rule::Owned, create);
            if (!*c.refusedAt) {
                EXPECT_TRUE(folder.IsOpen()) << folder.Why().toStdString();
                continue;
            }
            EXPECT_FALSE(folder.IsOpen());
            EXPECT_TRUE(folder.Refused());
            EXPECT_TRUE(folder.RefusedOnTheWay());
            EXPECT_EQ(folder.RefusalLine(), QStringLiteral("Folder is reached through a folder %1: ").arg(QLatin1String(c.what)) +
                                                p(QLatin1String(c.refusedAt)) + QStringLiteral(" - not used: ") +
                                                folder.Path());
            // Under the rule of export and archive folders too.
            EXPECT_FALSE(OwnFolder(p(QLatin1String(c.path)), OwnFolder::Rule::Trusted, create).IsOpen());
        }
    }
    // The folder itself is judged by its own rule, not the way's: the
    // service's own folder may not be written by its group either.
    EXPECT_EQ(OwnFolder(p("gw")).RefusalLine(), QStringLiteral("Folder is writable by its group - not used: ") + p("gw/"));
    EXPECT_FALSE(OwnFolder(p("gw")).RefusedOnTheWay());
    const OwnFolder made(p("gw/new/export"), OwnFolder::Rule::Trusted, 0755);
    EXPECT_EQ(made.Why(), QStringLiteral("is reached through a folder its group may write: ") + p("gw/"));
    EXPECT_FALSE(QFileInfo::exists(p("gw/new")));
}

// The way to a watched folder is its application's: a folder of another
// account's, one its group may write and a sticky one are entered, whoever
// owns the entry; only one any account may write that is not sticky stops
// the walk, and its line says so. Links on the way are judged as on any
// other: through a folder another account may write, none is followed.
// The home's rule for its own folders is not changed by it.
TEST_F(OwnFolderTest, TheWayToAWatchedFolderIsItsApplications)
{
    const bool root = ::geteuid() == 0;
    layWays({{"gw", 02775}, {"ow", 0757}, {"st", 01777}, {"other", 0755, true}}, {"/app", "/theirs"});
    FixtureModes::Folder(p("elsewhere"));
    ASSERT_TRUE(QFile::link(p("elsewhere"), p("gw/link")));
    if (root) {
        ASSERT_TRUE(TrustedFolder::Foreign(p("st/theirs")));
        ASSERT_TRUE(TrustedFolder::Foreign(p("other")));
        ASSERT_TRUE(TrustedFolder::Foreign(p("other/app")));
    }
    struct Case {
        const char* path;
        const char* refusal;  // empty: opened
        bool needsRoot = false;
        bool homeRefuses = true;  // the home's rule refuses the way
    };
    const Case cases[] = {
        {"gw/app", ""},
        {"st/app", "", false, false},
        {"st/theirs", "", true},
        {"other/app", "", true},
        {"ow/app", "Folder is reached through a folder others may write: %1ow/ - not used: %1ow/app/"},
        {"gw/link", "Folder is a link - not used: %1gw/link/"},
    };
    for (const Case& c : cases) {
        if (c.needsRoot && !root)
            continue;
        SCOPED_TRACE(c.path);
        const OwnFolder watched(p(QLatin1String(c.path)), OwnFolder::Rule::Watched);
        if (!*c.refusal) {
            EXPECT_TRUE(watched.IsOpen()) << watched.Why().toStdString();
        } else {
            EXPECT_FALSE(watched.IsOpen());
            EXPECT_TRUE(watched.Refused());
            EXPECT_EQ(watched.RefusalLine(), QString::fromLatin1(c.refusal).arg(p("")));
        }
        // Every other rule holds the way to the home's rule still.
        for (const OwnFolder::Rule rule : {OwnFolder::Rule::Owned, OwnFolder::Rule::Trusted, OwnFolder::Rule::Family}) {
            if (c.homeRefuses) {
                EXPECT_FALSE(OwnFolder(p(QLatin1String(c.path)), rule).IsOpen());
            }
        }
    }
}

// A folder opened before the swap: what follows lands in the folder opened,
// wherever it was renamed to, never in the link's target.
TEST_F(OwnFolderTest, AFolderOpenedBeforeTheSwapKeepsItsFilesInside)
{
    FixtureModes::Folder(p("ascii/bad"));
    writeFile(p("ascii/a.asc"), "first");
    writeFile(p("ascii/b.asc"), "second");
    const OwnFolder bad(p("ascii/bad"));
    ASSERT_TRUE(bad.IsOpen());
    plantLink();
    writeFile(p("rootonly/a.asc"), "root's a");
    EXPECT_TRUE(bad.MoveFromPath(p("ascii/a.asc"), QStringLiteral("a.asc")));
    EXPECT_TRUE(bad.CopyFromPath(p("ascii/b.asc"), QStringLiteral("b.asc")));
    EXPECT_TRUE(bad.Remove(QStringLiteral("victim.txt")));  // none inside: nothing to remove
    EXPECT_EQ(readFile(p("ascii/bad.old/a.asc")), "first");
    EXPECT_EQ(readFile(p("ascii/bad.old/b.asc")), "second");
    EXPECT_EQ(bad.FileNames(), QStringList({"a.asc", "b.asc"}));
    EXPECT_EQ(readFile(p("rootonly/a.asc")), "root's a");
    EXPECT_EQ(readFile(p("rootonly/victim.txt")), "root's own");
    EXPECT_EQ(QDir(p("rootonly")).entryList(QDir::Files | QDir::Hidden), QStringList({"a.asc", "victim.txt"}));
    // A move never over a file when asked so.
    writeFile(p("ascii/c.asc"), "third");
    EXPECT_FALSE(bad.MoveFromPath(p("ascii/c.asc"), QStringLiteral("a.asc"), true));
    EXPECT_EQ(readFile(p("ascii/bad.old/a.asc")), "first");
}

// The shared copy is the source's own file only where that has no other
// name and stands still as taken: closed to others (0640) through the
// descriptor opened, then linked, whatever its mode was. Every other file is
// a 0640 copy and keeps its mode: one linked elsewhere too (a program, a
// file of root's another account may read), another account's, one changed
// since it was taken or written within the stand-still interval (a writer
// still at it), one on another file system. The same source shared twice leaves no temporary name behind.
TEST_F(OwnFolderTest, LinkOrCopyLinksOnlyAStillFileOfOneNameNobodyElseMayReadOrWrite)
{
    FixtureModes::Folder(p("out"));
    FixtureModes::Folder(p("elsewhere"));
    const OwnFolder out(p("out"));
    ASSERT_TRUE(out.IsOpen());
    writeFile(p("src.txt"), "drop");
    chmodTo(p("src.txt"), 0640);
    ageBy(p("src.txt"), 10);
    writeFile(p("out/dst.txt"), "old");
    const HeldFile first = held(p("src.txt"));
    for (int i = 0; i < 2; ++i) {
        // The second time the source has two names (its own and dst.txt).
        EXPECT_TRUE(out.LinkOrCopyHeld(first, QStringLiteral("dst.txt")));
        EXPECT_EQ(readFile(p("out/dst.txt")), "drop");
        EXPECT_EQ(QDir(p("out")).entryList(QDir::Files | QDir::Hidden), QStringList{"dst.txt"}) << i;
        EXPECT_EQ(look(p("out/dst.txt")).st_ino == first.Look().st_ino, i == 0) << i;
    }
    EXPECT_FALSE(out.LinkOrCopyHeld(HeldFile(), QStringLiteral("dst.txt")));

    enum class Source { Own, SecondName, Foreign, Changed, Grown, Young };
    struct Case {
        const char* name;
        mode_t mode;
        Source source;
    };
    for (const Case& c : {Case{"readable.txt", 0644, Source::Own}, Case{"group.txt", 0660, Source::Own},
                          Case{"others.txt", 0602, Source::Own}, Case{"own.txt", 0600, Source::Own},
                          Case{"setuid.txt", 04755, Source::Own}, Case{"rootfile.txt", 0644, Source::SecondName},
                          Case{"program", 04755, Source::SecondName}, Case{"shared-open.txt", 0666, Source::SecondName},
                          Case{"foreign.txt", 0600, Source::Foreign}, Case{"foreign-open.txt", 0666, Source::Foreign},
                          Case{"changed.txt", 0600, Source::Changed}, Case{"grown.txt", 0600, Source::Grown},
                          Case{"young.txt", 0600, Source::Young}}) {
        if (c.source == Source::Foreign && ::geteuid() != 0)
            continue;  // giving a file away needs root
        SCOPED_TRACE(c.name);
        const QString src = p(QLatin1String(c.name));
        writeFile(src, "drop");
        chmodTo(src, c.mode);
        // Written ten seconds ago, standing still since; a young file is
        // one just written, as a writer still at it leaves it.
        if (c.source != Source::Young)
            ageBy(src, 10);
        if (c.source == Source::SecondName) {
            ASSERT_EQ(::link(QFile::encodeName(src).constData(), QFile::encodeName(p("elsewhere/") + c.name).constData()), 0);
        }
        if (c.source == Source::Foreign) {
            ASSERT_EQ(::chown(QFile::encodeName(src).constData(), 65534, 65534), 0);
        }
        const HeldFile taken = held(src);
        // Grown after the read: the copy is what was read.
        if (c.source == Source::Grown)
        {
            QFile f(src);
            ASSERT_TRUE(f.open(QIODevice::Append));
            f.write(" and more");
        }
        // Written again after it was read: the same size, another time.
        if (c.source == Source::Changed)
            ageBy(src, 20);
        EXPECT_TRUE(out.LinkOrCopyHeld(taken, QStringLiteral("shared.txt")));
        EXPECT_EQ(readFile(p("out/shared.txt")), "drop");
        const bool linked = c.source == Source::Own;
        const struct stat copy = look(p("out/shared.txt"));
        EXPECT_EQ(copy.st_ino == look(src).st_ino, linked);
        EXPECT_EQ(copy.st_uid, ::geteuid());
        EXPECT_EQ(copy.st_mode & 07777, mode_t(0640));
        // A file that is not linked keeps the mode it had, for every name.
        EXPECT_EQ(look(src).st_mode & 07777, linked ? mode_t(0640) : c.mode);
        EXPECT_EQ(QDir(p("out")).entryList(QDir::Files | QDir::Hidden), (QStringList{"dst.txt", "shared.txt"}));
    }
    QFile::remove(p("out/shared.txt"));

    QTemporaryDir shm(QStringLiteral("/dev/shm/zlt-XXXXXX"));
    if (!shm.isValid())
        GTEST_SKIP() << "no /dev/shm";
    writeFile(shm.path() + "/m.txt", QByteArray(70000, 'm'));
    chmodTo(shm.path() + "/m.txt", 0600);
    EXPECT_TRUE(out.LinkOrCopyHeld(held(shm.path() + "/m.txt"), QStringLiteral("m.txt")));
    EXPECT_EQ(readFile(p("out/m.txt")), QByteArray(70000, 'm'));
    EXPECT_EQ(readFile(shm.path() + "/m.txt"), QByteArray(70000, 'm'));
    EXPECT_EQ(QDir(p("out")).entryList(QDir::Files | QDir::Hidden).size(), 2);
}

// What is kept is the file read, whatever its name holds by the time of the
// copy: another file renamed over it, or a link put in its place, leaves the
// bytes read; a file renamed away after the look is linked and closed to
// others only to find its name is not the one looked at, and both are taken
// back, so no name of it shares the kept file or lost its mode.
TEST_F(OwnFolderTest, TheKeptCopyIsTheFileReadWhateverItsNameHoldsSince)
{
    FixtureModes::Folder(p("out"));
    const OwnFolder out(p("out"));
    ASSERT_TRUE(out.IsOpen());
    enum class Swap { RenamedOver, Link, RenamedAway };
    for (const Swap swap : {Swap::RenamedOver, Swap::Link, Swap::RenamedAway}) {
        SCOPED_TRACE(int(swap));
        const QString src = p("src.asc");
        writeFile(src, "john\nops\nthe page queued\n");
        chmodTo(src, 0644);
        ageBy(src, 10);
        const HeldFile taken = held(src);
        switch (swap) {
        case Swap::RenamedOver:
            writeFile(p("other.asc"), "mary\nops\nanother page\n");
            ASSERT_EQ(::rename(QFile::encodeName(p("other.asc")).constData(), QFile::encodeName(src).constData()), 0);
            break;
        case Swap::Link:
            writeFile(p("secret.txt"), "not for the kept copy");
            ASSERT_TRUE(QFile::remove(src));
            ASSERT_EQ(::symlink(QFile::encodeName(p("secret.txt")).constData(), QFile::encodeName(src).constData()), 0);
            break;
        case Swap::RenamedAway:
            ASSERT_TRUE(QFile::rename(src, p("away.asc")));
            break;
        }
        EXPECT_TRUE(out.LinkOrCopyHeld(taken, QStringLiteral("src.1")));
        EXPECT_EQ(readFile(p("out/src.1")), "john\nops\nthe page queued\n");
        EXPECT_NE(look(p("out/src.1")).st_ino, taken.Look().st_ino);
        EXPECT_EQ(QDir(p("out")).entryList(QDir::Files | QDir::Hidden), QStringList{"src.1"});
        if (swap == Swap::RenamedAway) {
            EXPECT_EQ(look(p("away.asc")).st_mode & 07777, mode_t(0644));
            EXPECT_EQ(look(p("away.asc")).st_nlink, nlink_t(1));
        }
        QFile::remove(p("out/src.1"));
        QFile::remove(src);
    }
}

// A process that holds the file open for writing is seen through /proc; one
// that only reads it, or has let go of it, is not.
TEST_F(OwnFolderTest, AFileHeldOpenForWritingIsSeenAsSuch)
{
    const QString file = p("held.csv");
    writeFile(file, "1000\r\n");
    struct Case {
        const char* redirect;
        bool held;
    };
    for (const Case& c : {Case{"exec 3>>\"$1\"", true}, Case{"exec 3<>\"$1\"", true}, Case{"exec 3<\"$1\"", false}}) {
        QProcess holder;
        holder.start(QStringLiteral("/bin/sh"),
                     {QStringLiteral("-c"), QLatin1String(c.redirect) + QStringLiteral("; echo ready; read x"),
                      QStringLiteral("holder"), file});
        ASSERT_TRUE(holder.waitForStarted());
        QByteArray said;
        ASSERT_TRUE(waitFor([&] {
            said += holder.readAllStandardOutput();
            return said.contains("ready");
        })) << c.redirect;
        EXPECT_EQ(OutsideFiles::HeldOpenForWriting(look(file)), c.held) << c.redirect;
        holder.closeWriteChannel();
        ASSERT_TRUE(holder.waitForFinished());
        EXPECT_FALSE(OutsideFiles::HeldOpenForWriting(look(file))) << c.redirect;
    }
}

}  // namespace

// A file the family takes as its own is a regular file of one name, root's
// or ours, that neither group nor others may write: each other kind another
// account could have left in a folder once open to it is passed over with
// a line naming it and the fix, and what it holds is never read; a FIFO
// under the name does not hold the open.
TEST_F(OwnFolderTest, AFileIsTakenAsTheFamilysOwnOnlyAsAClosedFileOfOneNameOfRootsOrOurs)
{
    FixtureModes::Folder(p("box"));
    FixtureModes::Folder(p("elsewhere"));
    writeFile(p("elsewhere/target"), "planted");
    chmodTo(p("elsewhere/target"), 0600);
    struct Case {
        const char* name;
        std::function<void(const QString& at)> make;
        const char* why;  // "" for a file taken
        const char* fix;
    };
    const Case cases[] = {
        {"own", [this](const QString& at) { writeFile(at, "own"); }, "", ""},
        {"own-0600", [this](const QString& at) { writeFile(at, "own"); chmodTo(at, 0600); }, "", ""},
        {"link", [&](const QString& at) { ASSERT_TRUE(TrustedFolder::Link(p("elsewhere/target"), at)); }, "is a link",
         "remove it"},
        {"second-name",
         [&](const QString& at) { ASSERT_EQ(::link(QFile::encodeName(p("elsewhere/target")).constData(), QFile::encodeName(at).constData()), 0); },
         "has more than one name", "remove it"},
        {"foreign",
         [this](const QString& at) {
             writeFile(at, "planted");
             ASSERT_TRUE(TrustedFolder::Foreign(at));
         },
         "is not owned by root or the service", "remove it"},
        {"group", [this](const QString& at) { writeFile(at, "planted"); chmodTo(at, 0664); }, "is writable by its group",
         "remove it, or check what it holds and chmod g-w,o-w "},
        {"others", [this](const QString& at) { writeFile(at, "planted"); chmodTo(at, 0646); }, "is writable by others",
         "remove it, or check what it holds and chmod g-w,o-w "},
        {"fifo", [](const QString& at) { ASSERT_EQ(::mkfifo(QFile::encodeName(at).constData(), 0600), 0); },
         "is no regular file", "remove it"},
        {"folder", [](const QString& at) { ASSERT_TRUE(FixtureModes::Folder(at)); }, "is no regular file", "remove it"},
    };
    const OwnFolder box(p("box"));
    ASSERT_TRUE(box.IsOpen()) << box.RefusalLine().toStdString();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QLatin1String(c.name);
        if (name == QLatin1String("foreign") && ::geteuid() != 0)
            continue;  // giving a file away needs root
        c.make(p("box/") + name);
        QByteArray bytes;
        QString line;
        struct stat st {};
        const bool read = OwnFolder::ReadOwnFileAt(box.Fd(), name, bytes, &line, 1 << 20, &st, box.Path());
        if (QLatin1String(c.why).isEmpty()) {
            EXPECT_TRUE(read);
            EXPECT_EQ(bytes, "own");
            EXPECT_TRUE(line.isEmpty()) << line.toStdString();
            continue;
        }
        EXPECT_FALSE(read);
        EXPECT_EQ(errno, EPERM);
        EXPECT_TRUE(bytes.isEmpty());
        const QString start = QStringLiteral("File %1 - passed over: %2 (owner ").arg(QLatin1String(c.why), p("box/") + name);
        EXPECT_TRUE(line.startsWith(start)) << line.toStdString();
        EXPECT_TRUE(line.contains(QStringLiteral("; fix: ") + QLatin1String(c.fix))) << line.toStdString();
        // The same rule where the folder is named by its descriptor alone.
        QString bare;
        EXPECT_LT(OwnFolder::OpenOwnFileAt(box.Fd(), name, st, &bare), 0);
        EXPECT_TRUE(bare.startsWith(start)) << bare.toStdString();
    }
    EXPECT_EQ(readFile(p("elsewhere/target")), "planted");
    EXPECT_EQ(look(p("elsewhere/target")).st_mode & 07777, 0600u);
    // Missing is nothing to say.
    QString line;
    struct stat st {};
    EXPECT_LT(box.OpenOwnFile(QStringLiteral("missing"), st, &line), 0);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_TRUE(line.isEmpty());
}

// The one listing by descriptor: every entry but "." and "..", hidden ones,
// links and folders too, in name order; the regular files alone through
// FileNames().
TEST_F(OwnFolderTest, TheListingByDescriptorNamesEveryEntryInNameOrder)
{
    FixtureModes::Folder(p("list/sub"));
    writeFile(p("list/b.msg"), "b");
    writeFile(p("list/.hidden"), "h");
    writeFile(p("list/a.msg"), "a");
    ASSERT_TRUE(TrustedFolder::Link(p("list/a.msg"), p("list/c.msg")));
    const OwnFolder list(p("list"));
    ASSERT_TRUE(list.IsOpen());
    EXPECT_EQ(OwnFolder::EntryNamesAt(list.Fd()), (QStringList{".hidden", "a.msg", "b.msg", "c.msg", "sub"}));
    EXPECT_EQ(list.FileNames(), (QStringList{".hidden", "a.msg", "b.msg"}));
    EXPECT_TRUE(OwnFolder::EntryNamesAt(-1).isEmpty());
}

// A flag that switches a behaviour by its presence is set only by a file the
// own-file rule takes: every planting of the table at its name is passed
// over with its line (a FIFO looked at, never opened), a missing one is
// simply not set.
TEST_F(OwnFolderTest, AFlagIsSetOnlyByAFileTheRuleTakes)
{
    const QString flag = p("Database/connect.flg");
    ASSERT_TRUE(FixtureModes::Folder(p("Database")));
    QString line;
    EXPECT_FALSE(OwnFolder::FlagSet(flag, OwnFolder::Rule::Owned, &line));
    EXPECT_TRUE(line.isEmpty());
    for (const Plantings::Planting& planting : Plantings::All()) {
        SCOPED_TRACE(planting.what);
        ASSERT_TRUE(Plantings::Remove(flag));
        ASSERT_TRUE(planting.plant(flag, "flag\r\n"));
        EXPECT_FALSE(OwnFolder::FlagSet(flag, OwnFolder::Rule::Owned, &line));
        EXPECT_TRUE(line.startsWith(Plantings::Line(planting, flag))) << line.toStdString();
    }
    ASSERT_TRUE(Plantings::Remove(flag));
    writeFile(flag, "flag\r\n");
    EXPECT_TRUE(OwnFolder::FlagSet(flag, OwnFolder::Rule::Owned, &line));
    EXPECT_TRUE(line.isEmpty());
    // Its folder open to the group: not set, the folder's line.
    chmodTo(p("Database"), 0775);
    EXPECT_FALSE(OwnFolder::FlagSet(flag, OwnFolder::Rule::Owned, &line));
    EXPECT_TRUE(line.startsWith(QStringLiteral("Folder is writable by its group - not used: "))) << line.toStdString();
}

// A mode given to a file (an archive closed to others, a copy of the
// database) is set on the file as opened in its folder: a link, a FIFO or
// a second name at the name is passed over with its line, and what it
// leads to keeps its mode; the file itself gets the mode.
TEST_F(OwnFolderTest, AModeIsSetOnlyOnTheFileAsOpenedInItsFolder)
{
    ASSERT_TRUE(FixtureModes::Folder(p("Backup"), 0750));
    const QString file = p("Backup/copy.mdb");
    for (const Plantings::Planting& planting : Plantings::All()) {
        const QString why = planting.why;
        if (why != QLatin1String("is a link") && why != QLatin1String("is no regular file") &&
            why != QLatin1String("has more than one name"))
            continue;  // another account's file or one its group may write is still one file
        SCOPED_TRACE(planting.what);
        ASSERT_TRUE(Plantings::Remove(file));
        ASSERT_TRUE(planting.plant(file, "planted"));
        const QString other = Plantings::Elsewhere(file);
        const mode_t before = look(other).st_mode;
        QString line;
        EXPECT_FALSE(OwnFolder::SetFileMode(file, 0600, OwnFolder::Rule::Owned, &line));
        EXPECT_TRUE(line.startsWith(Plantings::Line(planting, file))) << line.toStdString();
        EXPECT_EQ(look(other).st_mode, before);
    }
    ASSERT_TRUE(Plantings::Remove(file));
    writeFile(file, "the copy");
    ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0664), 0);
    QString line;
    EXPECT_TRUE(OwnFolder::SetFileMode(file, 0640, OwnFolder::Rule::Owned, &line)) << line.toStdString();
    EXPECT_TRUE(line.isEmpty());
    EXPECT_EQ(look(file).st_mode & 07777, 0640u);
    // A folder refused names the folder, and sets nothing.
    chmodTo(p("Backup"), 0770);
    EXPECT_FALSE(OwnFolder::SetFileMode(file, 0600, OwnFolder::Rule::Owned, &line));
    EXPECT_TRUE(line.startsWith(QStringLiteral("Folder is writable by its group - not used: ") + p("Backup/")))
        << line.toStdString();
    EXPECT_EQ(look(file).st_mode & 07777, 0640u);
}

// A run's work folder is made afresh inside the folder as opened, 0700
// whatever the umask, and removed with what it holds; a link in it is
// removed, never followed.
TEST_F(OwnFolderTest, AWorkFolderIsTheRunsOwnAndGoesWithWhatItHolds)
{
    ASSERT_TRUE(FixtureModes::Folder(p("tmp"), 0750));
    ASSERT_TRUE(FixtureModes::Folder(p("elsewhere"), 0750));
    writeFile(p("elsewhere/kept.txt"), "kept");
    const OwnFolder tmp(p("tmp"));
    ASSERT_TRUE(tmp.IsOpen());
    const mode_t before = ::umask(002);
    const QString first = tmp.MakeWorkFolder(QStringLiteral("zlfax3"));
    const QString second = tmp.MakeWorkFolder(QStringLiteral("zlfax3"));
    ::umask(before);
    ASSERT_FALSE(first.isEmpty());
    EXPECT_NE(first, second);
    EXPECT_TRUE(first.startsWith(QStringLiteral("zlfax3-")));
    EXPECT_EQ(first.size(), 13);
    EXPECT_EQ(look(p("tmp/") + first).st_mode & 07777, 0700u);
    writeFile(p("tmp/") + first + QStringLiteral("/D3Fax.txt"), "text");
    ASSERT_EQ(::symlink(QFile::encodeName(p("elsewhere")).constData(),
                        QFile::encodeName(p("tmp/") + first + QStringLiteral("/D3Fax.fmf")).constData()),
              0);
    EXPECT_TRUE(tmp.RemoveWorkFolder(first));
    EXPECT_TRUE(tmp.RemoveWorkFolder(second));
    EXPECT_TRUE(tmp.RemoveWorkFolder(first)) << "a missing one counts as removed";
    EXPECT_TRUE(OwnFolder::EntryNamesAt(tmp.Fd()).isEmpty());
    EXPECT_EQ(readFile(p("elsewhere/kept.txt")), "kept");
}

namespace {

// The copy a road makes of a file of the family's own (the mail input's
// claimed copy, the routing's copy per group member) is made through the
// open that judged it: each planting is copied never, with its line, and
// leaves nothing behind; the sound file is copied whole.
TEST_F(OwnFolderTest, ACopyOfTheFamilysOwnFileCopiesNoPlanting)
{
    ASSERT_TRUE(FixtureModes::Folder(p("box"), 0750));
    const OwnFolder box(p("box"));
    ASSERT_TRUE(box.IsOpen()) << box.RefusalLine().toStdString();
    for (const PlantingCase& c : PlantingCases()) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(Plant(c.kind, p("box/kept.pro"), "planted", p("aside")));
        QString line;
        EXPECT_FALSE(box.CopyOwnFile(QStringLiteral("kept.pro"), QStringLiteral("copy.pro"), &line));
        EXPECT_EQ(errno, EPERM);
        EXPECT_TRUE(line.startsWith(QStringLiteral("File %1 - passed over: %2").arg(QLatin1String(c.why), p("box/kept.pro"))))
            << line.toStdString();
        EXPECT_EQ(OwnFolder::EntryNamesAt(box.Fd()), QStringList{QStringLiteral("kept.pro")});
        ASSERT_TRUE(box.Remove(QStringLiteral("kept.pro")));
    }
    ASSERT_TRUE(Sound(p("box/kept.pro"), "own mail"));
    QString line;
    ASSERT_TRUE(box.CopyOwnFile(QStringLiteral("kept.pro"), QStringLiteral("copy.pro"), &line)) << line.toStdString();
    EXPECT_TRUE(line.isEmpty());
    EXPECT_EQ(readFile(p("box/copy.pro")), "own mail");
    EXPECT_EQ(look(p("box/copy.pro")).st_mode & 07777, 0640u);
}

// A name given for a folder is one entry of it: every member that takes one
// refuses a name holding "/" (into a folder below, or out by "..") and "."
// or "..", with EINVAL, and nothing in the folder, below it or beside it is
// read, made, moved or removed.
TEST_F(OwnFolderTest, EveryMemberThatTakesANameRefusesOneThatIsNoEntry)
{
    ASSERT_TRUE(FixtureModes::Folder(p("box/sub"), 0750));
    ASSERT_TRUE(FixtureModes::Folder(p("box"), 0750));
    writeFile(p("box/x"), "box's own");
    writeFile(p("box/sub/x"), "below");
    writeFile(p("outside.txt"), "beside");
    const OwnFolder box(p("box"));
    ASSERT_TRUE(box.IsOpen()) << box.RefusalLine().toStdString();
    const HeldFile outside = held(p("outside.txt"));
    const auto tree = [&] {
        QStringList seen;
        for (const QString& f : {p("box/x"), p("box/sub/x"), p("outside.txt")})
            seen << f + QLatin1Char('=') + QString::fromUtf8(readFile(f));
        seen << OwnFolder::EntryNamesAt(box.Fd()) << QDir(p("box/sub")).entryList(QDir::AllEntries | QDir::Hidden)
             << QDir(home()).entryList(QDir::AllEntries | QDir::Hidden);
        return seen;
    };
    const QStringList before = tree();
    struct stat st {};
    QByteArray bytes;
    const QString x = QStringLiteral("x");
    const QString made = QStringLiteral("made");
    // A descriptor a member gave is closed at once, errno kept for the look.
    const auto keep = [](int fd) {
        if (fd < 0)
            return false;
        const int err = errno;
        ::close(fd);
        errno = err;
        return true;
    };
    const QList<QPair<const char*, std::function<bool(const QString&)>>> members = {
        {"OpenOwnFileAt", [&](const QString& n) { return OwnFolder::OpenOwnFileAt(box.Fd(), n, st) >= 0; }},
        {"OpenOwnFile", [&](const QString& n) { return box.OpenOwnFile(n, st) >= 0; }},
        {"ReadOwnFileAt", [&](const QString& n) { return OwnFolder::ReadOwnFileAt(box.Fd(), n, bytes); }},
        {"CopyOwnFileIn from", [&](const QString& n) { return OwnFolder::CopyOwnFileIn(p("box"), n, made, nullptr); }},
        {"CopyOwnFileIn to", [&](const QString& n) { return OwnFolder::CopyOwnFileIn(p("box"), x, n, nullptr); }},
        {"LookAt", [&](const QString& n) { return box.LookAt(n, st); }},
        {"HasFile", [&](const QString& n) { return box.HasFile(n); }},
        {"Remove", [&](const QString& n) { return box.Remove(n); }},
        {"MoveFrom from", [&](const QString& n) { return box.MoveFrom(box, n, made); }},
        {"MoveFrom to", [&](const QString& n) { return box.MoveFrom(box, x, n); }},
        {"MoveFromPath", [&](const QString& n) { return box.MoveFromPath(p("outside.txt"), n); }},
        {"MoveOutTo", [&](const QString& n) { return box.MoveOutTo(n, p("moved-out")); }},
        {"CopyFromPath", [&](const QString& n) { return box.CopyFromPath(p("outside.txt"), n); }},
        {"CopyFrom from", [&](const QString& n) { return box.CopyFrom(box, n, made); }},
        {"CopyFrom to", [&](const QString& n) { return box.CopyFrom(box, x, n); }},
        {"CopyOwnFile from", [&](const QString& n) { return box.CopyOwnFile(n, made); }},
        {"CopyOwnFile to", [&](const QString& n) { return box.CopyOwnFile(x, n); }},
        {"LinkOrCopyHeld", [&](const QString& n) { return box.LinkOrCopyHeld(outside, n); }},
        {"WriteBytes", [&](const QString& n) { return box.WriteBytes(n, "planted"); }},
        {"RenameNoReplace from", [&](const QString& n) { return OwnFolder::RenameNoReplace(box.Fd(), n, box.Fd(), made) == 0; }},
        {"RenameNoReplace to", [&](const QString& n) { return OwnFolder::RenameNoReplace(box.Fd(), x, box.Fd(), n) == 0; }},
        {"SetModeAt", [&](const QString& n) { return OwnFolder::SetModeAt(box.Fd(), n, 0600); }},
        {"OpenLockFileAt", [&](const QString& n) { return keep(OwnFolder::OpenLockFileAt(box.Fd(), n, true)); }},
        {"ReadHeadAt", [&](const QString& n) { return OwnFolder::ReadHeadAt(box.Fd(), n, 4, bytes); }},
        {"MakeWorkFolder", [&](const QString& n) { return !box.MakeWorkFolder(n).isEmpty(); }},
        {"RemoveWorkFolder", [&](const QString& n) { return box.RemoveWorkFolder(n); }},
        {"ListenSocketAt", [&](const QString& n) { return keep(OwnFolder::ListenSocketAt(box.Fd(), n, 0600)); }},
        {"ConnectSocketAt", [&](const QString& n) { return keep(OwnFolder::ConnectSocketAt(box.Fd(), n)); }},
        {"RemoveSocketAt", [&](const QString& n) { return OwnFolder::RemoveSocketAt(box.Fd(), n, st.st_dev, st.st_ino); }},
    };
    for (const auto& [member, call] : members)
        for (const QString& name : {QStringLiteral("sub/x"), QStringLiteral("sub/new"), QStringLiteral("../outside.txt"),
                                    QStringLiteral("../new"), QStringLiteral("."), QStringLiteral("..")}) {
            SCOPED_TRACE(std::string(member) + " " + name.toStdString());
            errno = 0;
            EXPECT_FALSE(call(name));
            EXPECT_EQ(errno, EINVAL);
            EXPECT_EQ(tree(), before);
        }
    // The plain name is taken as ever.
    EXPECT_TRUE(box.CopyOwnFile(x, made));
    EXPECT_EQ(readFile(p("box/made")), "box's own");
}

}  // namespace
