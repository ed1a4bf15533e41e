// The line of a home folder refused names the entry whose mending lets the
// folder be used, and a fix that mends it: a link of ours through the sticky
// /tmp names /tmp and gives way to its target (never "chmod g-w,o-w /tmp/",
// never the link's own mode); a folder on the way others may write is
// closed; an entry of another account's in /tmp is given back, /tmp left as
// it is; a link another account put there is removed; the folder an
// operator's link leads to is named and mended where it fails, never the
// link, unless it is another account's folder (its owner's to keep): then
// the link is removed, wherever on the link's way that folder stands; no
// owner is named twice. Each fix, applied, lets the folder open.
#include "support/FixtureModes.h"
#include "support/OtherAccount.h"
#include "support/TrustedFolder.h"
#include "support/ZlTest.h"

#include "shared/files/HomeFolders.h"
#include "shared/files/OwnFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <functional>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString nameOf(uid_t uid)
{
    const passwd* pw = ::getpwuid(uid);
    return pw ? QString::fromLocal8Bit(pw->pw_name) : QString::number(uid);
}

bool chmodTo(const QString& file, mode_t mode) { return ::chmod(QFile::encodeName(file).constData(), mode) == 0; }

class HomeFolderLines : public ZlTest {
protected:
    void TearDown() override
    {
        for (const QString& l : std::as_const(inTmp_))
            ::unlink(QFile::encodeName(l).constData());
        ZlTest::TearDown();
    }
    // A link of this account's straight in /tmp (the sticky folder itself),
    // to target; removed at the end.
    QString linkInTmp(const QString& target)
    {
        for (int n = 0; n < 100; ++n) {
            const QString l = QStringLiteral("/tmp/zl-lines-%1-%2").arg(::getpid()).arg(n);
            if (TrustedFolder::Link(target, l)) {
                inTmp_ << l;
                return l;
            }
        }
        return QString();
    }
    QStringList inTmp_;
};

