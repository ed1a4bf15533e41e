// What the mail pages write into the mailbox folders: the POP3 login file as
// the mail server checks it, the aliases list and alias folders, and a
// rename into a folder that is already there, which must lose no message.
#include "support/MailboxHomeTest.h"

#include "servers/mail/Mailboxes.h"
#include "shared/files/MailboxFolders.h"
#include "shared/process/ProcessContext.h"
#include "shared/text/mdlZLCommonScramble.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

class MailboxPageWrites : public MailboxHomeTest {
protected:
    QString read(const QString& rel) const
    {
        QFile f(box(rel));
        return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()) : QStringLiteral("(none)");
    }
};

TEST_F(MailboxPageWrites, PasswordIsWhatTheLoginChecksAndTheLockGoes)
{
    for (const char* secret : {"pw", "it's 100%", "\xe9t\xe9"}) {
        SCOPED_TRACE(secret);
        const QString pw = QString::fromLatin1(secret);
        writeFile(box("anna/lock"), "Mailbox is locked\r\n");
        ASSERT_TRUE(MailboxFolders::WritePassword("anna", mdlZLCommon::Scramble(pw)));
        EXPECT_TRUE(Mailboxes::MailboxPasswordMatches(MailboxFolders::BoxesDir(), "anna", pw));
        EXPECT_FALSE(Mailboxes::MailboxPasswordMatches(MailboxFolders::BoxesDir(), "anna", pw + "x"));
        EXPECT_FALSE(QFileInfo::exists(box("anna/lock")));
        EXPECT_TRUE(read("anna/password").endsWith("\r\n"));
    }
    for (const char* hostile : {"../x", "a/b", "", ".."})
        EXPECT_FALSE(MailboxFolders::WritePassword(QString::fromLatin1(hostile), "x")) << hostile;
    EXPECT_FALSE(QFileInfo::exists(path("db/x")));
}

TEST_F(MailboxPageWrites, AliasesListAndFoldersNameTheirMailbox)
{
    ASSERT_TRUE(MailboxFolders::WriteAliases("anna", {"sales", "info"}));
    ASSERT_TRUE(MailboxFolders::WriteAlias("sales", "anna"));
    ASSERT_TRUE(MailboxFolders::WriteAlias("info", "anna"));
    EXPECT_EQ(read("anna/aliases"), "sales\r\ninfo\r\n");
    EXPECT_EQ(MailboxFolders::Aliases("anna"), (QStringList{"sales", "info"}));
    EXPECT_EQ(MailboxFolders::AliasOwner("sales"), "anna");
    EXPECT_EQ(MailboxFolders::AliasOwner("anna"), QString());
    // An alias folder holding mail of its own stays when the alias goes.
    writeFile(box("info/kept.msg"), "mail");
    MailboxFolders::RemoveAlias("sales");
    MailboxFolders::RemoveAlias("info");
    EXPECT_FALSE(QFileInfo::exists(box("sales")));
    EXPECT_TRUE(QFileInfo::exists(box("info/kept.msg")));
    EXPECT_FALSE(QFileInfo::exists(box("info/alias")));
    ASSERT_TRUE(MailboxFolders::WriteAliases("anna", {}));
    EXPECT_FALSE(QFileInfo::exists(box("anna/aliases")));
}

TEST_F(MailboxPageWrites, RenameIntoAnExistingFolderLosesNoMessage)
{
    writeFile(box("old/password"), "x\r\n");
    writeFile(box("old/m1.msg"), "first");
    writeFile(box("old/clash.msg"), "old clash");
    writeFile(box("old/aliases"), "al\r\n");
    writeFile(box("al/alias"), "old\r\n");
    writeFile(box("new/clash.msg"), "new clash");
    EXPECT_FALSE(MailboxFolders::RenameMailbox("old", "new"));
    // Every message that could move moved; the one whose name was taken
    // stays in the old folder, which stays with it.
    EXPECT_EQ(read("new/m1.msg"), "first");
    EXPECT_EQ(read("new/clash.msg"), "new clash");
    EXPECT_EQ(read("old/clash.msg"), "old clash");
    EXPECT_EQ(read("new/aliases"), "al\r\n");
    EXPECT_EQ(read("al/alias"), "new\r\n");
    EXPECT_FALSE(QFileInfo::exists(box("old/password")));
    // Without a clash the old folder goes.
    QFile::remove(box("new/clash.msg"));
    EXPECT_TRUE(MailboxFolders::RenameMailbox("old", "new"));
    EXPECT_FALSE(QFileInfo::exists(box("old")));
    EXPECT_EQ(read("new/clash.msg"), "old clash");
    // Into a folder not there: moved whole.
    EXPECT_TRUE(MailboxFolders::RenameMailbox("new", "third"));
    EXPECT_EQ(read("third/m1.msg"), "first");
    EXPECT_EQ(read("al/alias"), "third\r\n");
}

}  // namespace
