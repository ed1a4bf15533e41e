// A name of the family's own looked up in any letter case: the folder's own
// spelling is found through the folder as the rule opened it; a folder the
// rule refuses (a link another account put there, a folder its group may
// write) is not listed, and the name comes back as asked, so that whatever
// then opens it meets the rule and says so. And a folder made by the rule
// (the spool, work, web and drop folders the programs make) is made inside
// the folders on its way as walked: none beyond a folder the rule refuses.
#include "support/FixtureModes.h"
#include "support/ZlTest.h"

#include "shared/files/OwnFolder.h"
#include "shared/files/PickedFile.h"

#include <QFile>

#include <functional>

#include <sys/stat.h>
#include <unistd.h>

namespace {

class ByRuleTest : public ZlTest {
protected:
    static void chmodTo(const QString& file, mode_t mode) { ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), mode), 0); }
};

TEST_F(ByRuleTest, TheFoldersOwnSpellingIsFoundOnlyInAFolderTheRulePasses)
{
    ASSERT_TRUE(FixtureModes::Folder(path(QStringLiteral("Database"))));
    const QString asked = path(QStringLiteral("Database/sqlserverconnectionstring.txt"));
    const QString spelled = path(QStringLiteral("Database/SqlServerConnectionString.txt"));
    // Nothing there: the name as asked.
    EXPECT_EQ(OwnFolder::FindNoCase(asked), asked);
    writeFile(spelled, "host=x");
    EXPECT_EQ(OwnFolder::FindNoCase(asked), spelled);
    // The exact name wins over another spelling beside it.
    writeFile(asked, "host=y");
    EXPECT_EQ(OwnFolder::FindNoCase(asked), asked);
    ASSERT_TRUE(QFile::remove(asked));

    struct Case {
        const char* what;
        std::function<void()> make;
        std::function<void()> undo;
    };
    const QString folder = path(QStringLiteral("Database"));
    const QString moved = path(QStringLiteral("Database.real"));
    const Case cases[] = {
        {"the folder open to its group", [&] { chmodTo(folder, 0770); }, [&] { chmodTo(folder, 0750); }},
        {"the folder open to others", [&] { chmodTo(folder, 0757); }, [&] { chmodTo(folder, 0750); }},
        {"a link at the folder's name on a way its group may write",
         [&] {
             ASSERT_EQ(::rename(QFile::encodeName(folder).constData(), QFile::encodeName(moved).constData()), 0);
             ASSERT_EQ(::symlink(QFile::encodeName(moved).constData(), QFile::encodeName(folder).constData()), 0);
             chmodTo(path(QString()), 0770);
         },
         [&] {
             chmodTo(path(QString()), 0750);
             ASSERT_EQ(::unlink(QFile::encodeName(folder).constData()), 0);
             ASSERT_EQ(::rename(QFile::encodeName(moved).constData(), QFile::encodeName(folder).constData()), 0);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.make();
        EXPECT_EQ(OwnFolder::FindNoCase(asked), asked);
        c.undo();
        EXPECT_EQ(OwnFolder::FindNoCase(asked), spelled);
    }
    // A bare folder path, or one ending in "/", is handed back as it is.
    EXPECT_EQ(OwnFolder::FindNoCase(folder + QLatin1Char('/')), folder + QLatin1Char('/'));
}

// A folder the person picked (an import's or export's) is theirs, read with
// their rights: its spelling is found whatever its mode.
TEST_F(ByRuleTest, APickedFoldersSpellingIsFoundWhateverItsMode)
{
    ASSERT_TRUE(FixtureModes::Folder(path(QStringLiteral("export"))));
    const QString asked = path(QStringLiteral("export/pininfo.txt"));
    const QString spelled = path(QStringLiteral("export/PinInfo.TXT"));
    EXPECT_EQ(PickedFile::FindNoCase(asked), asked);
    writeFile(spelled, "1");
    EXPECT_EQ(PickedFile::FindNoCase(asked), spelled);
    chmodTo(path(QStringLiteral("export")), 0777);
    EXPECT_EQ(PickedFile::FindNoCase(asked), spelled);
    chmodTo(path(QStringLiteral("export")), 0750);
}

// A folder made by the rule is made inside the folders on its way as
// walked, so none is made beyond a folder the rule refuses (the home's rule
// and the drop folders' alike), and one made gets its mode whatever the
// umask.
TEST_F(ByRuleTest, AFolderIsMadeOnlyOnAWayTheRulePasses)
{
    for (const OwnFolder::Rule rule : {OwnFolder::Rule::Owned, OwnFolder::Rule::Trusted}) {
        SCOPED_TRACE(int(rule));
        const QString top = path(rule == OwnFolder::Rule::Owned ? QStringLiteral("Database") : QStringLiteral("drop"));
        ASSERT_TRUE(FixtureModes::Folder(top));
        const QString made = top + QStringLiteral("/MailOut");
        {
            const OwnFolder folder(made, rule, 0750);
            ASSERT_TRUE(folder.IsOpen()) << folder.RefusalLine().toStdString();
        }
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(made).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, mode_t(0750));
        for (const mode_t open : {mode_t(0777), mode_t(0757)}) {
            chmodTo(top, open);
            const QString beyond = top + QStringLiteral("/MailIn/deeper");
            const OwnFolder refused(beyond, rule, 0750);
            EXPECT_FALSE(refused.IsOpen());
            EXPECT_TRUE(refused.Refused());
            EXPECT_TRUE(refused.RefusalLine().contains(QStringLiteral("others may write"))) << refused.RefusalLine().toStdString();
            EXPECT_NE(::lstat(QFile::encodeName(top + QStringLiteral("/MailIn")).constData(), &st), 0);
            chmodTo(top, 0750);
        }
    }
}

}  // namespace
