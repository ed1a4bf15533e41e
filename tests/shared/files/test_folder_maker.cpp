// Every road that makes a folder of the family (the common folder helpers,
// the folder walk that makes what is missing, the mailbox folders, the
// registry's own folder) gives it its mode and no other, under a desktop
// user's loose umask (002) and a tight one (077) alike: a folder made one
// bit looser is refused by the programs, one bit tighter shuts out the
// family's group. A folder already there keeps its mode.
#include "support/TrustedFolder.h"
#include "support/ZlTest.h"

#include "shared/files/FolderMaker.h"
#include "shared/files/MailboxFolders.h"
#include "shared/files/OwnFolder.h"
#include "shared/files/mdlZLCommonFiles.h"
#include "shared/log/ZlError.h"
#include "shared/process/ProcessContext.h"
#include "shared/registry/mdlZLRegistry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <functional>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

namespace {

class FolderMakerTest : public ZlTest {
protected:
    void TearDown() override
    {
        ::umask(saved_);
        ZlTest::TearDown();
    }
    static mode_t modeOf(const QString& p)
    {
        struct stat st {};
        return ::lstat(QFile::encodeName(p).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
    }
    mode_t saved_ = ::umask(022);
};

TEST_F(FolderMakerTest, EveryRoadMakesItsModeWhateverTheUmask)
{
    struct Road {
        const char* name;
        std::function<bool(const QString& folder)> make;  // folder is "<base>/a/b"
        const char* madeFolder;                           // relative to base: the last level made
        mode_t mode;                                      // of that level
        mode_t wayMode;                                   // of "a", made on its way
    };
    const Road roads[] = {
        {"makedir", [](const QString& f) { return mdlZLCommon::makedir(f); }, "a/b", 0750, 0750},
        {"makedir with a mode", [](const QString& f) { return mdlZLCommon::makedir(f, 0700); }, "a/b", 0700, 0750},
        {"MakeDirTree", [](const QString& f) { mdlZLCommon::MakeDirTree(f + QLatin1Char('/')); return true; }, "a/b", 0750, 0750},
        {"the folder walk", [](const QString& f) { return OwnFolder(f, OwnFolder::Rule::Owned, 0750).IsOpen(); }, "a/b", 0750, 0750},
        {"the export walk", [](const QString& f) { return OwnFolder(f, OwnFolder::Rule::Trusted, 0755).IsOpen(); }, "a/b", 0755, 0755},
        {"the mailboxes folder",
         [](const QString& f) {
             ctx().DB_Dir = f + QLatin1Char('/');
             return MailboxFolders::MakeBoxes();
         },
         "a/b/MailBoxes", 0750, 0750},
        {"the user registry",
         [](const QString&) {
             mdlZLRegistry::CreateKey(QStringLiteral("Software\\Test"), HKEY_CURRENT_USER);
             return true;
         },
         ".config/zephlink", 0700, 0750},
    };
    for (const mode_t mask : {mode_t(002), mode_t(077)}) {
        for (const Road& r : roads) {
            SCOPED_TRACE(QStringLiteral("%1 under umask %2").arg(QLatin1String(r.name)).arg(mask, 3, 8, QLatin1Char('0')).toStdString());
            // The user registry lives in $HOME, which is the test's home.
            const QString base = QString::fromLatin1(r.madeFolder).startsWith(QLatin1Char('.')) ? home() : path(QStringLiteral("t"));
            ASSERT_TRUE(FolderMaker::Make(base, 0755, 0755));
            ::umask(mask);
            EXPECT_TRUE(r.make(base + QStringLiteral("/a/b")));
            ::umask(022);
            const QString made = base + QLatin1Char('/') + QLatin1String(r.madeFolder);
            EXPECT_EQ(modeOf(made), r.mode);
            EXPECT_EQ(modeOf(made.left(made.lastIndexOf(QLatin1Char('/')))), r.wayMode);
            ASSERT_TRUE(QDir(path(QStringLiteral("t"))).removeRecursively());
            ASSERT_TRUE(QDir(path(QStringLiteral(".config"))).removeRecursively());
            ResetProcessContext();
        }
    }
}

// A folder already there keeps its mode, a new one in it gets its own; what
// stands in the way fails the level below it, which is named.
TEST_F(FolderMakerTest, WhatIsThereStaysAsItIs)
{
    ::umask(002);
    ASSERT_TRUE(FolderMaker::Make(path(QStringLiteral("open")), 0755));
    EXPECT_EQ(modeOf(path(QStringLiteral("open"))), 0755u);
    EXPECT_TRUE(FolderMaker::Make(path(QStringLiteral("open/new"))));
    EXPECT_EQ(modeOf(path(QStringLiteral("open"))), 0755u);
    EXPECT_EQ(modeOf(path(QStringLiteral("open/new"))), 0750u);
    // A set-group-ID parent passes its group on to what is made in it.
    ASSERT_EQ(::chmod(QFile::encodeName(path(QStringLiteral("open/new"))).constData(), 02750), 0);
    if (modeOf(path(QStringLiteral("open/new"))) == 02750) {
        EXPECT_TRUE(FolderMaker::Make(path(QStringLiteral("open/new/shared")), 0750));
        EXPECT_EQ(modeOf(path(QStringLiteral("open/new/shared"))), 02750u);
    }

    writeFile(path(QStringLiteral("f")), "a file in the way");
    QString level;
    EXPECT_EQ(FolderMaker::MakePath(path(QStringLiteral("f/sub/deeper")), FolderMaker::kMode, &level), ENOTDIR);
    EXPECT_EQ(level, path(QStringLiteral("f")));
    EXPECT_FALSE(FolderMaker::Make(path(QStringLiteral("f"))));
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("f/sub"))));
}

