// The road from the mail page to a POP3 session, on both engines: a
// recipient's mailbox, POP access and password set on the page as a user
// does, then python3's poplib logs in to the real zlmailserver with that
// password (and is refused with another), and after a rename the kept
// message is retrieved under the new name; a mailbox named in capitals, or
// whose folder an older release made in capitals, takes POP3 logins and SMTP
// mail in any letter case, and a change of case on the page keeps its one
// folder; mailboxes and aliases named in letters outside ASCII outlive the
// nightly purge, take POP3 logins, alias mail and mail by their own names in
// UTF-8 or the client's code page, and keep their names from a second
// recipient; a name with a capital dotted I keeps its folder too. A name
// the mail server refuses is refused by the mail page, the alias page and
// the mailboxes import alike and stored by none, takes no mail at RCPT and
// no POP3 login (also where an older release left its folder); the block
// and allow lists judge "ſam" and "SAM" as the sam they are filed for.
#include "admin/PanelFixture.h"
#include "support/FixtureModes.h"
#include "support/ports/TestPorts.h"
#include "support/HeldLog.h"
#include "support/TrustedFolder.h"

#include "admin/exchange/ExchangeFrame.h"
#include "admin/exchange/MailboxesFile.h"
#include "admin/interfaces/AliasDialogs.h"
#include "admin/interfaces/frmAliases.h"
#include "admin/interfaces/edit_roverid.h"
#include "admin/interfaces/frmEditMail.h"
#include "admin/recipients/add_user.h"
#include "admin/recipients/edit_user.h"
#include "admin/groups/frmRename.h"
#include "admin/interfaces/InterfacePages.h"
#include "scheduler/MaintenancePurge.h"
#include "shared/files/MailboxFolders.h"
#include "shared/files/OwnFolder.h"
#include "shared/process/ProcessContext.h"
#include "shared/text/Cp1252.h"
#include "shared/text/mdlZLCommonScramble.h"
#include "shared/text/mdlZLCommonText.h"

#include <QDir>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>

#include <map>

#include <unistd.h>

