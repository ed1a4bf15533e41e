// Rows an import refuses, on both engines: each one passed over for what it
// holds writes its line in the program's log file, as the program runs from
// its own start-up, so that a refusal never shows only as a smaller count; a
// mailboxes file never gives a mailbox name to a
// second recipient, stored or brought by an earlier row of the file, so mail
// to the name still pages its owner, and brings back the mailboxes an older
// release stored under names a page refuses today; and a recipients file
// run alone makes a new recipient's mailbox only under a name it can have.
#include "ExchangeFixture.h"

#include "admin/exchange/GroupsFile.h"
#include "admin/exchange/MailboxesFile.h"
#include "admin/exchange/MessagesFile.h"
#include "admin/exchange/SmallFiles.h"
#include "admin/exchange/UsersFile.h"
#include "admin/shell/frmOverwrite.h"
#include "admin/tools/frmBrowseFolders.h"
#include "shared/db/MailboxNames.h"
#include "shared/files/MailboxFolders.h"
#include "shared/log/mdlZLErrorLogging.h"

using namespace zladmin;
using namespace exchange;

namespace {

const QByteArray kMailboxesHead =
    "1000\r\n\"zluser\",\"mailuser\",\"local_mailbox\",\"password\",\"server\",\"remove\",\"domain_mailbox\","
    "\"uidl\"\r\n";

QByteArray mailboxRow(const char* owner, const QString& name)
{
    return "\"" + QByteArray(owner) + "\",\"" + name.toUtf8() + "\",#TRUE#,\"\",\"\",#FALSE#,\"\",\"\"\r\n";
}

// The program runs as its start-up leaves it; its lines are read where
// README says they are, in the log folder's ZLAdmin.log.
class RefusedRows : public ExchangeFixture {
protected:
    QString logFile() const { return path(QStringLiteral("Logs/ZLAdmin.log")); }
    // The import of one file as the whole set runs it (a folder, no box).
    void importFile(void (*importIt)(QString&), const char* name, const QByteArray& text)
    {
        writeFile(file(name), text);
        QString f = folder();
        importIt(f);
    }
    // The lines of the program's log that say a row was not imported, their
    // times off.
    QStringList refusals() const
    {
        QFile f(logFile());
        if (!f.open(QIODevice::ReadOnly))
            return {};
        QStringList out;
        for (const QByteArray& line : f.readAll().split('\n'))
            if (line.contains(" was not imported: "))
                out << QString::fromLatin1(line.trimmed()).section(QStringLiteral("  "), 1);
        return out;
    }
};

TEST_P(RefusedRows, EveryRowAnImportRefusesHasItsLine)
{
    rawExec("INSERT INTO carriers (carrier) VALUES ('North')");
    rawExec("INSERT INTO users (\"user\", carrier) VALUES ('kim', 'North')");
    rawExec("INSERT INTO users (\"user\", \"group\") VALUES ('night', TRUE)");
    QStringList messageNames;
    for (const QString& h : MessageColumns().Headers())
        messageNames << "\"" + h + "\"";
    mdlZLAdmin::ImportOption = 1;
    const struct {
        void (*importIt)(QString&);
        const char* file;
        QByteArray text;
        QString line;
    } cases[] = {
        {import_users, "recipients.csv",
         "1000\r\n" + usersHeader() + usersRow({{kUserKey, "\"ann\""}, {kUserCarrier, "\"South\""}}),
         "Recipient \"ann\" was not imported: no carrier \"South\""},
        {import_mailboxes, "mailboxes.csv", kMailboxesHead + mailboxRow("zed", QStringLiteral("zed")),
         "Mailbox \"zed\" of \"zed\" was not imported: no such recipient"},
        {import_mailboxes, "mailboxes.csv", kMailboxesHead + mailboxRow("kim", QStringLiteral("kim$corp")),
         "Mailbox \"kim$corp\" of \"kim\" was not imported: The mailbox name cannot hold \"$\", which ends a "
         "mailbox name in the mail server's files"},
        {import_messages, "messages.csv",
         "1000\r\n" + messageNames.join(',').toUtf8() +
             "\r\n\"zed\",\"\",\"one\",\"\",\"2025-05-05 05:05:05\",\"\",\"\",#FALSE#,#FALSE#,\"\",\"\",#FALSE#,0,0,"
             "\"\",0,0,\"\",7,0,\"\",\"\",\"\",\"\",\"\",0\r\n",
         "Message for \"zed\" was not imported: no such recipient"},
        {import_groups, "group-members.csv", "1000\r\n\"group\",\"user\"\r\n\"kim\",\"night\"\r\n",
         "Group member \"night\" of \"kim\" was not imported: no such group"},
        {import_groups, "group-members.csv", "1000\r\n\"group\",\"user\"\r\n\"night\",\"zed\"\r\n",
         "Group member \"zed\" of \"night\" was not imported: no such recipient"},
        {import_ahm, "adhocmap.csv", "1000\r\n\"first_id\",\"last_id\",\"recipient\"\r\n\"1\",\"9\",\"zed\"\r\n",
         "Ad-hoc range of \"zed\" was not imported: no such recipient"},
        {import_oncall, "oncall.csv",
         "1000\r\n\"group\",\"user\",\"start_day\",\"start_time\",\"stop_day\",\"stop_time\"\r\n"
         "\"night\",\"zed\",2,\"08:00:00\",6,\"17:30:00\"\r\n",
         "On-call entry of \"night\" for \"zed\" was not imported: no such recipient"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        QFile::remove(logFile());
        importFile(c.importIt, c.file, c.text);
        EXPECT_EQ(refusals(), QStringList{c.line});
        QFile::remove(file(c.file));
    }
    EXPECT_EQ(rows("SELECT \"user\" FROM users WHERE \"user\" <> 'someone' ORDER BY \"user\""),
              (QList<QStringList>{{"kim"}, {"night"}}));
    EXPECT_EQ(rows("SELECT count(*) FROM mailboxes"), QList<QStringList>{{"0"}});
    EXPECT_EQ(rows("SELECT count(*) FROM messages"), QList<QStringList>{{"0"}});
    EXPECT_EQ(rows("SELECT count(*) FROM groups"), QList<QStringList>{{"0"}});
    EXPECT_TRUE(prompt->drained());
}

TEST_P(RefusedRows, AMailboxNameAnotherRecipientHoldsIsPassedOver)
{
    rawExec("INSERT INTO users (\"user\") VALUES ('aaron'), ('bea'), ('kim'), ('lee'), ('sam')");
    rawExec("INSERT INTO mailboxes (zluser, mailuser, local_mailbox, password, server, remove, domain_mailbox, uidl) "
            "VALUES ('sam', 'sam', TRUE, '', '', FALSE, '', '')");
    mdlZLAdmin::ImportOption = 1;
    importFile(import_mailboxes, "mailboxes.csv",
               kMailboxesHead + mailboxRow("aaron", QStringLiteral("SAM")) + mailboxRow("bea", QString::fromUtf8("ſam")) +
                   mailboxRow("kim", QStringLiteral("kim")) + mailboxRow("lee", QStringLiteral("KIM")) +
                   mailboxRow("sam", QStringLiteral("sam")));
    EXPECT_EQ(ExchangeSummary, "2 Mailbox records imported\r\n");
    const QString inUse = QStringLiteral(" was not imported: That mailbox name is already in use");
    EXPECT_EQ(refusals(), (QStringList{"Mailbox \"sam\" of \"aaron\"" + inUse, "Mailbox \"" + mdlZLErrorLogging::CleanText(QString::fromUtf8("ſam")) + "\" of \"bea\"" + inUse,
                                       "Mailbox \"kim\" of \"lee\"" + inUse}));
    EXPECT_EQ(rows("SELECT zluser, mailuser FROM mailboxes ORDER BY zluser"),
              (QList<QStringList>{{"kim", "kim"}, {"sam", "sam"}}));
    // Mail to the name, in any of its forms, pages its owner.
    for (const QString& name : {QStringLiteral("sam"), QStringLiteral("SAM"), QString::fromUtf8("ſam")})
        EXPECT_EQ(MailboxNames::LocalOwner(ExchangeDb(), name), std::optional<QString>(QStringLiteral("sam")))
            << name.toStdString();
    EXPECT_EQ(MailboxNames::LocalOwner(ExchangeDb(), QStringLiteral("KIM")), std::optional<QString>(QStringLiteral("kim")));
    EXPECT_TRUE(prompt->drained());
}

// A mailboxes file carries mailboxes that exist (a backup, another home's):
// those an older release stored under names a page refuses today come back
// whole, with their folders, and each opens for its owner's mail.
TEST_P(RefusedRows, MailboxesAnOlderReleaseStoredComeBackWithTheirFolders)
{
    rawExec("INSERT INTO users (\"user\") VALUES ('kim'), ('ops'), ('jsmith@corp'), ('alice')");
    mdlZLAdmin::ImportOption = 1;
    // alice's row comes first, but the name is jsmith@corp's own key.
    importFile(import_mailboxes, "mailboxes.csv",
               kMailboxesHead + mailboxRow("kim", QStringLiteral("kim@corp")) +
                   mailboxRow("ops", QStringLiteral("ops(pager)")) + mailboxRow("alice", QStringLiteral("jsmith@corp")) +
                   mailboxRow("jsmith@corp", QStringLiteral("jsmith@corp")));
    EXPECT_EQ(ExchangeSummary, "3 Mailbox records imported\r\n");
    EXPECT_EQ(refusals(), QStringList{"Mailbox \"jsmith@corp\" of \"alice\" was not imported: That mailbox name is already in use"});
    EXPECT_EQ(rows("SELECT zluser, mailuser FROM mailboxes ORDER BY mailuser"),
              (QList<QStringList>{{"jsmith@corp", "jsmith@corp"}, {"kim", "kim@corp"}, {"ops", "ops(pager)"}}));
    for (const char* name : {"kim@corp", "ops(pager)", "jsmith@corp"}) {
        EXPECT_TRUE(MailboxFolders::Exists(QLatin1String(name))) << name;
        EXPECT_TRUE(QFileInfo(MailboxFolders::Folder(QLatin1String(name)) + QStringLiteral("password")).isFile()) << name;
    }
    EXPECT_EQ(MailboxNames::LocalOwner(ExchangeDb(), QStringLiteral("kim@corp")), std::optional<QString>(QStringLiteral("kim")));
    EXPECT_TRUE(prompt->drained());
}

// A backup an older import made may give one local name to two owners: the
// owner whose key the name is keeps it wherever its row stands in the file
// (letter for letter before one equal only by the folders' rule), and the
// other row is the one passed over with its line. A stored mailbox keeps
// its name, and an owner the import does not take claims nothing.
TEST_P(RefusedRows, OfTwoOwnersOfANameTheOneWhoseKeyItIsKeepsIt)
{
    rawExec(QString::fromUtf8("INSERT INTO users (\"user\") VALUES ('alice'), ('sam'), ('ſue'), ('sue'), ('zed'), "
                              "('kim'), ('alex')"));
    rawExec("INSERT INTO mailboxes (zluser, mailuser, local_mailbox, password, server, remove, domain_mailbox, uidl) "
            "VALUES ('zed', 'kim', TRUE, '', '', FALSE, '', '')");
    mdlZLAdmin::ImportOption = 1;
    importFile(import_mailboxes, "mailboxes.csv",
               kMailboxesHead + mailboxRow("alice", QStringLiteral("sam")) + mailboxRow("sam", QStringLiteral("sam")) +
                   mailboxRow("\xc5\xbfue", QStringLiteral("sue")) + mailboxRow("sue", QStringLiteral("sue")) +
                   mailboxRow("kim", QStringLiteral("kim")) + mailboxRow("alex", QStringLiteral("max")) +
                   mailboxRow("max", QStringLiteral("max")));
    const QString inUse = QStringLiteral(" was not imported: That mailbox name is already in use");
    EXPECT_EQ(refusals(), (QStringList{"Mailbox \"sam\" of \"alice\"" + inUse,
                                       "Mailbox \"sue\" of \"" + mdlZLErrorLogging::CleanText(QString::fromUtf8("ſue")) +
                                           "\"" + inUse,
                                       "Mailbox \"kim\" of \"kim\"" + inUse,
                                       "Mailbox \"max\" of \"max\" was not imported: no such recipient"}));
    EXPECT_EQ(ExchangeSummary, "3 Mailbox records imported\r\n");
    const std::pair<const char*, const char*> owners[] = {{"sam", "sam"}, {"sue", "sue"}, {"kim", "zed"}, {"max", "alex"}};
    for (const auto& [name, owner] : owners)
        EXPECT_EQ(MailboxNames::LocalOwner(ExchangeDb(), QLatin1String(name)), std::optional<QString>(QLatin1String(owner)))
            << name;
    EXPECT_TRUE(prompt->drained());
}

TEST_P(RefusedRows, ARecipientsFileRunAloneNamesMailboxesOnlyByNamesTheyCanHave)
{
    rawExec("UPDATE settings SET roverid_enabled = TRUE");
    rawExec("INSERT INTO users (\"user\") VALUES ('aaron')");
    rawExec("INSERT INTO mailboxes (zluser, mailuser, local_mailbox, password, server, remove, domain_mailbox, uidl) "
            "VALUES ('aaron', 'sam', TRUE, '', '', FALSE, '', '')");
    QByteArray text = "1000\r\n" + usersHeader();
    for (const char* key : {"jsmith@corp", "kim", "mailserver", "sam"})
        text += usersRow({{kUserKey, QString("\"%1\"").arg(QLatin1String(key))}, {kUserMailService, "#TRUE#"}});
    writeFile(file("recipients.csv"), text);
    prompt->onWindow("frmBrowseFolders", [this](QWidget& w) {
        auto& d = static_cast<frmBrowseFolders&>(w);
        d.Text1.setText(folder());
        QTest::mouseClick(&d.btnSelect, Qt::LeftButton);
    });
    prompt->onWindow("frmOverwrite", [](QWidget& w) {
        auto& d = static_cast<frmOverwrite&>(w);
        QTest::mouseClick(&d.Option1, Qt::LeftButton);
        QTest::mouseClick(&d.btnApply, Qt::LeftButton);
    });
    prompt->answer("Import Complete", ZlAnswer::OK);
    QString alone;
    import_users(alone);
    EXPECT_EQ(prompt->boxes.last().text, "4 Recipient records imported");
    // Every key is taken; only kim's is a name no other mailbox holds.
    EXPECT_EQ(rows("SELECT \"user\" FROM users WHERE \"user\" IN ('jsmith@corp', 'kim', 'mailserver', 'sam') "
                   "ORDER BY \"user\""),
              (QList<QStringList>{{"jsmith@corp"}, {"kim"}, {"mailserver"}, {"sam"}}));
    EXPECT_EQ(rows("SELECT zluser, mailuser FROM mailboxes ORDER BY zluser"),
              (QList<QStringList>{{"aaron", "sam"}, {"kim", "kim"}}));
    EXPECT_TRUE(prompt->drained());
}

}  // namespace

ZL_DB_ENGINES(RefusedRows);