// A home whose whole way nobody else may write: the operator's own link is
// followed only on such a way (never under /tmp).
class FolderMakerOnATrustedWay : public FolderMakerTest {
protected:
    FolderMakerOnATrustedWay() { TrustedFolder::NextHome() = true; }
};

// Every level met on the way is judged before anything is made in it or
// gone through: a link of another account's, a folder its group may write
// (whoever may write it could swap the next level) or another account's
// folder where ours is asked for is refused with its line, and nothing is
// made where it leads. The operator's own link (ours, on a way nobody else
// may write) is followed, and the folder is made in its target.
TEST_F(FolderMakerOnATrustedWay, EveryLevelIsJudgedBeforeItIsMadeIntoOrFollowed)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "planting another account's link or folder takes root";
    constexpr uid_t kOther = 4242;
    const auto native = [](const QString& p) { return QFile::encodeName(p); };
    struct Case {
        const char* what;
        std::function<bool(const QString& way, const QString& elsewhere)> plant;  // at <base>/way
        const char* asked;  // relative to base: the folder asked for
        int err;            // 0: made
        const char* made;   // relative to base: where the folder is made (or would be)
        const char* named;  // relative to base: what the failure names
    } cases[] = {
        {"another account's link on the way",
         [&](const QString& way, const QString& elsewhere) {
             return ::symlink(native(elsewhere).constData(), native(way).constData()) == 0 &&
                    ::lchown(native(way).constData(), kOther, kOther) == 0;
         },
         "way/new", ELOOP, "elsewhere/new", "way"},
        {"another account's link as the folder itself",
         [&](const QString& way, const QString& elsewhere) {
             return ::symlink(native(elsewhere + QStringLiteral("/new")).constData(), native(way).constData()) == 0 &&
                    ::lchown(native(way).constData(), kOther, kOther) == 0;
         },
         "way", ELOOP, "elsewhere/new", "way"},
        {"a folder on the way its group may write",
         [&](const QString& way, const QString&) {
             return FolderMaker::MakeAt(AT_FDCWD, native(way).constData(), 0775) == 0;
         },
         "way/new", EACCES, "way/new", "way/"},
        {"a folder on the way others may write",
         [&](const QString& way, const QString&) {
             return FolderMaker::MakeAt(AT_FDCWD, native(way).constData(), 0757) == 0;
         },
         "way/new", EACCES, "way/new", "way/"},
        {"another account's folder on the way",
         [&](const QString& way, const QString&) {
             return FolderMaker::MakeAt(AT_FDCWD, native(way).constData(), 0750) == 0 &&
                    ::chown(native(way).constData(), kOther, kOther) == 0;
         },
         "way/new", EACCES, "way/new", "way/"},
        {"another account's folder where ours is asked for",
         [&](const QString& way, const QString&) {
             return FolderMaker::MakeAt(AT_FDCWD, native(way).constData(), 0750) == 0 &&
                    ::chown(native(way).constData(), kOther, kOther) == 0;
         },
         "way", EACCES, "way/new", "way/"},
        {"our own link on a way nobody else may write",
         [&](const QString& way, const QString& elsewhere) {
             return ::symlink(native(elsewhere).constData(), native(way).constData()) == 0;
         },
         "way/new", 0, "elsewhere/new", nullptr},
        {"our own folder already there",
         [&](const QString& way, const QString&) {
             return FolderMaker::MakeAt(AT_FDCWD, native(way).constData(), 0700) == 0;
         },
         "way/new", 0, "way/new", nullptr},
    };
    for (const mode_t mask : {mode_t(002), mode_t(022)}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(QStringLiteral("%1 under umask %2").arg(QLatin1String(c.what)).arg(mask, 3, 8, QLatin1Char('0')).toStdString());
            const QString base = path(QStringLiteral("t"));
            ASSERT_TRUE(FolderMaker::Make(base + QStringLiteral("/elsewhere"), 0750, 0750));
            ASSERT_TRUE(c.plant(base + QStringLiteral("/way"), base + QStringLiteral("/elsewhere")));
            ::umask(mask);
            const QString asked = base + QLatin1Char('/') + QLatin1String(c.asked);
            QString level, refusal;
            const int err = FolderMaker::MakePath(asked, 0750, &level, FolderMaker::kMode, OwnFolder::Rule::Owned, &refusal);
            ::umask(022);
            const QString made = base + QLatin1Char('/') + QLatin1String(c.made);
            EXPECT_EQ(err, c.err) << refusal.toStdString();
            if (c.err == 0) {
                EXPECT_EQ(modeOf(made), 0750u);
                EXPECT_TRUE(refusal.isEmpty()) << refusal.toStdString();
            } else {
                EXPECT_FALSE(QFileInfo::exists(made));
                const QString named = base + QLatin1Char('/') + QLatin1String(c.named);
                EXPECT_EQ(level, named);
                EXPECT_TRUE(refusal.startsWith(QStringLiteral("Folder "))) << refusal.toStdString();
                EXPECT_TRUE(refusal.contains(named)) << refusal.toStdString();
                EXPECT_FALSE(FolderMaker::Make(asked));
            }
            // The home's rule on the folder as the programs open it: the
            // same answer, never a folder made through what was refused.
            EXPECT_EQ(FolderMaker::Open(asked).IsOpen(), c.err == 0);
            ASSERT_TRUE(QDir(base).removeRecursively());
        }
    }
}

}  // namespace