namespace {

using namespace mdlZLAdmin;
using namespace mdlZLRegistry;
using zladmin::frmAliases;
using zladmin::frmEditMail;

class MailRoad : public PanelFixture {
protected:
    void SetUp() override
    {
        PanelFixture::SetUp();
        if (HasFatalFailure())
            return;
        user(QStringLiteral("anna"), 'r');
        user(QStringLiteral("bert"), 'r');
        user(QStringLiteral("carl"), 'r');
        for (const char* key : {"dora", "emil", "fred", "gus", "hal", "ivy", "jon", "kit", "sam", "sue"})
            user(QLatin1String(key), 'r');
        seed();
        if (HasFatalFailure())
            return;
        rawExec(QStringLiteral("UPDATE \"users\" SET \"mail_service\" = TRUE"));
        rawExec(
            QStringLiteral("UPDATE \"settings\" SET \"roverid_enabled\" = TRUE, \"domain\" = 'example.test', "
                           "\"log_level\" = 3, \"log_to_disk\" = TRUE, \"postmaster\" = '', \"dns1\" = '0.0.0.0', "
                           "\"dns2\" = '0.0.0.0'"));
        rawExec(QStringLiteral("UPDATE \"control\" SET \"roverid_run\" = TRUE, \"roverid_pause\" = FALSE"));
        smtpPort = ZlTestPorts::FreePort();
        popPort = ZlTestPorts::FreePort();
        SetValue(ProductKey, QStringLiteral("SMTP_Port"), VbValue(qint32(smtpPort)), REG_DWORD);
        SetValue(ProductKey, QStringLiteral("POP_Port"), VbValue(qint32(popPort)), REG_DWORD);
        SetValue(ProductKey, QStringLiteral("SMTP_Delivery_Port"), VbValue(qint32(0)), REG_DWORD);
        SetValue(ProductKey, QStringLiteral("SMTP_Timeout"), VbValue(qint32(5000)), REG_DWORD);
        start();
    }
    // What a fixture adds before the tree is loaded.
    virtual void seed() {}
    void TearDown() override
    {
        if (server.state() != QProcess::NotRunning) {
            server.kill();
            server.waitForFinished(5000);
        }
        PanelFixture::TearDown();
    }
    bool listening() const
    {
        QTcpSocket s;
        s.connectToHost(QStringLiteral("127.0.0.1"), popPort);
        const bool ok = s.waitForConnected(500);
        if (ok) {
            s.waitForReadyRead(2000);
            s.write("QUIT\r\n");
            s.waitForBytesWritten(1000);
            s.waitForReadyRead(2000);
        }
        return ok;
    }
    // poplib's answer: the message count and the first message's last line
    // that is not empty, or the error; the commands go in encoding.
    QString pop(const QString& mailbox, const QString& password, const QString& encoding = QStringLiteral("utf-8")) const
    {
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(QStringLiteral("python3"), {QStringLiteral("-c"),
                                            QStringLiteral("import poplib,sys\n"
                                                           "try:\n"
                                                           " m=poplib.POP3('127.0.0.1',%1,timeout=10)\n"
                                                           " m.encoding=sys.argv[3]\n"
                                                           " m.user(sys.argv[1]); m.pass_(sys.argv[2])\n"
                                                           " n=len(m.list()[1])\n"
                                                           " last=[l for l in m.retr(1)[1] if l][-1].decode() if n else ''\n"
                                                           " print(n, last); m.quit()\n"
                                                           "except Exception as e: print('refused')\n")
                                                .arg(popPort),
                                            mailbox, password, encoding});
        p.waitForFinished(30000);
        return QString::fromUtf8(p.readAll()).trimmed();
    }
    // The real zlmailserver on the test's ports, once the page's writes are in.
    void startServer()
    {
        closeRaw();
        server.setProcessEnvironment(environment());
        server.setStandardOutputFile(QProcess::nullDevice());
        server.setStandardErrorFile(QProcess::nullDevice());
        server.start(program(QStringLiteral("zlmailserver")), {});
        ASSERT_TRUE(server.waitForStarted(5000));
        ASSERT_TRUE(waitFor([&] { return listening(); }, 30000));
    }
    // One mail by swaks through the server's SMTP listener; true when accepted.
    bool send(const QString& to, const QString& body) const
    {
        QProcess swaks;
        swaks.setProcessChannelMode(QProcess::MergedChannels);
        swaks.start(QStringLiteral("swaks"),
                    {QStringLiteral("--server"), QStringLiteral("127.0.0.1:%1").arg(smtpPort), QStringLiteral("--from"),
                     QStringLiteral("bob@ext.test"), QStringLiteral("--to"), to, QStringLiteral("--body"), body});
        return swaks.waitForFinished(60000) && swaks.readAll().contains("250 Message Accepted");
    }
    // The same, with the address given as bytes (python3 hands them to
    // swaks as they are): how a client in a single-byte code page sends it.
    bool sendBytes(const QByteArray& to, const QString& body) const
    {
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(QStringLiteral("python3"),
                {QStringLiteral("-c"),
                 QStringLiteral("import os,sys\n"
                                "os.execvp('swaks',['swaks','--server',sys.argv[1],'--from','bob@ext.test',"
                                "'--to',bytes.fromhex(sys.argv[2]),'--body',sys.argv[3]])\n"),
                 QStringLiteral("127.0.0.1:%1").arg(smtpPort), QString::fromLatin1(to.toHex()), body});
        return p.waitForFinished(60000) && p.readAll().contains("250 Message Accepted");
    }
    // The mail input's copies waiting in MailIn, by the recipient their
    // names carry (the part before the first "$").
    static QStringList mailInRecipients()
    {
        QStringList names;
        for (const QString& f : QDir(MailboxFolders::BoxesDir() + QStringLiteral("../MailIn")).entryList(QDir::Files))
            names << f.section(QLatin1Char('$'), 0, 0);
        names.sort();
        return names;
    }
    // Focus into the widget, its text replaced by pasting: the test
    // keyboard types ASCII alone.
    static void paste(QLineEdit& box, const QString& text)
    {
        retype(box, QString());
        box.insert(text);
    }
    // The mailbox folders there, sorted.
    static QStringList folders()
    {
        QStringList names = QDir(MailboxFolders::BoxesDir()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        names.sort();
        return names;
    }
    QProcess server;
    quint16 smtpPort = 0;
    quint16 popPort = 0;
};

TEST_P(MailRoad, PopClientLogsInWithThePagesPasswordAndKeepsMailAcrossARename)
{
    frmEditMail* page = open<frmEditMail>(QStringLiteral("Recipients\\anna\\Email"));
    ASSERT_NE(page, nullptr);
    page->fPOPAccess.click();
    retype(page->fPOPPassword, QStringLiteral("s3cr'et"));
    QTest::mouseClick(&page->btnApply, Qt::LeftButton);
    // One kept message, as the mail server stores received mail (closed to
    // the group whatever the umask: POP3 passes over a message it may write).
    writeFile(MailboxFolders::Folder(QStringLiteral("anna")) + QStringLiteral("1.msg"), "Subject: hello\r\n\r\nkept body\r\n");

    startServer();
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(pop(QStringLiteral("anna"), QStringLiteral("s3cr'et")), QStringLiteral("1 kept body"));
    EXPECT_EQ(pop(QStringLiteral("anna"), QStringLiteral("wrong")), QStringLiteral("refused"));

    // Renamed on the page: the message under the new name, the old name gone.
    open<ZlForm>(QStringLiteral("Interfaces\\Global\\Status"));
    page = open<frmEditMail>(QStringLiteral("Recipients\\anna\\Email"));
    retype(page->fmailbox, QStringLiteral("anna.new"));
    QTest::mouseClick(&page->btnApply, Qt::LeftButton);
    EXPECT_EQ(pop(QStringLiteral("anna.new"), QStringLiteral("s3cr'et")), QStringLiteral("1 kept body"));
    EXPECT_EQ(pop(QStringLiteral("anna"), QStringLiteral("s3cr'et")), QStringLiteral("refused"));

    // An alias made through the dialogs: mail sent to it lands in the mailbox.
    prompt->onWindow(QStringLiteral("frmAliases"), [&](QWidget& w) {
        auto& d = static_cast<frmAliases&>(w);
        AddAlias(*prompt, d, QStringLiteral("sales"));
        QTest::mouseClick(&d.btnApply, Qt::LeftButton);
    });
    QTest::mouseClick(&page->btnAliases, Qt::LeftButton);
    EXPECT_TRUE(send(QStringLiteral("sales@example.test"), QStringLiteral("to the alias")));
    ASSERT_TRUE(
        waitFor([&] { return pop(QStringLiteral("anna.new"), QStringLiteral("s3cr'et")).startsWith("2 "); }, 20000))
        << pop(QStringLiteral("anna.new"), QStringLiteral("s3cr'et")).toStdString();
    EXPECT_TRUE(prompt->drained());
}

TEST_P(MailRoad, MailboxNamedInCapitalsTakesLoginsAndMailInAnyCase)
{
    // Bert's mailbox folder was made in capitals by an older release.
    rawExec(QStringLiteral("INSERT INTO \"mailboxes\" (\"zluser\", \"mailuser\", \"local_mailbox\", \"password\", "
                           "\"server\", \"remove\", \"domain_mailbox\", \"uidl\") VALUES ('bert', 'Bert.Box', TRUE, '', "
                           "'', FALSE, '', '')"));
    FixtureModes::Folder(MailboxFolders::BoxesDir() + QStringLiteral("Bert.Box"));

    // Enter while the focus is still in the name keeps its capitals.
    frmEditMail* page = open<frmEditMail>(QStringLiteral("Recipients\\anna\\Email"));
    ASSERT_NE(page, nullptr);
    page->fPOPAccess.click();
    retype(page->fPOPPassword, QStringLiteral("first"));
    retype(page->fmailbox, QStringLiteral("Anna.Box"));
    pressKey(Qt::Key_Return);
    EXPECT_EQ(rows(QStringLiteral("SELECT \"mailuser\" FROM \"mailboxes\" WHERE \"zluser\" = 'anna'")),
              QStringList{QStringLiteral("Anna.Box")});
    // Bert's name in other letters: the folder there takes the password.
    page = open<frmEditMail>(QStringLiteral("Recipients\\bert\\Email"));
    ASSERT_NE(page, nullptr);
    retype(page->fPOPPassword, QStringLiteral("bert's"));
    retype(page->fmailbox, QStringLiteral("bert.box"));
    pressKey(Qt::Key_Return);
    EXPECT_EQ(folders(), (QStringList{QStringLiteral("Bert.Box"), QStringLiteral("anna.box")}));

    startServer();
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(pop(QStringLiteral("Anna.Box"), QStringLiteral("first")), QStringLiteral("0"));
    EXPECT_EQ(pop(QStringLiteral("bert.box"), QStringLiteral("bert's")), QStringLiteral("0"));
    // Mail to the local part in other letters lands in the same folders.
    EXPECT_TRUE(send(QStringLiteral("ANNA.box@example.test"), QStringLiteral("for anna")));
    EXPECT_TRUE(send(QStringLiteral("bert.BOX@example.test"), QStringLiteral("for bert")));
    EXPECT_TRUE(waitFor([&] { return pop(QStringLiteral("anna.box"), QStringLiteral("first")).startsWith("1 "); },
                        20000))
        << pop(QStringLiteral("anna.box"), QStringLiteral("first")).toStdString();
    EXPECT_EQ(pop(QStringLiteral("ANNA.BOX"), QStringLiteral("first")), QStringLiteral("1 for anna"));
    EXPECT_TRUE(waitFor([&] { return pop(QStringLiteral("Bert.Box"), QStringLiteral("bert's")).startsWith("1 "); },
                        20000));

    // A change of case alone on the page: one folder, the new password, the mail kept.
    open<ZlForm>(QStringLiteral("Interfaces\\Global\\Status"));
    page = open<frmEditMail>(QStringLiteral("Recipients\\anna\\Email"));
    ASSERT_NE(page, nullptr);
    retype(page->fPOPPassword, QStringLiteral("second"));
    retype(page->fmailbox, QStringLiteral("ANNA.BOX"));
    pressKey(Qt::Key_Return);
    EXPECT_EQ(folders(), (QStringList{QStringLiteral("Bert.Box"), QStringLiteral("anna.box")}));
    EXPECT_EQ(pop(QStringLiteral("Anna.Box"), QStringLiteral("second")), QStringLiteral("1 for anna"));
    EXPECT_EQ(pop(QStringLiteral("Anna.Box"), QStringLiteral("first")), QStringLiteral("refused"));
    EXPECT_TRUE(prompt->drained());
}

TEST_P(MailRoad, MailboxesNamedOutsideAsciiOutliveThePurgeAndKeepTheirNames)
{
    // Each mailbox made on the page with its capitals (Enter while in the
    // box) and one alias made through the dialogs. "Š" has a byte of its
    // own in the alias files' code page that Latin-1 reads otherwise.
    struct Box {
        const char* key;
        QString mailbox;
        QString password;
        QString alias;
    };
    const Box boxes[] = {{"anna", QStringLiteral("Übersee"), QStringLiteral("ueber-pw"), QStringLiteral("ueber")},
                         {"bert", QStringLiteral("Šárka"), QStringLiteral("bert-pw"), QStringLiteral("sarka")}};
    // Carl's mailbox has no POP access, hence no folder: only its row holds the name.
    rawExec(QStringLiteral("INSERT INTO \"mailboxes\" (\"zluser\", \"mailuser\", \"local_mailbox\", \"password\", "
                           "\"server\", \"remove\", \"domain_mailbox\", \"uidl\") VALUES ('carl', 'öl', FALSE, '', "
                           "'', FALSE, '', '')"));
    // The focus leaving the name for the alias dialog shows it in lower
    // case, a change the page asks about when left; kept as applied. The
    // user is back in the main window, as after a click into it.
    const auto leavePage = [&] {
        zladmin::MainWindow()->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(zladmin::MainWindow()));
        prompt->answer(QStringLiteral("Changes Not Saved"), ZlAnswer::No);
        open<ZlForm>(QStringLiteral("Interfaces\\Global\\Status"));
    };
    for (const Box& b : boxes) {
        SCOPED_TRACE(b.key);
        if (&b != boxes)
            leavePage();
        frmEditMail* page = open<frmEditMail>(QStringLiteral("Recipients\\%1\\Email").arg(QLatin1String(b.key)));
        ASSERT_NE(page, nullptr);
        page->fPOPAccess.click();
        retype(page->fPOPPassword, b.password);
        paste(page->fmailbox, b.mailbox);
        pressKey(Qt::Key_Return);
        prompt->onWindow(QStringLiteral("frmAliases"), [&](QWidget& w) {
            auto& d = static_cast<frmAliases&>(w);
            // Carl's name in other letters is taken, though no folder shows it.
            AddAlias(*prompt, d, QStringLiteral("Öl"), "Duplicate Mailbox");
            AddAlias(*prompt, d, b.alias);
            QTest::mouseClick(&d.btnApply, Qt::LeftButton);
        });
        QTest::mouseClick(&page->btnAliases, Qt::LeftButton);
    }
    EXPECT_EQ(rows(QStringLiteral("SELECT \"mailuser\" FROM \"mailboxes\" ORDER BY \"zluser\"")),
              (QStringList{QStringLiteral("Übersee"), QStringLiteral("Šárka"), QStringLiteral("öl")}));
    const QStringList made{QStringLiteral("sarka"), QStringLiteral("ueber"), QStringLiteral("übersee"),
                           QStringLiteral("šárka")};
    ASSERT_EQ(folders(), made);

