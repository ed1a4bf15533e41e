// The mail input's MailIn and MailOut, made at its start: each is made inside
// the database folder as the home's rule opens it, with the family's mode
// whatever the umask; a database folder others may write holds none made
// there, and a MailIn its group may write is no folder of the family's: the
// start is refused either way.
#include "support/FixtureModes.h"
#include "support/ZlTest.h"

#include "inputs/mail/mdlZLGMail.h"
#include "shared/process/ProcessContext.h"

#include <QFile>

#include <sys/stat.h>
#include <unistd.h>

namespace {

class MailFoldersMade : public ZlTest {
protected:
    static void chmodTo(const QString& file, mode_t mode) { ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), mode), 0); }
    static bool there(const QString& file)
    {
        struct stat st {};
        return ::lstat(QFile::encodeName(file).constData(), &st) == 0;
    }
    static mode_t modeOf(const QString& file)
    {
        struct stat st {};
        return ::stat(QFile::encodeName(file).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
    }
};

TEST_F(MailFoldersMade, OnlyInsideADatabaseFolderTheRulePasses)
{
    const QString db = path(QStringLiteral("Database"));
    ASSERT_TRUE(FixtureModes::Folder(db));
    ctx().DB_Dir = db + QLatin1Char('/');
    const QString in = db + QStringLiteral("/MailIn");
    const QString out = db + QStringLiteral("/MailOut");

    ::umask(002);
    EXPECT_TRUE(mdlZLGMail::MakeMailFolders());
    EXPECT_EQ(modeOf(in), mode_t(0750));
    EXPECT_EQ(modeOf(out), mode_t(0750));
    ASSERT_EQ(::rmdir(QFile::encodeName(in).constData()), 0);
    ASSERT_EQ(::rmdir(QFile::encodeName(out).constData()), 0);

    // Others may write the database folder: nothing is made in it.
    chmodTo(db, 0757);
    EXPECT_FALSE(mdlZLGMail::MakeMailFolders());
    EXPECT_FALSE(there(in));
    EXPECT_FALSE(there(out));
    chmodTo(db, 0750);

    // A MailIn there already that its group may write is refused as it is.
    ASSERT_EQ(::mkdir(QFile::encodeName(in).constData(), 0750), 0);
    chmodTo(in, 0770);
    EXPECT_FALSE(mdlZLGMail::MakeMailFolders());
    EXPECT_EQ(modeOf(in), mode_t(0770));
}

}  // namespace
