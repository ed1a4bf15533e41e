// The kept files (a connector's outcomes, the serial input's records) are
// replaced whole under their own name, owner-only whatever the umask; what
// stands at the name beforehand (nothing, an older file, a link to another
// file of the service's account, a link to nowhere) is replaced itself, and
// a link's target keeps its bytes and mode, or stays unmade.
#include "support/FixtureModes.h"
#include "support/ZlTest.h"

#include "shared/files/KeptFile.h"
#include "shared/log/ZlError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

namespace {

class KeptFileSave : public ZlTest {};

mode_t modeOf(const QString& p)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(p).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}

TEST_F(KeptFileSave, ReplacesWhateverStandsAtTheNameNeverALinksTarget)
{
    struct Case {
        const char* name;
        const char* before;  // "file", "link", "dangling" or "" for nothing
    };
    const Case cases[] = {{"nothing there", ""}, {"an older file", "file"}, {"a link to a file", "link"},
                          {"a link to nowhere", "dangling"}};
    const QString target = path(QStringLiteral("private"));
    const QString nowhere = path(QStringLiteral("never-made"));
    const mode_t old = ::umask(002);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString kept = path(QStringLiteral("Database/zlgserial.records"));
        QFile::remove(kept);
        writeFile(target, "the service's own");
        ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), 0640), 0);
        const QByteArray before = c.before;
        if (before == "file")
            writeFile(kept, "older records");
        const QString pointsTo = before == "link" ? target : before == "dangling" ? nowhere : QString();
        if (!pointsTo.isEmpty()) {
            ASSERT_EQ(::symlink(QFile::encodeName(pointsTo).constData(), QFile::encodeName(kept).constData()), 0);
        }

        KeptFile::Save(kept, "record one\r\nrecord two\r\n");

        EXPECT_FALSE(QFileInfo(kept).isSymLink());
        EXPECT_EQ(readFile(kept), "record one\r\nrecord two\r\n");
        EXPECT_EQ(modeOf(kept), 0600u);
        EXPECT_EQ(readFile(target), "the service's own");
        EXPECT_EQ(modeOf(target), 0640u);
        EXPECT_FALSE(QFileInfo::exists(nowhere));
        // Nothing but the kept file is left in its folder.
        EXPECT_EQ(QDir(path(QStringLiteral("Database"))).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  (QStringList{QStringLiteral("Backup"), QStringLiteral("zlgserial.records")}));
    }
    ::umask(old);
}

// The kept file's folder is the family's own, opened by its rule: a link
// another account left on the way, or a folder the group may write, takes no
// records elsewhere; the save fails with the folder's line.
TEST_F(KeptFileSave, TheFolderIsOpenedByTheRuleNeverByItsPath)
{
    ASSERT_TRUE(FixtureModes::Folder(path(QStringLiteral("elsewhere"))));
    const QString link = path(QStringLiteral("Linked"));
    ASSERT_EQ(::symlink(QFile::encodeName(path(QStringLiteral("elsewhere"))).constData(), QFile::encodeName(link).constData()),
              0);
    ASSERT_EQ(::lchown(QFile::encodeName(link).constData(), 4242, 4242), 0);
    ASSERT_TRUE(FixtureModes::Folder(path(QStringLiteral("Open"))));
    ASSERT_EQ(::chmod(QFile::encodeName(path(QStringLiteral("Open"))).constData(), 0775), 0);
    for (const QString& kept : {link + QStringLiteral("/zlgserial.records"), path(QStringLiteral("Open/zlgserial.records"))}) {
        SCOPED_TRACE(kept.toStdString());
        try {
            KeptFile::Save(kept, "records");
            ADD_FAILURE() << "saved";
        } catch (const ZlError& e) {
            EXPECT_EQ(e.number, 75);
            EXPECT_TRUE(e.description.contains(QStringLiteral(" - not used: "))) << e.description.toStdString();
        }
    }
    EXPECT_TRUE(QDir(path(QStringLiteral("elsewhere"))).isEmpty());
    EXPECT_TRUE(QDir(path(QStringLiteral("Open"))).isEmpty());
}

}  // namespace