TEST_F(HomeFolderLines, EachLineNamesTheEntryThatFailsAndAFixThatMendsIt)
{
    const bool root = ::geteuid() == 0;
    const QString me = nameOf(::geteuid());
    // The owners a link may have, each named once: root alone when the
    // service is root.
    const QString trusted = root ? QStringLiteral("root's") : QStringLiteral("root's or %1's").arg(me);
    // A link is followed only on a way nobody else may write: not under /tmp.
    const std::unique_ptr<QTemporaryDir> trustedWay = TrustedFolder::Make();
    const QString target = trustedWay ? trustedWay->path() + QStringLiteral("/target/Logs") : QString();
    struct Row {
        const char* name;
        bool needsRoot;
        // Lays the case out; the folder to judge.
        std::function<QString()> plant;
        // The bracket expected after the family's line, from the folder.
        std::function<QString(const QString& folder)> bracket;
        // Applies the fix the line gives.
        std::function<bool(const QString& folder)> mend;
    };
    const QString real = path(QStringLiteral("real/Logs"));
    ASSERT_TRUE(FixtureModes::Folder(real, 0750));
    QString link;
    const std::unique_ptr<QTemporaryDir> foreignTmp = std::make_unique<QTemporaryDir>(QStringLiteral("/tmp/zl-theirs-XXXXXX"));
    ASSERT_TRUE(foreignTmp->isValid());
    const QString theirs = foreignTmp->path() + QLatin1Char('/');
    const Row rows[] = {
        {"a link of ours through the sticky /tmp", false,
         [&] {
             link = linkInTmp(path(QStringLiteral("real")));
             return link + QStringLiteral("/Logs/");
         },
         [&](const QString&) {
             return QStringLiteral("(/tmp/: owner root, mode 01777; fix: no link is followed through /tmp/: put the "
                                   "folder the link %1 points to in its place, or name that folder's own path)")
                 .arg(link);
         },
         // Named by the folder's own path, it opens.
         [&](const QString&) { return OwnFolder(real).IsOpen(); }},
        {"a folder on the way others may write", false,
         [&] {
             const QString f = path(QStringLiteral("open/Logs"));
             EXPECT_TRUE(FixtureModes::Folder(f, 0750));
             EXPECT_TRUE(chmodTo(path(QStringLiteral("open")), 0777));
             return f + QLatin1Char('/');
         },
         [&](const QString&) {
             return QStringLiteral("(%1: owner %2, mode 0777; fix: chmod g-w,o-w %1, then remove the entries another account put in it)").arg(path(QStringLiteral("open/")), me);
         },
         [&](const QString& folder) { return chmodTo(path(QStringLiteral("open")), 0755) && OwnFolder(folder).IsOpen(); }},
        {"a folder of another account's in the sticky /tmp", true,
         [&] {
             EXPECT_TRUE(FixtureModes::Folder(theirs + QStringLiteral("Logs"), 0750));
             EXPECT_TRUE(chmodTo(theirs, 0755));
             EXPECT_TRUE(TrustedFolder::Foreign(theirs));
             return theirs + QStringLiteral("Logs/");
         },
         [&](const QString&) {
             return QStringLiteral("(%1: owner %2, mode 0755; fix: chown %3 %1)").arg(theirs, nameOf(TrustedFolder::kNobody), me);
         },
         [&](const QString& folder) {
             return ::chown(QFile::encodeName(theirs).constData(), ::geteuid(), ::getegid()) == 0 &&
                    OwnFolder(folder).IsOpen();
         }},
        {"a link another account put in a folder of ours", true,
         [&] {
             const QString l = path(QStringLiteral("home/Logs"));
             EXPECT_TRUE(FixtureModes::Folder(path(QStringLiteral("home"))));
             EXPECT_TRUE(TrustedFolder::Link(real, l));
             EXPECT_TRUE(TrustedFolder::Foreign(l));
             return l + QLatin1Char('/');
         },
         [&](const QString& folder) {
             return QStringLiteral("(owner %1, a link; fix: remove the link %2; a link the operator makes is %3)")
                 .arg(nameOf(TrustedFolder::kNobody), folder.chopped(1), trusted);
         },
         [&](const QString& folder) {
             return QFile::remove(folder.chopped(1)) && FixtureModes::Folder(folder, 0750) && OwnFolder(folder).IsOpen();
         }},
        // The operator's link is sound; the folder it leads to is what fails
        // and what the fix mends, never the link.
        {"a link of ours to a folder its group may write", false,
         [&] {
             if (!trustedWay)
                 return QString();
             EXPECT_TRUE(FixtureModes::Folder(target, 0750));
             EXPECT_TRUE(chmodTo(target, 0770));
             EXPECT_TRUE(FixtureModes::Folder(trustedWay->path() + QStringLiteral("/linked"), 0750));
             const QString l = trustedWay->path() + QStringLiteral("/linked/Logs");
             EXPECT_TRUE(TrustedFolder::Link(target, l));
             return l + QLatin1Char('/');
         },
         [&](const QString&) {
             const QString walked = QFileInfo(target).canonicalFilePath() + QLatin1Char('/');
             return QStringLiteral("(%1: owner %2, mode 0770; fix: chmod g-w,o-w %1, then remove the entries another account put in it)").arg(walked, me);
         },
         [&](const QString& folder) { return chmodTo(target, 0750) && OwnFolder(folder).IsOpen(); }},
        // The operator's link leads into another account's folder: the fix
        // is the link's removal, never a chown of that account's folder,
        // whether the link reaches the folder itself or one inside it.
        {"a link of ours to another account's folder", true,
         [&] {
             if (!trustedWay)
                 return QString();
             const QString f = trustedWay->path() + QStringLiteral("/theirs-logs");
             EXPECT_TRUE(FixtureModes::Folder(f, 0755));
             EXPECT_TRUE(TrustedFolder::Foreign(f));
             EXPECT_TRUE(FixtureModes::Folder(trustedWay->path() + QStringLiteral("/home1"), 0750));
             link = trustedWay->path() + QStringLiteral("/home1/Logs");
             EXPECT_TRUE(TrustedFolder::Link(f, link));
             return link + QLatin1Char('/');
         },
         [&](const QString&) {
             const QString walked = QFileInfo(trustedWay->path()).canonicalFilePath() + QStringLiteral("/theirs-logs/");
             return QStringLiteral("(%1: owner %2, mode 0755; fix: remove the link %3)")
                 .arg(walked, nameOf(TrustedFolder::kNobody),
                      QFileInfo(trustedWay->path()).canonicalFilePath() + link.mid(trustedWay->path().size()));
         },
         [&](const QString& folder) {
             return QFile::remove(link) && FixtureModes::Folder(folder, 0750) && OwnFolder(folder).IsOpen();
         }},
        {"a link of ours into a folder inside another account's", true,
         [&] {
             if (!trustedWay)
                 return QString();
             const QString f = trustedWay->path() + QStringLiteral("/theirs/app/Logs");
             EXPECT_TRUE(FixtureModes::Folder(f, 0750));
             EXPECT_TRUE(chmodTo(trustedWay->path() + QStringLiteral("/theirs"), 0755));
             EXPECT_TRUE(TrustedFolder::Foreign(trustedWay->path() + QStringLiteral("/theirs")));
             EXPECT_TRUE(FixtureModes::Folder(trustedWay->path() + QStringLiteral("/home2"), 0750));
             link = trustedWay->path() + QStringLiteral("/home2/Logs");
             EXPECT_TRUE(TrustedFolder::Link(f, link));
             return link + QLatin1Char('/');
         },
         [&](const QString&) {
             const QString walked = QFileInfo(trustedWay->path()).canonicalFilePath() + QStringLiteral("/theirs/");
             return QStringLiteral("(%1: owner %2, mode 0755; fix: remove the link %3)")
                 .arg(walked, nameOf(TrustedFolder::kNobody),
                      QFileInfo(trustedWay->path()).canonicalFilePath() + link.mid(trustedWay->path().size()));
         },
         [&](const QString& folder) {
             return QFile::remove(link) && FixtureModes::Folder(folder, 0750) && OwnFolder(folder).IsOpen();
         }},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        if (r.needsRoot && !root)
            continue;
        const QString folder = r.plant();
        if (folder.isEmpty())
            continue;  // no way nobody else may write on this machine
        const OwnFolder refused(folder);
        ASSERT_TRUE(refused.Refused()) << refused.Why().toStdString();
        const QString line = HomeFolders::Refusal(folder);
        EXPECT_EQ(line, refused.RefusalLine() + QLatin1Char(' ') + r.bracket(folder)) << line.toStdString();
        EXPECT_FALSE(line.contains(QStringLiteral("chmod g-w,o-w /tmp/)"))) << line.toStdString();
        EXPECT_FALSE(line.contains(QStringLiteral("mode 0777;")) && line.contains(QStringLiteral("a link"))) << line.toStdString();
        EXPECT_FALSE(line.contains(QStringLiteral("root's or root's"))) << line.toStdString();
        EXPECT_TRUE(r.mend(folder));
    }
}

