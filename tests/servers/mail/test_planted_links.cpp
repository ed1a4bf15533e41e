// A home that another account of the family's group may write can have a
// link planted where the programs expect a folder of their own: the filters'
// tmp/, the run folder and a lock in it, a mailbox's folder, the home itself
// at set-up. None of them is followed: the road refuses it with a line that
// says so, and the folder the link points at (a private one of the
// service's account) keeps its mode and its contents.
#include "support/FixtureModes.h"
#include "support/TrustedFolder.h"
#include "support/ZlTest.h"

#include "servers/common/ServerLog.h"
#include "servers/mail/MailFiles.h"
#include "servers/mail/MailFilters.h"
#include "servers/mail/MailSettings.h"
#include "servers/mail/Mailboxes.h"
#include "shared/text/mdlZLCommonScramble.h"
#include "shared/forms/ModuleEntry.h"
#include "shared/input/InputFilters.h"
#include "shared/log/mdlZLErrorLogging.h"
#include "shared/process/ProcessContext.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <functional>

#include <sys/stat.h>
#include <unistd.h>

namespace {

class PlantedLinks : public ZlTest {
protected:
    void SetUp() override
    {
        ZlTest::SetUp();
        ctx().log_level = 2;
        ctx().log_to_disk = true;
        secret = path(QStringLiteral("secret"));
        ASSERT_TRUE(FixtureModes::Folder(secret, 0700));
        writeFile(secret + QStringLiteral("/keep"), "private");
        // The mail server's login reads a password kept there.
        writeFile(secret + QStringLiteral("/password"), mdlZLCommon::Scramble(QStringLiteral("pw")).toLatin1() + "\r\n");
        for (const char* f : {"keep", "password"})
            ASSERT_EQ(::chmod(QFile::encodeName(secret + QLatin1Char('/') + QLatin1String(f)).constData(), 0600), 0);
    }

    // A link at name (relative to the home) to target, made by another
    // account where the test may give it away.
    void plant(const QString& name, const QString& target)
    {
        const QString at = path(name);
        ASSERT_TRUE(FixtureModes::Folder(QFileInfo(at).path()));
        ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(at).constData()), 0) << name.toStdString();
        TrustedFolder::Foreign(at);
    }

    static mode_t modeOf(const QString& p)
    {
        struct stat st {};
        return ::lstat(QFile::encodeName(p).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
    }

    QString ownLog() const { return mdlZLErrorLogging::OwnLogQueue().join(QLatin1Char('\n')); }

    QString secret;
};

struct Road {
    const char* name;
    const char* link;    // planted at this name of the home
    const char* target;  // pointing here, relative to the secret folder
    const char* line;    // the refusal said, before the path
    const char* refused; // the path the line names, relative to the home ("" the home)
    std::function<QString()> run;  // what the road said
};

