// Every road that makes a folder of the family (the common folder helpers,
// the folder walk that makes what is missing, the mailbox folders, the
// registry's own folder) gives it its mode and no other, under a desktop
// user's loose umask (002) and a tight one (077) alike: a folder made one
// bit looser is refused by the programs, one bit tighter shuts out the
// family's group. A folder already there keeps its mode.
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
    ASSERT_TRUE(FolderMaker::Make(path(QStringLiteral("open")), 0775));
    EXPECT_EQ(modeOf(path(QStringLiteral("open"))), 0775u);
    EXPECT_TRUE(FolderMaker::Make(path(QStringLiteral("open/new"))));
    EXPECT_EQ(modeOf(path(QStringLiteral("open"))), 0775u);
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
    EXPECT_EQ(level, path(QStringLiteral("f/sub")));
    EXPECT_FALSE(FolderMaker::Make(path(QStringLiteral("f"))));
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("f/sub"))));
}

}  // namespace
