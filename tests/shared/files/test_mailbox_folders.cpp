#include "support/FixtureModes.h"
#include "support/MailboxHomeTest.h"
#include "support/Plantings.h"
#include "support/TrustedFolder.h"

#include "shared/files/MailboxFolders.h"
#include "shared/process/ProcessContext.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <utility>

namespace {

class MailboxFoldersTest : public MailboxHomeTest {
protected:
    // A mailbox with two aliases and kept mail, as the alias page writes them.
    void mailboxWithAliases(const QString& m, const QStringList& aliases)
    {
        writeFile(box(m + "/password"), "x");
        writeFile(box(m + "/D1T2.msg"), "mail");
        writeFile(box(m + "/aliases"), aliases.join("\r\n").toUtf8() + "\r\n");
        for (const QString& a : aliases)
            writeFile(box(a + "/alias"), m.toUtf8() + "\r\n");
    }
    static int modeOf(const QString& p)
    {
        struct stat st;
        return ::lstat(QFile::encodeName(p).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
    }
};

TEST_F(MailboxFoldersTest, NameRuleAndFolder)
{
    // safe: a folder name; mailbox: also a name the mail server files mail
    // for and the mail input reads back from a MailIn file's name.
    struct Row { QString name; bool safe; bool mailbox; };
    const Row rows[] = {
        {"bob", true, true}, {"Bob Smith", true, true}, {"a.b", true, true}, {"", false, false}, {".", false, false},
        {"..", false, false}, {"a..b", false, false}, {"../x", false, false}, {"a/b", false, false},
        {"a\\b", false, false}, {"c:x", false, false}, {QString("a") + QChar(10), false, false},
        {QString("a") + QChar(127), false, false}, {"ops$team", true, false}, {"billing$", true, false},
        {"$", true, false}, {" bob", true, false}, {"bob ", true, false}, {QString::fromUtf8("łukasz"), true, true},
        // No address carries mail to these, and the server drops mail to
        // "mailserver" unread.
        {"kim@corp", true, false}, {"x(y)", true, false}, {"(y", true, false}, {"y)", true, false},
        {"<kim>", true, false}, {"mailserver", true, false}, {"MailServer", true, false},
        {QString::fromUtf8("mailſerver"), true, false}, {"mailservers", true, true},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(MailboxFolders::IsSafeName(r.name), r.safe) << r.name.toStdString();
        EXPECT_EQ(MailboxFolders::Folder(r.name).isEmpty(), !r.safe) << r.name.toStdString();
        EXPECT_EQ(MailboxFolders::IsMailboxName(r.name), r.mailbox) << r.name.toStdString();
        EXPECT_EQ(MailboxFolders::NameRefusal(r.name).isEmpty(), r.mailbox) << r.name.toStdString();
    }
    // The mail server files an address of an ad-hoc domain whole, under the
    // file-name part of the rule.
    EXPECT_TRUE(MailboxFolders::IsFileName("5551234@adhoc.test"));
    EXPECT_FALSE(MailboxFolders::IsFileName("a$b@adhoc.test"));
    EXPECT_EQ(MailboxFolders::NameRefusal("kim@corp"),
              "The mailbox name cannot hold \"@\", which no mail address can carry to it");
    // The folder's spelling on disk is found whatever its case.
    QDir().rename(path("db/MailBoxes"), path("db/mailboxes"));
    EXPECT_EQ(MailboxFolders::Folder("bob"), path("db/mailboxes/bob/"));
}

TEST_F(MailboxFoldersTest, ACapitalDottedIFindsTheFolderItsNameMakes)
{
    // "İ" lowers to "i" and a combining dot, while its case fold keeps it:
    // the key must be that of the lower-case form the folder is named by.
    const QString name = QStringLiteral("İzmir");
    const QString lower = name.toLower();
    ASSERT_EQ(lower, QStringLiteral("i\u0307zmir"));
    EXPECT_TRUE(MailboxFolders::SameName(name, lower));
    EXPECT_EQ(MailboxFolders::NameKey(name), MailboxFolders::NameKey(lower));
    EXPECT_FALSE(MailboxFolders::SameName(name, QStringLiteral("izmir")));
    ASSERT_TRUE(MailboxFolders::WritePassword(name, "scr"));
    EXPECT_EQ(QDir(box("")).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList{lower});
    // A folder made by hand in capitals is found by both spellings too.
    writeFile(box("İstanbul/password"), "x");
    for (const QString& n : {QStringLiteral("İstanbul"), QStringLiteral("İstanbul").toLower()})
        EXPECT_EQ(MailboxFolders::Folder(n), box("İstanbul/")) << n.toStdString();
}

TEST_F(MailboxFoldersTest, AliasFilesRefuseANameTheirCodePageLacks)
{
    for (const auto& [alias, mailbox] : {std::pair{QStringLiteral("łódź"), QStringLiteral("anna")},
                                         std::pair{QStringLiteral("sales"), QStringLiteral("Łukasz")}}) {
        SCOPED_TRACE(alias.toStdString() + " " + mailbox.toStdString());
        MailboxFolders::Failure failure;
        EXPECT_FALSE(MailboxFolders::WriteAlias(alias, mailbox, &failure));
        EXPECT_EQ(failure.error, EILSEQ);
        EXPECT_FALSE(MailboxFolders::WriteAliases(mailbox, {alias, QStringLiteral("Łódź")}, &failure));
        EXPECT_EQ(failure.error, EILSEQ);
    }
    EXPECT_TRUE(QDir(box("")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
    EXPECT_EQ(MailboxFolders::Unstorable(QStringLiteral("Šárka")), QString());
}

TEST_F(MailboxFoldersTest, OneFolderWhateverTheCaseOfTheName)
{
    const auto folders = [&] {
        QStringList names = QDir(box("")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        names.sort();
        return names;
    };
    // A new mailbox's folder is made in lower case, however the name is typed.
    ASSERT_TRUE(MailboxFolders::WritePassword("Anna.Box", "one"));
    EXPECT_EQ(folders(), QStringList{"anna.box"});
    // A folder made in capitals by hand or by an older release is found and
    // used by every step, in every spelling of the name.
    writeFile(box("Bert.Box/D1.msg"), "kept");
    writeFile(box("Bert.Box/aliases"), "bertie\r\n");
    writeFile(box("bertie/alias"), "Bert.Box\r\n");
    for (const QString& name : {QString("bert.box"), QString("BERT.BOX"), QString("Bert.Box")})
        EXPECT_EQ(MailboxFolders::Folder(name), box("Bert.Box/")) << name.toStdString();
    EXPECT_TRUE(MailboxFolders::Exists("bert.box"));
    EXPECT_EQ(MailboxFolders::Aliases("BERT.box"), QStringList{"bertie"});
    EXPECT_EQ(MailboxFolders::AliasOwner("Bertie"), "Bert.Box");
    ASSERT_TRUE(MailboxFolders::WritePassword("bert.box", "two"));
    EXPECT_EQ(readFile(box("Bert.Box/password")), "two\r\n");
    // A change of case alone moves nothing and loses nothing.
    QString failure;
    EXPECT_TRUE(MailboxFolders::RenameMailbox("Bert.Box", "bert.box", &failure)) << failure.toStdString();
    EXPECT_TRUE(MailboxFolders::MoveMailbox("Bert.Box", "BERT.BOX", &failure)) << failure.toStdString();
    EXPECT_EQ(readFile(box("Bert.Box/D1.msg")), "kept");
    EXPECT_EQ(folders(), (QStringList{"Bert.Box", "anna.box", "bertie"}));
    EXPECT_TRUE(MailboxFolders::RemoveMailbox("BERT.BOX", &failure)) << failure.toStdString();
    EXPECT_EQ(folders(), QStringList{"anna.box"});
}

// The alias files hold their names in the alias page's code page, and the
// pages read them back in it: "Ã©" is two letters there, though its bytes
// would also pass for the UTF-8 of "é".
TEST_F(MailboxFoldersTest, AliasFilesReadBackInTheCodePageTheyAreWrittenIn)
{
    struct Row {
        QString owner;
        QByteArray bytes;
    };
    const Row rows[] = {
        {QStringLiteral("Übersee"), "\xDC" "bersee\r\n"},
        {QStringLiteral("Šárka €"), "\x8A\xE1rka \x80\r\n"},
        {QStringLiteral("Ã©quipe"), "\xC3\xA9quipe\r\n"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.owner.toStdString());
        ASSERT_TRUE(MailboxFolders::WriteAlias("sales", r.owner));
        EXPECT_EQ(readFile(box("sales/alias")), r.bytes);
        EXPECT_EQ(MailboxFolders::AliasOwner("SALES"), r.owner);
        ASSERT_TRUE(MailboxFolders::WriteAliases(r.owner, {"sales", r.owner + "-2"}));
        EXPECT_EQ(MailboxFolders::Aliases(r.owner), (QStringList{"sales", r.owner + "-2"}));
    }
}

TEST_F(MailboxFoldersTest, RemoveTakesAliasesAndLeavesWhatIsNotItsOwn)
{
    mailboxWithAliases("bob", {"robert", "bobby", "kept"});
    writeFile(box("kept/D9.msg"), "someone's mail");  // an alias folder holding more stays
    writeFile(path("db/outside.txt"), "x");
    FixtureModes::Folder(box("bob/sub"));
    QFile::link(path("db/outside.txt"), box("bob/link"));
    QString failure;
    EXPECT_FALSE(MailboxFolders::RemoveMailbox("bob", &failure));  // the subfolder keeps the folder
    EXPECT_TRUE(failure.startsWith(box("bob")));
    EXPECT_FALSE(QFileInfo::exists(box("robert")));
    EXPECT_FALSE(QFileInfo::exists(box("bobby")));
    EXPECT_TRUE(QFileInfo::exists(box("kept/D9.msg")));
    EXPECT_FALSE(QFileInfo::exists(box("kept/alias")));
    EXPECT_FALSE(QFileInfo::exists(box("bob/D1T2.msg")));
    EXPECT_TRUE(QFileInfo::exists(path("db/outside.txt")));

    QDir().rmdir(box("bob/sub"));
    QFile::remove(box("bob/link"));
    EXPECT_TRUE(MailboxFolders::RemoveMailbox("bob", &failure)) << failure.toStdString();
    EXPECT_FALSE(QFileInfo::exists(box("bob")));
}

// An "aliases" or "alias" file another account put into a mailbox folder
// while it was open (a link, another account's file, a second name, one
// the group may write) is not believed by the pages, the nightly check nor
// a removal: reading it fails refused with the line that names it, no
// alias owner is taken from it, and the removal of its mailbox removes
// nothing, least of all through it.
TEST_F(MailboxFoldersTest, AnAliasFileAnotherAccountCouldHaveWrittenIsNotBelieved)
{
    FixtureModes::Folder(path("elsewhere"), 0700);
    struct Kind {
        const char* tag;
        const char* why;
        std::function<void(const QString& at, const QByteArray& bytes)> plant;
    };
    const Kind kinds[] = {
        {"link", "is a link",
         [this](const QString& at, const QByteArray& bytes) {
             const QString target = path("elsewhere/") + QFileInfo(QFileInfo(at).path()).fileName() + QFileInfo(at).fileName();
             writeFile(target, bytes);
             ASSERT_TRUE(TrustedFolder::Link(target, at));
         }},
        {"twice", "has more than one name",
         [this](const QString& at, const QByteArray& bytes) {
             const QString target = path("elsewhere/") + QFileInfo(QFileInfo(at).path()).fileName() + QFileInfo(at).fileName();
             writeFile(target, bytes);
             ASSERT_EQ(::link(QFile::encodeName(target).constData(), QFile::encodeName(at).constData()), 0);
         }},
        {"foreign", "is not owned by root or the service",
         [this](const QString& at, const QByteArray& bytes) {
             writeFile(at, bytes);
             ASSERT_TRUE(TrustedFolder::Foreign(at));
         }},
        {"open", "is writable by its group",
         [this](const QString& at, const QByteArray& bytes) {
             writeFile(at, bytes);
             ASSERT_EQ(::chmod(QFile::encodeName(at).constData(), 0664), 0);
         }},
    };
    mailboxWithAliases("kim", {"kimmy"});
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.tag);
        if (QLatin1String(k.tag) == QLatin1String("foreign") && ::geteuid() != 0)
            continue;
        const QString m = QStringLiteral("m-%1").arg(QLatin1String(k.tag));
        const QString a = QStringLiteral("a-%1").arg(QLatin1String(k.tag));
        writeFile(box(m + "/D1.msg"), "mail");
        ASSERT_TRUE(FixtureModes::Folder(box(a)));
        k.plant(box(m + "/aliases"), "kim\r\n");
        k.plant(box(a + "/alias"), "kim\r\n");
        MailboxFolders::Failure failure;
        QStringList names;
        EXPECT_FALSE(MailboxFolders::ReadAliases(m, names, &failure));
        EXPECT_TRUE(names.isEmpty());
        EXPECT_TRUE(failure.refused);
        EXPECT_TRUE(failure.text.startsWith(QStringLiteral("File %1 - passed over: %2").arg(QLatin1String(k.why), box(m + "/aliases"))))
            << failure.text.toStdString();
        EXPECT_TRUE(MailboxFolders::Aliases(m).isEmpty());
        EXPECT_EQ(MailboxFolders::AliasOwner(a), QString());
        const OwnFolder alias = MailboxFolders::Open(a);
        QString owner;
        failure = {};
        EXPECT_FALSE(MailboxFolders::AliasOwnerIn(alias, owner, &failure));
        EXPECT_TRUE(failure.text.startsWith(QStringLiteral("File %1 - passed over: %2").arg(QLatin1String(k.why), box(a + "/alias"))))
            << failure.text.toStdString();
        // The removal stops at the list it may not believe: kim's alias
        // folder and the mailbox's mail stay.
        failure = {};
        EXPECT_FALSE(MailboxFolders::RemoveMailbox(m, &failure));
        EXPECT_TRUE(failure.refused);
        EXPECT_TRUE(QFileInfo::exists(box(m + "/D1.msg")));
        EXPECT_TRUE(QFileInfo::exists(box("kimmy/alias")));
    }
    EXPECT_EQ(MailboxFolders::Aliases("kim"), QStringList{"kimmy"});
    EXPECT_EQ(MailboxFolders::AliasOwner("kimmy"), QStringLiteral("kim"));
    for (const QString& n : QDir(path("elsewhere")).entryList(QDir::Files))
        EXPECT_EQ(readFile(path("elsewhere/") + n), "kim\r\n") << n.toStdString();
}

TEST_F(MailboxFoldersTest, HostileNamesReachNothingOutside)
{
    writeFile(path("db/zephlink.mdb"), "db");
    writeFile(path("x/alias"), "keep");
    // An aliases list naming "../x" and "..": those lines are no alias.
    writeFile(box("eve/aliases"), "../x\r\n..\r\n/etc\r\n");
    EXPECT_TRUE(MailboxFolders::Aliases("eve").isEmpty());
    EXPECT_TRUE(MailboxFolders::RemoveMailbox("eve"));
    EXPECT_TRUE(QFileInfo::exists(path("x/alias")));
    for (const QString& m : {QString(".."), QString("."), QString(""), QString("../db")}) {
        EXPECT_FALSE(MailboxFolders::RemoveMailbox(m)) << m.toStdString();
        EXPECT_FALSE(MailboxFolders::MoveMailbox("bob", m)) << m.toStdString();
    }
    EXPECT_TRUE(QFileInfo::exists(path("db/zephlink.mdb")));
    // A link standing as the mailbox folder that is not the operator's (none
    // under /tmp is) is refused with its line, never emptied.
    QFile::link(path("db"), box("linked"));
    QString failure;
    EXPECT_FALSE(MailboxFolders::RemoveMailbox("linked", &failure));
    EXPECT_EQ(failure, OwnFolder(box("linked")).RefusalLine());
    EXPECT_TRUE(QFileInfo::exists(path("db/zephlink.mdb")));
}

TEST_F(MailboxFoldersTest, MoveRewritesAliasesAndNeverReplaces)
{
    mailboxWithAliases("bob", {"robert", "bobby"});
    QString failure;
    ASSERT_TRUE(MailboxFolders::MoveMailbox("bob", "bill", &failure)) << failure.toStdString();
    EXPECT_FALSE(QFileInfo::exists(box("bob")));
    EXPECT_EQ(readFile(box("bill/D1T2.msg")), "mail");
    for (const QString& a : {QString("robert"), QString("bobby")}) {
        EXPECT_EQ(readFile(box(a + "/alias")), "bill\r\n");
        EXPECT_EQ(modeOf(box(a + "/alias")), 0640);
        EXPECT_FALSE(QFileInfo::exists(box(a + "/alias.tmp")));
    }
    // A target that is there stays as it was, and so does the source.
    writeFile(box("carol/D5.msg"), "carol's");
    EXPECT_FALSE(MailboxFolders::MoveMailbox("bill", "carol", &failure));
    EXPECT_TRUE(failure.startsWith(box("carol")));
    EXPECT_EQ(readFile(box("carol/D5.msg")), "carol's");
    EXPECT_EQ(readFile(box("bill/D1T2.msg")), "mail");
    EXPECT_EQ(readFile(box("robert/alias")), "bill\r\n");
    EXPECT_FALSE(MailboxFolders::MoveMailbox("nobody", "new", &failure));
}

TEST_F(MailboxFoldersTest, WritesAndFoldersKeepTheirModes)
{
    ::umask(0);
    ctx().DB_Dir = path("made/db/");
    ASSERT_TRUE(MailboxFolders::MakeBoxes());
    EXPECT_EQ(modeOf(path("made/db")), 0750);
    EXPECT_EQ(modeOf(path("made/db/MailBoxes")), 0750);
    EXPECT_TRUE(MailboxFolders::MakeBoxes());
    ASSERT_TRUE(MailboxFolders::WritePassword("bob", "secret"));
    EXPECT_EQ(modeOf(path("made/db/MailBoxes/bob")), 0750);
    EXPECT_EQ(readFile(path("made/db/MailBoxes/bob/password")), "secret\r\n");
    EXPECT_EQ(modeOf(path("made/db/MailBoxes/bob/password")), 0640);
    // A file where MailBoxes must stand is a failure to retry, never taken
    // for the folder.
    ctx().DB_Dir = path("file/");
    writeFile(path("file/MailBoxes"), "x");
    MailboxFolders::Failure failure;
    EXPECT_FALSE(MailboxFolders::MakeBoxes(&failure));
    EXPECT_FALSE(failure.refused);
    EXPECT_EQ(failure.error, EEXIST);
    EXPECT_TRUE(failure.text.startsWith(path("file/MailBoxes"))) << failure.text.toStdString();
}

TEST_F(MailboxFoldersTest, NewOnlyPasswordLeavesWhatIsThere)
{
    // A new mailbox: folder and file made, one line, 0640.
    EXPECT_TRUE(MailboxFolders::WritePasswordIfMissing("fresh", "scr"));
    EXPECT_EQ(readFile(box("fresh/password")), "scr\r\n");
    EXPECT_EQ(modeOf(box("fresh/password")), 0640);
    EXPECT_FALSE(QFileInfo::exists(box("fresh/.password.new")));
    // A password already there stays, a link too; a linked folder that is
    // not the operator's is refused, and nothing is written through it.
    writeFile(box("kept/password"), "old\r\n");
    EXPECT_TRUE(MailboxFolders::WritePasswordIfMissing("kept", "new"));
    EXPECT_EQ(readFile(box("kept/password")), "old\r\n");
    writeFile(path("outside"), "secret");
    FixtureModes::Folder(box("linked"));
    ASSERT_TRUE(QFile::link(path("outside"), box("linked/password")));
    EXPECT_TRUE(MailboxFolders::WritePasswordIfMissing("linked", "new"));
    EXPECT_EQ(readFile(path("outside")), "secret");
    FixtureModes::Folder(path("elsewhere"));
    ASSERT_TRUE(QFile::link(path("elsewhere"), box("dirlink")));
    MailboxFolders::Failure failure;
    EXPECT_FALSE(MailboxFolders::WritePasswordIfMissing("dirlink", "new", &failure));
    EXPECT_TRUE(failure.refused);
    EXPECT_EQ(failure.text, OwnFolder(box("dirlink")).RefusalLine());
    EXPECT_FALSE(QFileInfo::exists(path("elsewhere/password")));
    EXPECT_FALSE(MailboxFolders::WritePasswordIfMissing("../x", "new"));
}


// Where the operator's links are followed (a home on a way only root and
// this account may write), a link at a mailbox's name is that mailbox's
// folder: its aliases are read through it, a move renames the link and
// leaves its target where it is, a removal takes the mailbox's files from
// the target and then the link; one another account planted is refused with
// its line by each of them and its target keeps every byte.
// A mailbox whose "aliases" file is passed over moves nowhere, by the move
// or the rename (into a new folder, or into one there already): nothing of
// it is touched, not even its login, the planted file stays as it stands,
// and the failure is the refusal with its line. The sound file moves.
TEST_F(MailboxFoldersTest, APassedOverAliasesFileMovesNothing)
{
    for (const PlantingCase& c : PlantingCases()) {
        SCOPED_TRACE(c.name);
        mailboxWithAliases("ann", {"annal"});
        ASSERT_TRUE(Plant(c.kind, box("ann/aliases"), "annal\r\n", path("aside")));
        const QString line = QStringLiteral("File %1 - passed over: %2").arg(QLatin1String(c.why), box("ann/aliases"));
        writeFile(box("there/D9.msg"), "its own");
        for (const char* to : {"anne", "there"}) {
            SCOPED_TRACE(to);
            for (int road = 0; road < 2; ++road) {
                MailboxFolders::Failure failure;
                EXPECT_FALSE(road == 0 ? MailboxFolders::RenameMailbox("ann", QLatin1String(to), &failure)
                                       : MailboxFolders::MoveMailbox("ann", QLatin1String(to), &failure));
                EXPECT_TRUE(failure.refused);
                EXPECT_TRUE(failure.text.startsWith(line)) << failure.text.toStdString();
            }
        }
        EXPECT_EQ(readFile(box("ann/D1T2.msg")), "mail");
        EXPECT_EQ(readFile(box("ann/password")), "x");
        EXPECT_EQ(readFile(box("annal/alias")), "ann\r\n");
        EXPECT_FALSE(QFileInfo::exists(box("anne")));
        EXPECT_EQ(QDir(box("there")).entryList(QDir::Files), QStringList{"D9.msg"});
        struct stat st {};
        ASSERT_EQ(::lstat(QFile::encodeName(box("ann/aliases")).constData(), &st), 0);
        EXPECT_EQ(c.kind == Planting::Fifo, S_ISFIFO(st.st_mode));
        ASSERT_EQ(::unlink(QFile::encodeName(box("ann/aliases")).constData()), 0);
    }
    mailboxWithAliases("ann", {"annal"});
    QString failure;
    ASSERT_TRUE(MailboxFolders::RenameMailbox("ann", "anne", &failure)) << failure.toStdString();
    EXPECT_EQ(readFile(box("anne/D1T2.msg")), "mail");
    EXPECT_EQ(readFile(box("annal/alias")), "anne\r\n");
}

class LinkedMailboxFolders : public MailboxHomeTest {
public:
    LinkedMailboxFolders() { TrustedFolder::NextHome() = true; }
};

TEST_F(LinkedMailboxFolders, AreTheMailboxOrRefusedWithTheirLine)
{
    if (!TrustedFolder::Home(home()))
        GTEST_SKIP() << "no folder whose way only root and this account may write";
    const auto linked = [&](const QString& name) {
        const QString target = path("disk/" + name);
        writeFile(target + "/password", "pw\r\n");
        writeFile(target + "/D1.msg", "kept");
        writeFile(target + "/aliases", (name + "al\r\n").toUtf8());
        writeFile(box(name + "al/alias"), (name + "\r\n").toUtf8());
        EXPECT_TRUE(QFile::link(target, box(name)));
        return target;
    };
    const QString lee = linked("lee");
    EXPECT_TRUE(MailboxFolders::Exists("lee"));
    EXPECT_EQ(MailboxFolders::Refusal("lee"), QString());
    EXPECT_EQ(MailboxFolders::Aliases("lee"), QStringList{"leeal"});
    QString failure;
    ASSERT_TRUE(MailboxFolders::MoveMailbox("lee", "leo", &failure)) << failure.toStdString();
    EXPECT_EQ(QFileInfo(box("leo")).symLinkTarget(), lee);
    EXPECT_FALSE(QFileInfo::exists(box("lee")));
    EXPECT_EQ(readFile(lee + "/D1.msg"), "kept");
    EXPECT_EQ(MailboxFolders::AliasOwner("leeal"), "leo");
    ASSERT_TRUE(MailboxFolders::WritePassword("leo", "new", &failure)) << failure.toStdString();
    EXPECT_EQ(readFile(lee + "/password"), "new\r\n");
    ASSERT_TRUE(MailboxFolders::RemoveMailbox("leo", &failure)) << failure.toStdString();
    EXPECT_FALSE(QFileInfo(box("leo")).isSymLink());
    EXPECT_FALSE(QFileInfo::exists(box("leeal")));
    EXPECT_TRUE(QDir(lee).isEmpty());

    if (::geteuid() != 0)
        return;
    const QString kim = linked("kim");
    ASSERT_TRUE(TrustedFolder::Foreign(box("kim")));
    const QString line = OwnFolder(box("kim")).RefusalLine();
    EXPECT_FALSE(MailboxFolders::Exists("kim"));
    EXPECT_EQ(MailboxFolders::Refusal("kim"), line);
    struct Step {
        const char* what;
        std::function<bool(MailboxFolders::FailureOut)> run;
    } steps[] = {
        {"read", [](MailboxFolders::FailureOut f) { QStringList n; return MailboxFolders::ReadAliases("kim", n, f); }},
        {"move", [](MailboxFolders::FailureOut f) { return MailboxFolders::MoveMailbox("kim", "kit", f); }},
        {"rename", [](MailboxFolders::FailureOut f) { return MailboxFolders::RenameMailbox("kim", "kit", f); }},
        {"password", [](MailboxFolders::FailureOut f) { return MailboxFolders::WritePassword("kim", "x", f); }},
        {"new password", [](MailboxFolders::FailureOut f) { return MailboxFolders::WritePasswordIfMissing("kim", "x", f); }},
        {"aliases", [](MailboxFolders::FailureOut f) { return MailboxFolders::WriteAliases("kim", {"kimnew"}, f); }},
        {"no aliases", [](MailboxFolders::FailureOut f) { return MailboxFolders::WriteAliases("kim", {}, f); }},
        {"alias", [](MailboxFolders::FailureOut f) { return MailboxFolders::WriteAlias("kim", "lee", f); }},
        {"unalias", [](MailboxFolders::FailureOut f) { return MailboxFolders::RemoveAlias("kim", f); }},
        {"remove", [](MailboxFolders::FailureOut f) { return MailboxFolders::RemoveMailbox("kim", f); }},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        MailboxFolders::Failure why;
        EXPECT_FALSE(s.run(&why));
        EXPECT_TRUE(why.refused);
        EXPECT_EQ(why.text, line);
        QStringList files = QDir(kim).entryList(QDir::Files | QDir::Hidden);
        files.sort();
        EXPECT_EQ(files, (QStringList{"D1.msg", "aliases", "password"}));
        EXPECT_EQ(readFile(kim + "/password"), "pw\r\n");
        EXPECT_EQ(readFile(kim + "/aliases"), "kimal\r\n");
        EXPECT_TRUE(QFileInfo(box("kim")).isSymLink());
        EXPECT_FALSE(QFileInfo::exists(box("kit")));
    }
}

// MailBoxes itself the operator's link (to a folder of the service's on a
// way nobody else may write): MailBoxes is opened and mailbox folders are
// made, written, moved and removed through it, as the mail server finds
// them, and the link stays; planted by another account, MailBoxes and every
// mailbox in it are refused with the line of that link, and its target
// keeps every byte.
TEST_F(LinkedMailboxFolders, UnderALinkedMailBoxesAreTheMailboxOrRefusedWithTheirLine)
{
    if (!TrustedFolder::Home(home()))
        GTEST_SKIP() << "no folder whose way only root and this account may write";
    const QString boxes = path("disk/boxes");
    ASSERT_TRUE(FixtureModes::Folder(boxes, 0750));
    ASSERT_TRUE(QDir(path("db/MailBoxes")).removeRecursively());
    ASSERT_TRUE(TrustedFolder::Link(boxes, path("db/MailBoxes")));
    QString failure;
    ASSERT_TRUE(MailboxFolders::MakeBoxes(&failure)) << failure.toStdString();
    EXPECT_TRUE(QFileInfo(path("db/MailBoxes")).isSymLink());
    ASSERT_TRUE(MailboxFolders::WritePassword("ann", "pw", &failure)) << failure.toStdString();
    EXPECT_EQ(readFile(boxes + "/ann/password"), "pw\r\n");
    writeFile(boxes + "/ann/D1.msg", "kept");
    ASSERT_TRUE(MailboxFolders::WriteAliases("ann", {"annal"}, &failure)) << failure.toStdString();
    ASSERT_TRUE(MailboxFolders::WriteAlias("annal", "ann", &failure)) << failure.toStdString();
    EXPECT_TRUE(MailboxFolders::Exists("ANN"));
    EXPECT_EQ(MailboxFolders::Aliases("ann"), QStringList{"annal"});
    EXPECT_EQ(MailboxFolders::AliasOwner("annal"), "ann");
    ASSERT_TRUE(MailboxFolders::RenameMailbox("ann", "anne", &failure)) << failure.toStdString();
    EXPECT_EQ(readFile(boxes + "/anne/D1.msg"), "kept");
    EXPECT_EQ(MailboxFolders::AliasOwner("annal"), "anne");
    ASSERT_TRUE(MailboxFolders::WritePasswordIfMissing("bo", "x", &failure)) << failure.toStdString();
    EXPECT_EQ(readFile(boxes + "/bo/password"), "x\r\n");
    ASSERT_TRUE(MailboxFolders::RemoveMailbox("anne", &failure)) << failure.toStdString();
    QStringList left = QDir(boxes).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    EXPECT_EQ(left, QStringList{"bo"});
    EXPECT_TRUE(QFileInfo(path("db/MailBoxes")).isSymLink());

    if (::geteuid() != 0)
        return;
    ASSERT_TRUE(TrustedFolder::Foreign(path("db/MailBoxes")));
    const QString line = OwnFolder(path("db/MailBoxes/")).RefusalLine();
    MailboxFolders::Failure why;
    EXPECT_FALSE(MailboxFolders::MakeBoxes(&why));
    EXPECT_TRUE(why.refused);
    EXPECT_EQ(why.text, line);
    EXPECT_FALSE(MailboxFolders::Exists("bo"));
    EXPECT_EQ(MailboxFolders::Refusal("bo"), OwnFolder(path("db/MailBoxes/bo/")).RefusalLine());
    EXPECT_TRUE(MailboxFolders::Refusal("bo").contains(path("db/MailBoxes"))) << MailboxFolders::Refusal("bo").toStdString();
    struct Step {
        const char* what;
        std::function<bool(MailboxFolders::FailureOut)> run;
    } steps[] = {
        {"password", [](MailboxFolders::FailureOut f) { return MailboxFolders::WritePassword("bo", "y", f); }},
        {"new password", [](MailboxFolders::FailureOut f) { return MailboxFolders::WritePasswordIfMissing("cy", "y", f); }},
        {"aliases", [](MailboxFolders::FailureOut f) { return MailboxFolders::WriteAliases("bo", {"boal"}, f); }},
        {"alias", [](MailboxFolders::FailureOut f) { return MailboxFolders::WriteAlias("boal", "bo", f); }},
        {"move", [](MailboxFolders::FailureOut f) { return MailboxFolders::MoveMailbox("bo", "bob", f); }},
        {"remove", [](MailboxFolders::FailureOut f) { return MailboxFolders::RemoveMailbox("bo", f); }},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        why = {};
        EXPECT_FALSE(s.run(&why));
        EXPECT_TRUE(why.refused);
        EXPECT_TRUE(why.text.contains(path("db/MailBoxes"))) << why.text.toStdString();
        EXPECT_EQ(QDir(boxes).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"bo"});
        EXPECT_EQ(readFile(boxes + "/bo/password"), "x\r\n");
    }
}

}  // namespace