TEST_F(PlantedLinks, AreRefusedAndLeaveTheirTargetAsItWas)
{
    const Road roads[] = {
        {"the filters' tmp/", "tmp", "", "Folder is a link - not used: ", "tmp/",
         [this] {
             const QString folder = InputFilters::ExchangeFolder();
             EXPECT_NE(folder, path(QStringLiteral("tmp/")));
             return ownLog();
         }},
        {"the run folder", "run", "", "Folder is a link - not used: ", "run/",
         [this] {
             testing::internal::CaptureStderr();
             EXPECT_TRUE(ModuleEntry::AcquireSingleInstance(QStringLiteral("ZLPlanted")));
             return QString::fromLocal8Bit(testing::internal::GetCapturedStderr()) + ownLog();
         }},
        // A lock's name pointing at a file not there yet, which the open
        // would have made.
        {"a lock", "run/ZLPlanted.lock", "made.lock", "Lock file is a link - not used: ", "run/ZLPlanted.lock",
         [this] {
             testing::internal::CaptureStderr();
             EXPECT_TRUE(ModuleEntry::AcquireSingleInstance(QStringLiteral("ZLPlanted")));
             return QString::fromLocal8Bit(testing::internal::GetCapturedStderr()) + ownLog();
         }},
        {"a mailbox receiving mail", "Database/MailBoxes/kim", "", "Folder is a link - not used: ",
         "Database/MailBoxes/kim/",
         [this] {
             MailSettings s;
             s.DB_Dir = path(QStringLiteral("Database/"));
             s.ServerDomain = QStringLiteral("example.com");
             EXPECT_TRUE(FixtureModes::Folder(s.MailInDir()));
             const QString work = path(QStringLiteral("work.msg"));
             ZlTest::writeFile(work, "Subject: hi\r\n\r\nfor kim\r\n");
             MailFiles::SmtpEnvelope env;
             env.Sender = QStringLiteral("ann@example.org");
             env.Recipients = {QStringLiteral("kim@example.com")};
             TLog log;
             TLog spam;
             // A refused folder is a failed copy: the client hears it and
             // tries again, and nothing of the message is kept meanwhile.
             QFile in(work);
             EXPECT_TRUE(in.open(QIODevice::ReadOnly));
             EXPECT_EQ(MailFiles::FileMessage(env, in.handle(), false, s, MailLists(), log, spam),
                       QStringLiteral("451 Requested action aborted: local error in processing"));
             EXPECT_TRUE(QDir(s.MailInDir()).entryList(QDir::Files).isEmpty());
             return log.Messages.join(QLatin1Char('\n'));
         }},
        // The login names the refusal (the client hears one reply for all).
        {"a mailbox's login", "Database/MailBoxes/kim", "", "Folder is a link - not used: ", "Database/MailBoxes/kim/",
         [this] {
             return Mailboxes::CheckMailboxLogin(path(QStringLiteral("Database/MailBoxes/")), QStringLiteral("kim"),
                                                 QStringLiteral("pw"));
         }},
        {"the home at set-up", "newhome", "", "Folder is a link - not used: ", "newhome/",
         [this] {
             QProcess setup;
             QProcessEnvironment env = environment();
             env.insert(QStringLiteral("ZEPHLINK_HOME"), path(QStringLiteral("newhome")));
             setup.setProcessEnvironment(env);
             setup.start(ZlTest::program(QStringLiteral("zlsetup")), {});
             EXPECT_TRUE(setup.waitForFinished(60000));
             EXPECT_EQ(setup.exitCode(), 1);
             return QString::fromLocal8Bit(setup.readAllStandardOutput() + setup.readAllStandardError());
         }},
    };
    for (const Road& r : roads) {
        SCOPED_TRACE(r.name);
        plant(QLatin1String(r.link), secret + QLatin1Char('/') + QLatin1String(r.target));
        const QString said = r.run();
        EXPECT_TRUE(said.contains(QLatin1String(r.line) + path(QLatin1String(r.refused)))) << said.toStdString();
        EXPECT_EQ(modeOf(secret), 0700u);
        EXPECT_EQ(QDir(secret).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
                  (QStringList{QStringLiteral("keep"), QStringLiteral("password")}));
        EXPECT_EQ(readFile(secret + QStringLiteral("/keep")), "private");
        EXPECT_EQ(modeOf(secret + QStringLiteral("/keep")), 0600u);
        ASSERT_TRUE(QFile::remove(path(QLatin1String(r.link))));
        mdlZLErrorLogging::OwnLogQueue().clear();
    }
}

// The folders the roads make where nothing stands are theirs, with the
// family's mode, under a desktop user's loose umask and a tight one alike;
// the lock is a file of the run folder that the family's group may read (a
// flock needs no more).
TEST_F(PlantedLinks, WhereNothingStandsTheFoldersAreMadeWithTheirMode)
{
    for (const mode_t mask : {mode_t(002), mode_t(077)}) {
        SCOPED_TRACE(mask);
        const mode_t saved = ::umask(mask);
        EXPECT_EQ(InputFilters::ExchangeFolder(), path(QStringLiteral("tmp/")));
        EXPECT_TRUE(ModuleEntry::AcquireSingleInstance(QStringLiteral("ZLPlanted%1").arg(mask)));
        ::umask(saved);
        EXPECT_EQ(modeOf(path(QStringLiteral("tmp"))), 0750u);
        EXPECT_EQ(modeOf(path(QStringLiteral("run"))), 0750u);
        EXPECT_EQ(modeOf(path(QStringLiteral("run/ZLPlanted%1.lock").arg(mask))), 0640u);
        EXPECT_TRUE(ownLog().isEmpty()) << ownLog().toStdString();
        for (const char* f : {"tmp", "run"})
            ASSERT_TRUE(QDir(path(QLatin1String(f))).removeRecursively());
    }
}