// A folder of the settings that this account may not enter names what
// mends it: the line it was given, with the level that could not be
// entered, its owner and mode, and the account to start the program as. One
// that opens, is missing or is refused (whose line names its own fix) keeps
// the line given.
TEST_F(HomeFolderLines, AFolderTheAccountMayNotEnterNamesTheLevelThatFailsAndItsFix)
{
    const QString open = path(QStringLiteral("open/"));
    ASSERT_TRUE(FixtureModes::Folder(open, 0775));
    const QString sound = path(QStringLiteral("sound/"));
    ASSERT_TRUE(FixtureModes::Folder(sound, 0700));
    for (const QString& folder : {open, sound, path(QStringLiteral("missing/"))})
        EXPECT_EQ(HomeFolders::UnopenableSettingsFolder(folder, QStringLiteral("given")), QStringLiteral("given"));
    if (!OtherAccountStep::Possible())
        GTEST_SKIP() << "another account's rights need root";
    const QString closed = path(QStringLiteral("closed/"));
    ASSERT_TRUE(FixtureModes::Folder(closed + QStringLiteral("inner/"), 0700));
    ASSERT_TRUE(chmodTo(closed, 0700));
    // One its group may enter and read (root's group here): its members may
    // start the program too.
    const QString grouped = path(QStringLiteral("grouped/"));
    ASSERT_TRUE(FixtureModes::Folder(grouped, 0750));
    ASSERT_EQ(::chown(QFile::encodeName(grouped).constData(), 0, 0), 0);
    OtherAccountProcess::OpenTheWay(home());
    const struct {
        QString folder;
        QString bracket;
    } rows[] = {
        {closed, QStringLiteral("(owner root, mode 0700; fix: start the program as root)")},
        {closed + QStringLiteral("inner/"),
         QStringLiteral("(%1: owner root, mode 0700; fix: start the program as root)").arg(closed)},
        {grouped, QStringLiteral("(owner root, mode 0750; fix: start the program as root or as a member of the group root)")},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.folder.toStdString());
        const QString given = QStringLiteral("Folder cannot be opened (Permission denied) - not used: ") + r.folder;
        const OtherAccountStep user;
        EXPECT_EQ(HomeFolders::UnopenableSettingsFolder(r.folder, given).toStdString(),
                  (given + QLatin1Char(' ') + r.bracket).toStdString());
    }
}

}  // namespace