    // A second recipient applying either name in other letters is refused:
    // its password never reaches the other's folder.
    leavePage();
    frmEditMail* page = open<frmEditMail>(QStringLiteral("Recipients\\carl\\Email"));
    ASSERT_NE(page, nullptr);
    page->fPOPAccess.click();
    retype(page->fPOPPassword, QStringLiteral("carl-pw"));
    for (const QString& taken : {QStringLiteral("übersee"), QStringLiteral("ŠÁRKA")}) {
        paste(page->fmailbox, taken);
        prompt->answer(QStringLiteral("Duplicate Mailbox"), ZlAnswer::OK);
        QTest::mouseClick(&page->btnApply, Qt::LeftButton);
    }
    EXPECT_EQ(rows(QStringLiteral("SELECT \"mailuser\" FROM \"mailboxes\" WHERE \"zluser\" = 'carl'")),
              QStringList{QStringLiteral("öl")});
    open<ZlForm>(QStringLiteral("Interfaces\\Global\\Status"));

    // The nightly purge keeps every folder a row or an alias file owns.
    zlsched::PurgeAndResetFlags(*AdminDb, zlsched::PurgeSettings{VbValue(qint32(30)), true});
    EXPECT_EQ(folders(), made);

    startServer();
    ASSERT_FALSE(HasFatalFailure());
    for (const Box& b : boxes) {
        SCOPED_TRACE(b.key);
        // The name in UTF-8 or in the client's single-byte code page.
        EXPECT_EQ(pop(b.mailbox, b.password), QStringLiteral("0"));
        EXPECT_EQ(pop(b.mailbox.toUpper(), b.password, QStringLiteral("cp1252")), QStringLiteral("0"));
        EXPECT_TRUE(send(b.alias + QStringLiteral("@example.test"), QStringLiteral("via ") + b.alias));
        // By its own name, as a UTF-8 terminal types it and in the code page.
        EXPECT_TRUE(send(b.mailbox + QStringLiteral("@example.test"), QStringLiteral("by name")));
        EXPECT_TRUE(sendBytes(Cp1252::fromUnicode(b.mailbox) + "@example.test", QStringLiteral("by name")));
    }
    EXPECT_EQ(pop(QStringLiteral("Übersee"), QStringLiteral("carl-pw")), QStringLiteral("refused"));
    EXPECT_EQ(pop(QStringLiteral("Šárka"), QStringLiteral("carl-pw")), QStringLiteral("refused"));
    for (const Box& b : boxes)
        EXPECT_TRUE(waitFor([&] { return pop(b.mailbox, b.password).startsWith(QStringLiteral("3 ")); }, 20000))
            << b.key << ": " << pop(b.mailbox, b.password).toStdString();
    // The mail input finds each mailbox by the name its copies carry (for
    // mail to an alias, the name its alias file gives the mailbox), matched
    // as the folders are.
    EXPECT_TRUE(waitFor([&] { return mailInRecipients().size() >= 6; }, 20000));
    QStringList keys;
    for (const QString& name : mailInRecipients())
        keys << MailboxFolders::NameKey(name);
    EXPECT_EQ(keys, QStringList(3, QStringLiteral("übersee")) + QStringList(3, QStringLiteral("šárka")));
    EXPECT_TRUE(prompt->drained());
}

TEST_P(MailRoad, ACapitalDottedIKeepsItsMailboxThroughThePurge)
{
    // Made on the page with its capital (Enter while in the box), so the row
    // holds "İzmir" and the folder its lower-case form "i̇zmir".
    const QString name = QStringLiteral("İzmir");
    frmEditMail* page = open<frmEditMail>(QStringLiteral("Recipients\\anna\\Email"));
    ASSERT_NE(page, nullptr);
    page->fPOPAccess.click();
    retype(page->fPOPPassword, QStringLiteral("izmir-pw"));
    paste(page->fmailbox, name);
    pressKey(Qt::Key_Return);
    ASSERT_EQ(folders(), QStringList{name.toLower()});
    // "İ" has no byte in the alias files' code page: the mailbox can have no
    // alias, and the dialog says so before it writes anything.
    prompt->onWindow(QStringLiteral("frmAliases"), [&](QWidget& w) {
        auto& d = static_cast<frmAliases&>(w);
        AddAlias(*prompt, d, QStringLiteral("izmir-info"), "Invalid Mailbox");
        QTest::mouseClick(&d.btnApply, Qt::LeftButton);
    });
    QTest::mouseClick(&page->btnAliases, Qt::LeftButton);
    EXPECT_TRUE(prompt->boxes.last().text.endsWith(QStringLiteral("this mailbox name cannot hold: ") +
                                                   Cp1252::missing(page->fmailbox.text())))
        << prompt->boxes.last().text.toStdString();
    EXPECT_EQ(folders(), QStringList{name.toLower()});
    EXPECT_TRUE(MailboxFolders::Aliases(name).isEmpty());

    // A second recipient applying the lower-case form takes neither the
    // name nor the folder with its password.
    zladmin::MainWindow()->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(zladmin::MainWindow()));
    if (page->fmailbox.text() != name)
        prompt->answer(QStringLiteral("Changes Not Saved"), ZlAnswer::No);
    open<ZlForm>(QStringLiteral("Interfaces\\Global\\Status"));
    page = open<frmEditMail>(QStringLiteral("Recipients\\bert\\Email"));
    ASSERT_NE(page, nullptr);
    page->fPOPAccess.click();
    retype(page->fPOPPassword, QStringLiteral("bert-pw"));
    paste(page->fmailbox, name.toLower());
    prompt->answer(QStringLiteral("Duplicate Mailbox"), ZlAnswer::OK);
    pressKey(Qt::Key_Return);
    EXPECT_TRUE(rows(QStringLiteral("SELECT \"mailuser\" FROM \"mailboxes\" WHERE \"zluser\" = 'bert'")).isEmpty());
    open<ZlForm>(QStringLiteral("Interfaces\\Global\\Status"));