// A mailbox folder the family's group may write, or another account's, is
// refused where it is opened, for that mailbox alone and with its line: no
// mail is filed into it and its login is refused, while the other mailbox
// of the same mail and its login work on.
TEST_F(PlantedLinks, AMailboxFolderOthersMayWriteRefusesItsMailAndItsLogin)
{
    struct Case {
        const char* name;
        mode_t mode;
        bool foreign;  // given to another account (needs root)
        const char* why;
    };
    const Case cases[] = {{"open to its group", 0775, false, "is writable by its group"},
                          {"open to others", 0757, false, "is writable by others"},
                          {"another account's", 0750, true, "is not owned by the service"}};
    MailSettings s;
    s.DB_Dir = path(QStringLiteral("Database/"));
    s.ServerDomain = QStringLiteral("example.com");
    ASSERT_TRUE(FixtureModes::Folder(s.MailInDir()));
    const QString boxes = path(QStringLiteral("Database/MailBoxes/"));
    const QByteArray password = mdlZLCommon::Scramble(QStringLiteral("pw")).toLatin1() + "\r\n";
    for (const char* box : {"kim", "ann"}) {
        ASSERT_TRUE(FixtureModes::Folder(boxes + QLatin1String(box), 0750));
        writeFile(boxes + QLatin1String(box) + QStringLiteral("/password"), password);
    }
    const QString work = path(QStringLiteral("work.msg"));
    writeFile(work, "Subject: hi\r\n\r\nfor kim and ann\r\n");
    const auto msgs = [&](const char* box) {
        return QDir(boxes + QLatin1String(box)).entryList({QStringLiteral("*.msg")}, QDir::Files).size();
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.foreign && ::geteuid() != 0)
            continue;
        const QString kim = boxes + QStringLiteral("kim");
        ASSERT_EQ(::chmod(QFile::encodeName(kim).constData(), c.mode), 0);
        if (c.foreign) {
            ASSERT_TRUE(TrustedFolder::Foreign(kim));
        }
        MailFiles::SmtpEnvelope env;
        env.Sender = QStringLiteral("bob@example.org");
        env.Recipients = {QStringLiteral("kim@example.com"), QStringLiteral("ann@example.com")};
        TLog log;
        TLog spam;
        const qsizetype annBefore = msgs("ann");
        // The copy for kim cannot be made: the mail is refused whole, so
        // the sender's retry files it once, and ann's mailbox gets no half.
        QFile in(work);
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        EXPECT_TRUE(MailFiles::FileMessage(env, in.handle(), false, s, MailLists(), log, spam).startsWith(QStringLiteral("451 ")));
        const QString said = log.Messages.join(QLatin1Char('\n'));
        EXPECT_TRUE(said.contains(QStringLiteral("Folder ") + QLatin1String(c.why) + QStringLiteral(" - not used: ") + kim +
                                  QLatin1Char('/')))
            << said.toStdString();
        EXPECT_EQ(msgs("kim"), 0);
        EXPECT_EQ(msgs("ann"), annBefore);
        // The login's line names the fix; for a folder that was open, that
        // what another account put there meanwhile must go too.
        const QString login = Mailboxes::CheckMailboxLogin(boxes, QStringLiteral("kim"), QStringLiteral("pw"));
        EXPECT_TRUE(login.startsWith(QStringLiteral("Folder ") + QLatin1String(c.why) + QStringLiteral(" - not used: ") + kim +
                                     QStringLiteral("/ (owner ")))
            << login.toStdString();
        EXPECT_EQ(login.contains(QStringLiteral("; fix: chmod g-w,o-w %1/, then remove the entries another account put in it)").arg(kim)),
                  !c.foreign)
            << login.toStdString();
        EXPECT_EQ(said.contains(login), true) << said.toStdString();
        EXPECT_EQ(Mailboxes::CheckMailboxLogin(boxes, QStringLiteral("ann"), QStringLiteral("pw")), QStringLiteral("OK"));
        Mailboxes::UnlockMailbox(boxes, QStringLiteral("ann"));
        ASSERT_EQ(::chown(QFile::encodeName(kim).constData(), ::geteuid(), ::getegid()), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(kim).constData(), 0750), 0);
    }
}

}  // namespace