// A desktop program (its own entries root's or its user's) names the
// service's account, the home's owner, in its fixes, never its own user: a
// folder of the service's account stays the service's, and the program is
// started as that account; another account's folder goes back to the
// service's; a folder of root's only needs closing.
TEST(DesktopFolderLines, TheFixNamesTheServicesAccountNeverTheDesktopUser)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "folders of other accounts need root";
    const QTemporaryDir way(QStringLiteral("/tmp/zl-desktop-XXXXXX"));
    ASSERT_TRUE(way.isValid());
    const QString home = way.path() + QStringLiteral("/home");
    ASSERT_TRUE(FixtureModes::Folder(home, 0755));
    ASSERT_EQ(::chown(QFile::encodeName(home).constData(), TrustedFolder::kNobody, TrustedFolder::kNobody), 0);
    qputenv("ZEPHLINK_HOME", QFile::encodeName(home));
    const QString service = nameOf(TrustedFolder::kNobody);
    OwnFolder::NameOwnersByAccount();
    const struct {
        const char* name;
        uid_t owner;
        mode_t mode;
        QString fix;  // %1: the folder
    } rows[] = {
        {"a folder of the service's account its group may write", TrustedFolder::kNobody, 0770,
         QStringLiteral("chmod g-w,o-w %1, then remove the entries another account put in it, and start the program "
                        "as ") + service},
        {"a folder of the service's account nobody else may write", TrustedFolder::kNobody, 0755,
         QStringLiteral("start the program as ") + service},
        {"another account's folder", 4242, 0755,
         QStringLiteral("chown ") + service + QStringLiteral(" %1, and start the program as ") + service},
        {"a folder of root's its group may write", 0, 0770,
         QStringLiteral("chmod g-w,o-w %1, then remove the entries another account put in it")},
    };
    int n = 0;
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        const QString folder = way.path() + QStringLiteral("/db%1/").arg(++n);
        ASSERT_TRUE(FixtureModes::Folder(folder, r.mode));
        ASSERT_EQ(::chown(QFile::encodeName(folder).constData(), r.owner, r.owner), 0);
        ASSERT_TRUE(chmodTo(folder, r.mode));
        const OwnFolder opened(folder, OwnFolder::Rule::Family);
        ASSERT_TRUE(opened.Refused());
        const QString line = HomeFolders::Refusal(opened);
        const QString fix = r.fix.contains(QStringLiteral("%1")) ? r.fix.arg(folder) : r.fix;
        EXPECT_TRUE(line.endsWith(QStringLiteral("; fix: ") + fix + QLatin1Char(')'))) << line.toStdString();
        EXPECT_FALSE(line.contains(QStringLiteral("chown root"))) << line.toStdString();
    }
}