    // The nightly purge finds the row for the folder and keeps it.
    zlsched::PurgeAndResetFlags(*AdminDb, zlsched::PurgeSettings{VbValue(qint32(30)), true});
    EXPECT_EQ(folders(), QStringList{name.toLower()});

    startServer();
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(pop(name, QStringLiteral("izmir-pw")), QStringLiteral("0"));
    EXPECT_EQ(pop(name, QStringLiteral("bert-pw")), QStringLiteral("refused"));
    EXPECT_TRUE(send(name + QStringLiteral("@example.test"), QStringLiteral("to izmir")));
    EXPECT_TRUE(waitFor([&] { return pop(name, QStringLiteral("izmir-pw")) == QStringLiteral("1 to izmir"); }, 20000))
        << pop(name, QStringLiteral("izmir-pw")).toStdString();
    EXPECT_EQ(pop(name.toLower(), QStringLiteral("izmir-pw")), QStringLiteral("1 to izmir"));
    EXPECT_TRUE(prompt->drained());
}

TEST_P(MailRoad, ANameOneRoadRefusesNoOtherRoadStores)
{
    // Each name goes through the mail page (its own recipient), the alias
    // page ("al-" and the name, for bert's mailbox) and the mailboxes import
    // ("im-" and the name, for another recipient); then RCPT and POP3 judge
    // what they stored. The import carries what a backup holds: it refuses
    // only a name no folder can have, and keeps one no address reaches, as
    // an older release stored it.
    const QString dollar =
        QStringLiteral("The mailbox name cannot hold \"$\", which ends a mailbox name in the mail server's files");
    struct Name {
        QString name;
        const char* pageOwner;
        const char* importOwner;
        QString refusal;  // "" taken
        bool imported;    // the import keeps it
    };
    const QString at = QStringLiteral("The mailbox name cannot hold \"@\", which no mail address can carry to it");
    const Name names[] = {{QStringLiteral("ops$team"), "dora", "gus", dollar, false},
                          {QStringLiteral("billing$"), "emil", "hal", dollar, false},
                          {QStringLiteral("kim@corp"), "jon", "kit", at, true},
                          {QStringLiteral("ops.team"), "fred", "ivy", QString(), true}};
    const auto password = [](const Name& n) { return QLatin1String(n.pageOwner) + QStringLiteral("-pw"); };
    const auto lastBox = [&] { return prompt->boxes.isEmpty() ? QString() : prompt->boxes.last().text; };
    const auto leavePage = [&](bool changed) {
        zladmin::MainWindow()->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(zladmin::MainWindow()));
        if (changed)
            prompt->answer(QStringLiteral("Changes Not Saved"), ZlAnswer::No);
        open<ZlForm>(QStringLiteral("Interfaces\\Global\\Status"));
    };

    frmEditMail* page = open<frmEditMail>(QStringLiteral("Recipients\\bert\\Email"));
    ASSERT_NE(page, nullptr);
    page->fPOPAccess.click();
    retype(page->fPOPPassword, QStringLiteral("bert-pw"));
    QTest::mouseClick(&page->btnApply, Qt::LeftButton);
    prompt->onWindow(QStringLiteral("frmAliases"), [&](QWidget& w) {
        auto& d = static_cast<frmAliases&>(w);
        for (const Name& n : names) {
            AddAlias(*prompt, d, QStringLiteral("al-") + n.name, n.refusal.isEmpty() ? nullptr : "Invalid Mailbox");
            if (!n.refusal.isEmpty()) {
                EXPECT_EQ(lastBox(), n.refusal);
            }
        }
        QTest::mouseClick(&d.btnApply, Qt::LeftButton);
    });
    QTest::mouseClick(&page->btnAliases, Qt::LeftButton);
    leavePage(false);

    QByteArray imported = "1000\r\n\"zluser\",\"mailuser\",\"local_mailbox\",\"password\",\"server\",\"remove\","
                          "\"domain_mailbox\",\"uidl\"\r\n";
    for (const Name& n : names) {
        SCOPED_TRACE(n.name.toStdString());
        page = open<frmEditMail>(QStringLiteral("Recipients\\%1\\Email").arg(QLatin1String(n.pageOwner)));
        ASSERT_NE(page, nullptr);
        page->fPOPAccess.click();
        retype(page->fPOPPassword, password(n));
        paste(page->fmailbox, n.name);
        if (!n.refusal.isEmpty())
            prompt->answer(QStringLiteral("Invalid Mailbox"), ZlAnswer::OK);
        pressKey(Qt::Key_Return);
        if (!n.refusal.isEmpty()) {
            EXPECT_EQ(lastBox(), n.refusal);
        }
        leavePage(!n.refusal.isEmpty());
        imported += "\"" + QByteArray(n.importOwner) + "\",\"" + (QStringLiteral("im-") + n.name).toUtf8() +
                    "\",#TRUE#,\"" + mdlZLCommon::EscapeText(VbValue(mdlZLCommon::Scramble(password(n)))).toUtf8() +
                    "\",\"\",#FALSE#,\"\",\"\"\r\n";
    }
    const QString exchange = ctx().DB_Dir + QStringLiteral("exchange");
    FixtureModes::Folder(exchange);
    QFile file(exchange + QStringLiteral("/mailboxes.csv"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(imported);
    file.close();
    QString folder = exchange;
    zladmin::ExchangeSummary.clear();
    zladmin::import_mailboxes(folder);
    EXPECT_EQ(zladmin::ExchangeSummary, QStringLiteral("2 Mailbox records imported\r\n"));

    // What each road stored: the taken names alone.
    EXPECT_EQ(rows(QStringLiteral("SELECT \"mailuser\" FROM \"mailboxes\" WHERE \"zluser\" IN ('dora', 'emil', 'fred', "
                                  "'gus', 'hal', 'ivy', 'jon', 'kit') ORDER BY \"mailuser\"")),
              (QStringList{QStringLiteral("im-kim@corp"), QStringLiteral("im-ops.team"), QStringLiteral("ops.team")}));
    EXPECT_EQ(MailboxFolders::Aliases(QStringLiteral("bert")), QStringList{QStringLiteral("al-ops.team")});
    EXPECT_EQ(folders(), (QStringList{QStringLiteral("al-ops.team"), QStringLiteral("bert"), QStringLiteral("im-kim@corp"),
                                      QStringLiteral("im-ops.team"), QStringLiteral("ops.team")}));

    // A folder an older release made for such a name, with its password.
    ASSERT_TRUE(MailboxFolders::WritePassword(QStringLiteral("old$box"), mdlZLCommon::Scramble(QStringLiteral("old-pw"))));
    // Sam is blocked; of the second local domain only sue is allowed.
    for (const char* key : {"sam", "sue"})
        ASSERT_TRUE(MailboxFolders::WritePassword(QLatin1String(key), mdlZLCommon::Scramble(QStringLiteral("pw"))));
    FixtureModes::Folder(ctx().DB_Dir + QStringLiteral("Filters"));
    // Written as README has the operator write them (a list its group may
    // write is passed over).
    const auto list = [this](const char* name, const QByteArray& lines) { writeFile(ctx().DB_Dir + QLatin1String(name), lines); };
    list("DomainAliases", "shop.test\r\n");
    list("Filters/BlockedRecipients", "sam@example.test\r\n@shop.test\r\n");
    list("Filters/AllowedRecipients", "sue@shop.test\r\n");

    startServer();
    ASSERT_FALSE(HasFatalFailure());
    for (const Name& n : names) {
        SCOPED_TRACE(n.name.toStdString());
        const bool taken = n.refusal.isEmpty();
        for (const QString& prefix : {QString(), QStringLiteral("al-"), QStringLiteral("im-")})
            EXPECT_EQ(send(prefix + n.name + QStringLiteral("@example.test"), QStringLiteral("to ") + prefix + n.name),
                      taken)
                << prefix.toStdString();
        // Mail to the alias went to bert's mailbox.
        const QString kept = taken ? QStringLiteral("1 to ") + n.name : QStringLiteral("refused");
        EXPECT_TRUE(waitFor([&] { return pop(n.name, password(n)) == kept; }, 20000)) << pop(n.name, password(n)).toStdString();
        // An imported mailbox opens as stored, also one no address reaches.
        const QString im = QStringLiteral("im-") + n.name;
        const QString importedKept = !n.imported ? QStringLiteral("refused")
                                     : taken     ? QStringLiteral("1 to ") + im
                                                 : QStringLiteral("0");
        EXPECT_TRUE(waitFor([&] { return pop(im, password(n)) == importedKept; }, 20000)) << pop(im, password(n)).toStdString();
    }
    EXPECT_EQ(pop(QStringLiteral("old$box"), QStringLiteral("old-pw")), QStringLiteral("refused"));
    // The lists judge an address by the key it is filed under.
    const struct {
        QString to;
        bool accepted;
    } listed[] = {{QStringLiteral("ſam@example.test"), false}, {QStringLiteral("ſAM@example.test"), false},
                  {QStringLiteral("SAM@example.test"), false}, {QStringLiteral("ſue@shop.test"), true},
                  {QStringLiteral("SUE@shop.test"), true},     {QStringLiteral("bob@shop.test"), false}};
    for (const auto& l : listed)
        EXPECT_EQ(send(l.to, QStringLiteral("listed")), l.accepted) << l.to.toStdString();
    EXPECT_EQ(pop(QStringLiteral("sam"), QStringLiteral("pw")), QStringLiteral("0"));
    EXPECT_TRUE(waitFor([&] { return pop(QStringLiteral("sue"), QStringLiteral("pw")).startsWith(QStringLiteral("2 ")); },
                        20000))
        << pop(QStringLiteral("sue"), QStringLiteral("pw")).toStdString();
    // The mail input is handed the taken names alone, never a name cut at
    // its "$".
    EXPECT_TRUE(waitFor([&] { return mailInRecipients().size() >= 5; }, 20000));
    QStringList keys;
    for (const QString& name : mailInRecipients())
        keys << MailboxFolders::NameKey(name);
    keys.sort();
    EXPECT_EQ(keys, (QStringList{QStringLiteral("bert"), QStringLiteral("im-ops.team"), QStringLiteral("ops.team"),
                                 QStringLiteral("sue"), QStringLiteral("sue")}));
    EXPECT_TRUE(prompt->drained());
}

// A mailbox folder the operator linked to a folder of the service's own
// elsewhere (root's link, on a way nobody else may write) is that mailbox
// on every road of the administration program, as it is for the mail
// server: the rename moves the link as a name and leaves its target where
// it is, the alias page lists and writes through it, the mail page's Apply
// writes its login there (the row and the file alike), Enable For Everyone
// and the Add page give its key the mailbox, the mailboxes import gives a
// new one its password file, RovErid unticked and a delete take its login
// and mail (a later owner of the name finds neither), and the nightly check
// keeps it while a row names it. A link another account planted there is
// refused by each road with its line and nothing is written through it.
// Then the real mail server is asked: POP3 and mail to the mailbox and its
// aliases work for every linked one and are refused for every planted one.
// LinkedMailBoxesFolder runs it all with MailBoxes itself the operator's
// link.
class LinkedMailboxes : public MailRoad {
public:
    LinkedMailboxes() { TrustedFolder::NextHome() = true; }

protected:
    // One road's mailbox: k's folder a link to disk/k holding its login,
    // its aliases file ("<k>al") and one kept message, the alias folder
    // beside it; planted: the link made another account's.
    struct Box {
        const char* key;
        bool planted;
        bool row;               // a mailboxes row names it
        bool recipient;  // a recipient of that key is there
    };
    static constexpr Box kBoxes[] = {
        {"ra", false, true, true},  {"rb", true, true, true},   {"aa", false, true, true},  {"ab", true, true, true},
        {"ma", false, true, true},  {"mb", true, true, true},   {"ea", false, false, true}, {"eb", true, false, true},
        {"na", false, true, true},  {"nb", true, true, true},   {"nx", false, false, true}, {"ny", true, false, true},
        {"ib", true, false, true},  {"ua", false, true, true},  {"ub", true, true, true},   {"da", false, true, true},
        {"db", true, true, true},   {"xa", false, false, false}, {"xb", true, false, false}};
    // MailBoxes itself the operator's link to disk/boxes.
    virtual bool boxesLinked() const { return false; }

    QString disk(const QString& key) const { return home() + QStringLiteral("/disk/") + key; }
    static QString password(const QString& key) { return key + QStringLiteral("-pw"); }
    static QString link(const QString& key) { return MailboxFolders::BoxesDir() + key; }
    static QString refusal(const QString& key) { return OwnFolder(link(key)).RefusalLine(); }

    void seed() override
    {
        if (!TrustedFolder::Home(home()) || ::geteuid() != 0)
            return;  // the test skips
        if (boxesLinked()) {
            ASSERT_TRUE(FixtureModes::Folder(home() + QStringLiteral("/disk/boxes"), 0750));
            ASSERT_TRUE(TrustedFolder::Link(home() + QStringLiteral("/disk/boxes"), dbDir() + QStringLiteral("MailBoxes")));
        } else {
            ASSERT_TRUE(FixtureModes::Folder(dbDir() + QStringLiteral("MailBoxes")));
        }
        // The recipient pages' carrier: the edit page unticks RovErid, the
        // add page adds xa and xb.
        carrier(QStringLiteral("mail.sink-1"), QStringLiteral("eml"));
        for (const char* k : {"ia", "uc"})
            user(QLatin1String(k), 'r');
        for (const Box& b : kBoxes) {
            const QString k = QLatin1String(b.key);
            if (b.recipient)
                bound(QStringLiteral("INSERT INTO \"users\" (\"user\", \"full_name\", \"carrier\", \"id\", \"emailto\", "
                                     "\"mail_service\") VALUES (?, ?, 'mail.sink-1', ?, ?, TRUE)"),
                      {k, k, k + QStringLiteral("@pager.test"), k + QStringLiteral("@pager.test")});
            ASSERT_TRUE(FixtureModes::Folder(disk(k), 0750));
            writeFile(disk(k) + QStringLiteral("/password"), mdlZLCommon::Scramble(password(k)).toLatin1() + "\r\n");
            writeFile(disk(k) + QStringLiteral("/aliases"), k.toLatin1() + "al\r\n");
            writeFile(disk(k) + QStringLiteral("/1.msg"), "Subject: kept\r\n\r\nkept " + k.toLatin1() + "\r\n");
            ASSERT_TRUE(TrustedFolder::Link(disk(k), link(k)));
            if (b.planted) {
                ASSERT_TRUE(TrustedFolder::Foreign(link(k)));
            }
            writeFile(link(k + QStringLiteral("al")) + QStringLiteral("/alias"), k.toLatin1() + "\r\n");
            if (b.row)
                bound(QStringLiteral("INSERT INTO \"mailboxes\" (\"zluser\", \"mailuser\", \"local_mailbox\", \"password\", "
                                     "\"server\", \"remove\", \"domain_mailbox\", \"uidl\") VALUES (?, ?, ?, ?, '', ?, '', '')"),
                      {k, k, true, mdlZLCommon::Scramble(password(k)), false});
        }
    }
    // The files of k's target, as "name=bytes".
    QStringList target(const QString& k) const
    {
        QStringList files;
        for (const QString& f : QDir(disk(k)).entryList(QDir::Files | QDir::Hidden, QDir::Name))
            files << f + QLatin1Char('=') + QString::fromLatin1(readFile(disk(k) + QLatin1Char('/') + f));
        return files;
    }
    void leave(bool changed)
    {
        zladmin::MainWindow()->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(zladmin::MainWindow()));
        if (changed)
            prompt->answer(QStringLiteral("Changes Not Saved"), ZlAnswer::No);
        open<ZlForm>(QStringLiteral("Interfaces\\Global\\Status"));
    }
    // The node's command from its popup menu, as the user picks it.
    void command(const QString& node, const QString& key, const QString& popup, const QString& item)
    {
        form->tree.SetSelected(node);
        mdlZLAdmin::PathHead = key;
        prompt->menuPick(item);
        form->menus.Popup(popup, QPoint());
    }
    // The recipient's settings page opened as the keyboard does: its node
    // selected, Enter on the tree; the failover list filled.
    zladmin::recipients::edit_user* editPage(const QString& key)
    {
        form->tree.SetSelected(QStringLiteral("recipient_%1_settings").arg(key));
        QApplication::setActiveWindow(zladmin::MainWindow());
        form->tree.setFocus();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        auto* page = dynamic_cast<zladmin::recipients::edit_user*>(form->CurrentPanel());
        if (page) {
            EXPECT_TRUE(waitFor([&] { return page->lstFailover.Text() != QStringLiteral("Loading..."); }));
        }
        return page;
    }
    zladmin::recipients::add_user* addPage()
    {
        auto* page = dynamic_cast<zladmin::recipients::add_user*>(form->ShowPanel(QStringLiteral("add_user")));
        if (page) {
            EXPECT_TRUE(waitFor([&] { return page->lstFailover.isEnabled(); }));
        }
        return page;
    }
    void everyRoad();
};

// MailBoxes itself the operator's link to a folder of the service's.
class LinkedMailBoxesFolder : public LinkedMailboxes {
protected:
    bool boxesLinked() const override { return true; }
};

TEST_P(LinkedMailboxes, AreTheMailboxOnEveryRoadOrRefusedWithTheirLine) { everyRoad(); }

TEST_P(LinkedMailBoxesFolder, AreTheMailboxOnEveryRoadOrRefusedWithTheirLine) { everyRoad(); }

void LinkedMailboxes::everyRoad()
{
    if (!TrustedFolder::Home(home()) || ::geteuid() != 0)
        GTEST_SKIP() << "needs root and a folder whose way only root may write";
    const HeldLog log;
    std::map<QString, QStringList> untouched;  // the planted links' targets as they were
    for (const Box& b : kBoxes)
        if (b.planted)
            untouched[QLatin1String(b.key)] = target(QLatin1String(b.key));

    // The rename: ra's link moves to ra2; rb keeps its name with the line,
    // in the log and in a box.
    for (const char* k : {"ra", "rb"}) {
        const QString key = QLatin1String(k);
        prompt->onWindow(QStringLiteral("frmRename"), [key](QWidget& w) {
            auto& d = static_cast<zladmin::frmRename&>(w);
            d.txtNewName.setText(key + QLatin1Char('2'));
            d.btnRename_Click();
        });
        const bool keeps = key == QLatin1String("rb");
        if (keeps)
            prompt->answer(mdlZLAdmin::AppTitle, ZlAnswer::OK);
        const qsizetype shown = prompt->boxes.size();
        form->tree.SetSelected(QStringLiteral("recipient_") + key);
        mdlZLAdmin::PathHead = key;
        prompt->menuPick(QStringLiteral("recipient_rename"));
        form->menus.Popup(QStringLiteral("recipient_popup"), QPoint());
        EXPECT_TRUE(prompt->drained()) << k;
        ASSERT_EQ(prompt->boxes.size(), shown + (keeps ? 1 : 0)) << k;
        if (keeps) {
            EXPECT_EQ(prompt->boxes.last().text, QStringLiteral("Mailbox \"rb\" keeps its name: ") + refusal(key));
        }
    }
    EXPECT_EQ(QFileInfo(link(QStringLiteral("ra2"))).symLinkTarget(), disk(QStringLiteral("ra")));
    EXPECT_FALSE(QFileInfo::exists(link(QStringLiteral("ra"))) || QFileInfo(link(QStringLiteral("ra"))).isSymLink());
    EXPECT_EQ(MailboxFolders::AliasOwner(QStringLiteral("raal")), QStringLiteral("ra2"));
    EXPECT_EQ(rows(QStringLiteral("SELECT \"zluser\", \"mailuser\" FROM \"mailboxes\" WHERE \"zluser\" IN ('ra2', 'rb2') "
                                  "ORDER BY \"zluser\"")),
              (QStringList{QStringLiteral("ra2|ra2"), QStringLiteral("rb2|rb")}));
    EXPECT_EQ(log.Lines(QStringLiteral("keeps its name")),
              QStringList{QStringLiteral("Mailbox \"rb\" keeps its name: ") + refusal(QStringLiteral("rb"))});

    // The alias page: aa's aliases read and written through its link; ab's
    // refused at loading and at Apply, its new alias never made.
    for (const char* k : {"aa", "ab"}) {
        const QString key = QLatin1String(k);
        const bool planted = key == QLatin1String("ab");
        frmEditMail* page = open<frmEditMail>(QStringLiteral("Recipients\\%1\\Email").arg(key));
        ASSERT_NE(page, nullptr);
        if (planted)
            prompt->answer(mdlZLAdmin::AppTitle, ZlAnswer::OK).answer(mdlZLAdmin::AppTitle, ZlAnswer::OK);
        prompt->onWindow(QStringLiteral("frmAliases"), [&](QWidget& w) {
            auto& d = static_cast<frmAliases&>(w);
            QStringList shown;
            for (const QStringList& cells : zladmin::ListRows(d.lstAliases))
                shown << cells.value(0);
            EXPECT_EQ(shown, planted ? QStringList() : QStringList{key + QStringLiteral("al")});
            AddAlias(*prompt, d, key + QStringLiteral("new"));
            QTest::mouseClick(&d.btnApply, Qt::LeftButton);
        });
        QTest::mouseClick(&page->btnAliases, Qt::LeftButton);
        EXPECT_TRUE(prompt->drained()) << k;
        leave(false);
    }
    EXPECT_EQ(MailboxFolders::Aliases(QStringLiteral("aa")), (QStringList{QStringLiteral("aaal"), QStringLiteral("aanew")}));
    EXPECT_EQ(MailboxFolders::AliasOwner(QStringLiteral("aanew")), QStringLiteral("aa"));
    EXPECT_FALSE(QFileInfo::exists(link(QStringLiteral("abnew"))));
    EXPECT_EQ(log.Lines(refusal(QStringLiteral("ab"))).size(), 2);

    // The mail page: ma's new password lands in its target; mb's Apply is
    // refused before its row changes.
    for (const char* k : {"ma", "mb"}) {
        const QString key = QLatin1String(k);
        const bool planted = key == QLatin1String("mb");
        frmEditMail* page = open<frmEditMail>(QStringLiteral("Recipients\\%1\\Email").arg(key));
        ASSERT_NE(page, nullptr);
        retype(page->fPOPPassword, key + QStringLiteral("-new"));
        if (planted)
            prompt->answer(mdlZLAdmin::AppTitle, ZlAnswer::OK);
        QTest::mouseClick(&page->btnApply, Qt::LeftButton);
        if (planted) {
            EXPECT_EQ(prompt->boxes.last().text, refusal(key));
        }
        leave(planted);
        EXPECT_TRUE(prompt->drained()) << k;
    }
    EXPECT_EQ(rows(QStringLiteral("SELECT \"password\" FROM \"mailboxes\" WHERE \"zluser\" = 'mb'")),
              QStringList{mdlZLCommon::Scramble(QStringLiteral("mb-pw"))});
    // The row and the login file hold one password.
    EXPECT_EQ(rows(QStringLiteral("SELECT \"password\" FROM \"mailboxes\" WHERE \"zluser\" = 'ma'")),
              QStringList{mdlZLCommon::Scramble(QStringLiteral("ma-new"))});
    EXPECT_EQ(readFile(disk(QStringLiteral("ma")) + QStringLiteral("/password")),
              mdlZLCommon::Scramble(QStringLiteral("ma-new")).toLatin1() + "\r\n");

    // Enable For Everyone: ea gets its row, eb is passed over for its folder.
    zladmin::edit_roverid::PassedOver why;
    EXPECT_EQ(zladmin::edit_roverid::EnableForEveryone({QStringLiteral("ea"), QStringLiteral("eb")}, {}, &why), 1);
    EXPECT_EQ(zladmin::edit_roverid::PassedOverText(why),
              QStringLiteral("1 recipients or groups kept no mailbox: a folder of that name is refused"));
    EXPECT_EQ(rows(QStringLiteral("SELECT \"zluser\" FROM \"mailboxes\" WHERE \"zluser\" IN ('ea', 'eb')")),
              QStringList{QStringLiteral("ea")});
    EXPECT_EQ(log.Lines(QStringLiteral("made no mailbox for \"eb\"")),
              QStringList{QStringLiteral("Enable For Everyone made no mailbox for \"eb\": ") + refusal(QStringLiteral("eb"))});

    // The mailboxes import: ia, new, gets its folder and password file; ib's
    // planted folder is refused with its line and written through never.
    {
        QByteArray imported = "1000\r\n\"zluser\",\"mailuser\",\"local_mailbox\",\"password\",\"server\",\"remove\","
                              "\"domain_mailbox\",\"uidl\"\r\n";
        for (const char* k : {"ia", "ib"})
            imported += "\"" + QByteArray(k) + "\",\"" + QByteArray(k) + "\",#TRUE#,\"" +
                        mdlZLCommon::EscapeText(VbValue(mdlZLCommon::Scramble(password(QLatin1String(k))))).toUtf8() +
                        "\",\"\",#FALSE#,\"\",\"\"\r\n";
        QString folder = dbDir() + QStringLiteral("exchange");
        ASSERT_TRUE(FixtureModes::Folder(folder));
        writeFile(folder + QStringLiteral("/mailboxes.csv"), imported);
        zladmin::ExchangeSummary.clear();
        zladmin::import_mailboxes(folder);
        EXPECT_EQ(zladmin::ExchangeSummary, QStringLiteral("2 Mailbox records imported\r\n"));
        EXPECT_EQ(readFile(link(QStringLiteral("ia")) + QStringLiteral("/password")),
                  mdlZLCommon::Scramble(password(QStringLiteral("ia"))).toLatin1() + "\r\n");
        EXPECT_EQ(log.Lines(QStringLiteral("has no password file")),
                  QStringList{QStringLiteral("Mailbox \"ib\" has no password file: ") + refusal(QStringLiteral("ib"))});
    }

    // RovErid unticked on the recipient page: ua's login, mail and alias go
    // from its target and its link from MailBoxes; ub's planted folder keeps
    // everything, with its line. Its row goes either way.
    for (const char* k : {"ua", "ub"}) {
        const QString key = QLatin1String(k);
        auto* page = editPage(key);
        ASSERT_NE(page, nullptr) << k;
        ASSERT_TRUE(page->fmail.isChecked());
        page->fmail.click();
        page->ffull_name.setFocus();
        pressKey(Qt::Key_Return);
        EXPECT_TRUE(prompt->drained()) << k;
    }
    EXPECT_EQ(rows(QStringLiteral("SELECT \"zluser\" FROM \"mailboxes\" WHERE \"zluser\" IN ('ua', 'ub')")), QStringList());
    EXPECT_FALSE(QFileInfo(link(QStringLiteral("ua"))).isSymLink());
    EXPECT_FALSE(QFileInfo::exists(link(QStringLiteral("uaal"))));
    EXPECT_TRUE(target(QStringLiteral("ua")).isEmpty()) << target(QStringLiteral("ua")).join(' ').toStdString();
    EXPECT_TRUE(QFileInfo(link(QStringLiteral("ub"))).isSymLink());
    EXPECT_EQ(log.Lines(refusal(QStringLiteral("ub"))), QStringList{refusal(QStringLiteral("ub"))});
    // Another recipient then takes the name on the mail page: a new folder,
    // its own login, none of the old mail (asked of the server below).
    {
        frmEditMail* page = open<frmEditMail>(QStringLiteral("Recipients\\uc\\Email"));
        ASSERT_NE(page, nullptr);
        page->fPOPAccess.click();
        retype(page->fPOPPassword, QStringLiteral("uc-pw"));
        retype(page->fmailbox, QStringLiteral("ua"));
        QTest::mouseClick(&page->btnApply, Qt::LeftButton);
        leave(false);
        EXPECT_TRUE(prompt->drained());
        EXPECT_EQ(rows(QStringLiteral("SELECT \"mailuser\" FROM \"mailboxes\" WHERE \"zluser\" = 'uc'")),
                  QStringList{QStringLiteral("ua")});
        EXPECT_FALSE(QFileInfo(link(QStringLiteral("ua"))).isSymLink());
        EXPECT_EQ(readFile(link(QStringLiteral("ua")) + QStringLiteral("/password")),
                  mdlZLCommon::Scramble(QStringLiteral("uc-pw")).toLatin1() + "\r\n");
    }

    // The delete: da's mailbox goes through its link; db's planted folder
    // keeps everything, its line in the box and in the log.
    for (const char* k : {"da", "db"}) {
        const QString key = QLatin1String(k);
        prompt->answer(QStringLiteral("Confirmation"), ZlAnswer::Yes);
        if (key == QLatin1String("db"))
            prompt->answer(mdlZLAdmin::AppTitle, ZlAnswer::OK);
        command(QStringLiteral("recipient_") + key, key, QStringLiteral("recipient_popup"), QStringLiteral("recipient_delete"));
        EXPECT_TRUE(prompt->drained()) << k;
        EXPECT_FALSE(form->tree.Exists(QStringLiteral("recipient_") + key)) << k;
    }
    EXPECT_EQ(prompt->boxes.last().text, refusal(QStringLiteral("db")));
    EXPECT_FALSE(QFileInfo(link(QStringLiteral("da"))).isSymLink());
    EXPECT_FALSE(QFileInfo::exists(link(QStringLiteral("daal"))));
    EXPECT_TRUE(target(QStringLiteral("da")).isEmpty()) << target(QStringLiteral("da")).join(' ').toStdString();
    EXPECT_TRUE(QFileInfo(link(QStringLiteral("db"))).isSymLink());
    EXPECT_EQ(log.Lines(refusal(QStringLiteral("db"))), QStringList{refusal(QStringLiteral("db"))});

    // The Add page: xa gets the mailbox its operator's folder holds; xb,
    // where a planted folder stands, is added with no mailbox and the line.
    for (const char* k : {"xa", "xb"}) {
        const QString key = QLatin1String(k);
        auto* page = addPage();
        ASSERT_NE(page, nullptr) << k;
        ASSERT_TRUE(page->fmail.isChecked());
        retype(page->ffull_name, key);
        page->fuser.setText(key);
        retype(page->fEmailTo, key + QStringLiteral("@pager.test"));
        pressKey(Qt::Key_Tab);
        page->fEmailTo.setFocus();
        pressKey(Qt::Key_Return);
        EXPECT_TRUE(form->tree.Exists(QStringLiteral("recipient_") + key)) << k;
        open<ZlForm>(QStringLiteral("Interfaces\\Global\\Status"));
        EXPECT_TRUE(prompt->drained()) << k;
    }
    EXPECT_EQ(rows(QStringLiteral("SELECT \"user\" FROM \"users\" WHERE \"user\" IN ('xa', 'xb') ORDER BY \"user\"")),
              (QStringList{QStringLiteral("xa"), QStringLiteral("xb")}));
    EXPECT_EQ(rows(QStringLiteral("SELECT \"mailuser\" FROM \"mailboxes\" WHERE \"zluser\" IN ('xa', 'xb')")),
              QStringList{QStringLiteral("xa")});
    EXPECT_EQ(log.Lines(QStringLiteral("No mailbox made for")),
              QStringList{QStringLiteral("No mailbox made for \"xb\": ") + refusal(QStringLiteral("xb"))});

    // The nightly check: what a row names stays, linked or planted; nx, a
    // linked mailbox no row names, goes from its target and MailBoxes, and
    // ny, planted, stays as it was.
    zlsched::PurgeAndResetFlags(*AdminDb, zlsched::PurgeSettings{VbValue(qint32(30)), true});
    for (const char* k : {"ra2", "rb", "aa", "ab", "ma", "mb", "ea", "eb", "na", "nb", "ny"})
        EXPECT_TRUE(QFileInfo(link(QLatin1String(k))).isSymLink()) << k;
    for (const char* k : {"raal", "aaal", "aanew", "maal", "eaal", "naal"})
        EXPECT_TRUE(QFileInfo::exists(link(QLatin1String(k)) + QStringLiteral("/alias"))) << k;
    for (const char* k : {"ebal", "nxal", "nyal"})
        EXPECT_FALSE(QFileInfo::exists(link(QLatin1String(k)))) << k;
    EXPECT_FALSE(QFileInfo(link(QStringLiteral("nx"))).isSymLink());
    EXPECT_TRUE(target(QStringLiteral("nx")).isEmpty());
    for (const auto& [k, files] : untouched)
        EXPECT_EQ(target(k), files) << k.toStdString();

    // The mail server: mail and POP3 for each linked mailbox and its
    // aliases, refused for each planted one.
    struct Check {
        const char* login;
        const char* password;
        QStringList aliases;
        bool planted;
    };
    const Check checks[] = {
        {"ra2", "ra-pw", {QStringLiteral("raal")}, false},
        {"rb", "rb-pw", {QStringLiteral("rbal")}, true},
        {"aa", "aa-pw", {QStringLiteral("aaal"), QStringLiteral("aanew")}, false},
        {"ab", "ab-pw", {QStringLiteral("abal")}, true},
        {"ma", "ma-new", {QStringLiteral("maal")}, false},
        {"mb", "mb-pw", {QStringLiteral("mbal")}, true},
        {"ea", "ea-pw", {QStringLiteral("eaal")}, false},
        // ebal named eb, which no row names: the nightly check took it.
        {"eb", "eb-pw", {}, true},
        {"na", "na-pw", {QStringLiteral("naal")}, false},
        {"nb", "nb-pw", {QStringLiteral("nbal")}, true},
    };
    startServer();
    ASSERT_FALSE(HasFatalFailure());
    for (const Check& c : checks) {
        SCOPED_TRACE(c.login);
        const QString login = QLatin1String(c.login), pw = QLatin1String(c.password);
        EXPECT_EQ(pop(login, pw), c.planted ? QStringLiteral("refused") : QStringLiteral("1 kept ") + login.left(2));
        EXPECT_EQ(send(login + QStringLiteral("@example.test"), QStringLiteral("to ") + login), !c.planted);
        for (const QString& alias : c.aliases)
            EXPECT_EQ(send(alias + QStringLiteral("@example.test"), QStringLiteral("to ") + alias), !c.planted)
                << alias.toStdString();
        if (!c.planted) {
            const QString count = QString::number(2 + c.aliases.size()) + QLatin1Char(' ');
            EXPECT_TRUE(waitFor([&] { return pop(login, pw).startsWith(count); }, 20000)) << pop(login, pw).toStdString();
        }
    }
    EXPECT_EQ(pop(QStringLiteral("ma"), QStringLiteral("ma-pw")), QStringLiteral("refused"));
    // The roads that gave or took a mailbox since: the new name's owner
    // reads no old mail, and no old login opens it.
    const struct {
        const char* login;
        const char* password;
        const char* answer;
    } later[] = {{"ia", "ia-pw", "0"},          {"ib", "ib-pw", "refused"}, {"ua", "uc-pw", "0"},
                 {"ua", "ua-pw", "refused"},    {"ub", "ub-pw", "refused"}, {"da", "da-pw", "refused"},
                 {"db", "db-pw", "refused"},    {"xa", "xa-pw", "1 kept xa"}, {"xb", "xb-pw", "refused"}};
    for (const auto& l : later)
        EXPECT_EQ(pop(QLatin1String(l.login), QLatin1String(l.password)), QLatin1String(l.answer)) << l.login << " " << l.password;
    for (const auto& [k, files] : untouched)
        EXPECT_EQ(target(k), files) << k.toStdString();
    EXPECT_TRUE(prompt->drained());
}

ZL_DB_ENGINES(LinkedMailboxes);
ZL_DB_ENGINES(LinkedMailBoxesFolder);

ZL_DB_ENGINES(MailRoad);

}  // namespace
