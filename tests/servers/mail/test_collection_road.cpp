// The real zlmailserver collecting from a throw-away dovecot on both
// engines: a kept account of two messages gives two MailIn files, two
// copies in the owner's local mailbox and a uidl column of two CR LF lines,
// and a message deleted on the server leaves one line; the domain mailbox's
// message reaches its one local recipient through the distribution; over
// TLS on port 995 a peer whose certificate does not check out gets nothing,
// and with the right CA an emptied account is collected and emptied.
#include "servers/mail/MailServerProgram.h"
#include "support/DovecotPeer.h"
#include "support/TestPki.h"

#include <QRegularExpression>

namespace {

class CollectionRoad : public MailServerProgram {
protected:
    void SetUp() override
    {
        MailServerProgram::SetUp();
        if (!DovecotPeer::available())
            GTEST_SKIP() << "dovecot missing";
        QDir().mkpath(dbDir() + QStringLiteral("MailBoxes/jbox"));
        SetValue(ProductKey, QStringLiteral("SMTP_Port"), VbValue(qint32(0)), REG_DWORD);
        rawExec(QStringLiteral("UPDATE \"settings\" SET \"mail_processing_interval\" = 0"));
        closeRaw();
    }
    // A remote account row; a recipient's when domain is empty.
    void addAccount(const QString& owner, const QString& user, bool remove, const QString& domain = QString())
    {
        rawExec(QStringLiteral("INSERT INTO \"mailboxes\" (\"zluser\", \"mailuser\", \"password\", \"server\", "
                               "\"remove\", \"domain_mailbox\", \"uidl\") VALUES ('%1', '%2', '%3', '127.0.0.1', %4, "
                               "'%5', '')")
                    .arg(owner, domain.isEmpty() ? user : QString(), mdlZLCommon::Scramble(QStringLiteral("pw1")),
                         remove ? QStringLiteral("TRUE") : QStringLiteral("FALSE"), domain));
        closeRaw();
    }
    void startCollecting()
    {
        SetValue(ProductKey, QStringLiteral("POP_Collection_Port"), VbValue(qint32(dovecot.port)), REG_DWORD);
        proc.setProcessEnvironment(environment());
        proc.setStandardOutputFile(QProcess::nullDevice());
        proc.setStandardErrorFile(path(QStringLiteral("stderr.txt")));
        proc.start(program(QStringLiteral("zlmailserver")), {});
        ASSERT_TRUE(proc.waitForStarted(5000));
    }
    QStringList mailIn(const QString& pattern) const
    {
        return QDir(dbDir() + QStringLiteral("MailIn")).entryList({pattern}, QDir::Files, QDir::Name);
    }
    QString uidl()
    {
        const QString v = rawValue(QStringLiteral("SELECT \"uidl\" FROM \"mailboxes\" WHERE \"mailuser\" = 'john'"));
        closeRaw();
        return v;
    }
    QString diagnostics() const
    {
        return logText(QStringLiteral("POPin.log")) + logText(QStringLiteral("ZLGMail.log")) + dovecot.log();
    }

    DovecotPeer dovecot;
};

const QByteArray kOne = "From: alice@ext.test\r\nTo: john@provider.test\r\nSubject: one\r\n\r\nfirst page\r\n";
const QByteArray kTwo = "From: alice@ext.test\r\nTo: john@provider.test\r\nSubject: two\r\n\r\n..second page\r\n";

}  // namespace

TEST_P(CollectionRoad, KeptAccountRemembersItsUidsAndTheDomainMailboxIsDistributed)
{
    dovecot.addUser(QStringLiteral("john"), QStringLiteral("pw1"));
    dovecot.addUser(QStringLiteral("catchall"), QStringLiteral("pw1"));
    dovecot.addMessage(QStringLiteral("john"), QStringLiteral("1001.m1"), kOne);
    dovecot.addMessage(QStringLiteral("john"), QStringLiteral("1002.m2"), kTwo);
    dovecot.addMessage(QStringLiteral("catchall"), QStringLiteral("1003.m3"),
                       "From: alice@ext.test\r\nTo: Smith, Ann <ann@example.test>\r\nCc: other@ext.test\r\n"
                       "Subject: for ann\r\n\r\nhello ann\r\n");
    ASSERT_TRUE(dovecot.start());
    addAccount(QStringLiteral("john"), QStringLiteral("john"), false);
    rawExec(QStringLiteral("INSERT INTO \"mailboxes\" (\"zluser\", \"mailuser\", \"local_mailbox\", \"server\") "
                           "VALUES ('john', 'jbox', TRUE, '')"));
    closeRaw();
    addAccount(QString(), QString(), true, QStringLiteral("catchall"));
    startCollecting();

    ASSERT_TRUE(waitFor([&] { return uidl().count(QStringLiteral("\r\n")) == 2; }, 60000)) << diagnostics().toStdString();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[^\r\n]+\r\n[^\r\n]+\r\n$")).match(uidl()).hasMatch());
    EXPECT_EQ(mailIn(QStringLiteral("jbox$*.msg")).size(), 2);
    EXPECT_EQ(QDir(dbDir() + QStringLiteral("MailBoxes/jbox")).entryList({QStringLiteral("*.msg")}, QDir::Files).size(), 2);
    EXPECT_EQ(dovecot.messageCount(QStringLiteral("john")), 2);  // a kept account keeps its messages
    QByteArray both;
    for (const QString& f : mailIn(QStringLiteral("jbox$*.msg")))
        both += readFile(dbDir() + QStringLiteral("MailIn/") + f);
    EXPECT_TRUE(both.contains("\r\n\r\nfirst page\r\n.\r\n")) << both.constData();
    EXPECT_TRUE(both.contains("\r\n..second page\r\n.\r\n"));

    ASSERT_TRUE(waitFor([&] { return mailIn(QStringLiteral("ann$*.msg")).size() == 1; }, 60000)) << diagnostics().toStdString();
    EXPECT_TRUE(mailIn(QStringLiteral("*.dpc")).isEmpty());
    EXPECT_TRUE(mailIn(QStringLiteral("other*")).isEmpty());
    EXPECT_TRUE(readFile(dbDir() + QStringLiteral("MailIn/") + mailIn(QStringLiteral("ann$*.msg")).first()).contains("hello ann"));
    EXPECT_TRUE(waitFor([&] { return dovecot.messageCount(QStringLiteral("catchall")) == 0; }, 30000));

    // Gone on the server, gone from the list; nothing is fetched twice.
    dovecot.removeMessage(QStringLiteral("john"), QStringLiteral("1001.m1"));
    EXPECT_TRUE(waitFor([&] { return uidl().count(QStringLiteral("\r\n")) == 1; }, 60000)) << diagnostics().toStdString();
    EXPECT_EQ(mailIn(QStringLiteral("jbox$*.msg")).size(), 2);
    const QString popLog = logText(QStringLiteral("POPin.log"));
    EXPECT_TRUE(popLog.contains(QStringLiteral("> PASS ********")));
    EXPECT_FALSE(popLog.contains(QStringLiteral("pw1")));
}

TEST_P(CollectionRoad, TlsOnPort995EmptiesTheAccountWithACheckedPeer)
{
    if (!DovecotPeer::portFree(995) || !TestPki::available())
        GTEST_SKIP() << "port 995 taken or openssl missing";
    const QString pki = path(QStringLiteral("pki/"));
    QDir().mkpath(pki);
    ASSERT_TRUE(TestPki::makeServerCertificate(pki));
    // dovecot's login processes read the key as another user.
    QFile::setPermissions(pki + QStringLiteral("srv.key"), QFileDevice::Permissions(0x6644));
    dovecot.addUser(QStringLiteral("john"), QStringLiteral("pw1"));
    dovecot.addMessage(QStringLiteral("john"), QStringLiteral("1001.m1"), kOne);
    dovecot.addMessage(QStringLiteral("john"), QStringLiteral("1002.m2"), kTwo);
    if (!dovecot.start(995, pki + QStringLiteral("srv.pem"), pki + QStringLiteral("srv.key"))) {
        // Another run on this machine may have taken the port meanwhile.
        if (dovecot.log().contains(QStringLiteral("in use")))
            GTEST_SKIP() << "port 995 taken meanwhile";
        FAIL() << dovecot.log().toStdString();
    }
    addAccount(QStringLiteral("john"), QStringLiteral("john"), true);
    // First trusting only a CA that signed nothing: the peer check fails,
    // the password never goes out, nothing is taken.
    SetValue(ProductKey, QStringLiteral("TLS_CA_File"), VbValue(pki + QStringLiteral("other.pem")), REG_SZ);
    startCollecting();
    ASSERT_TRUE(waitFor([&] { return logText(QStringLiteral("POPin.log")).contains(QStringLiteral("> Disconnected From Server")); }, 60000))
        << diagnostics().toStdString();
    EXPECT_FALSE(logText(QStringLiteral("POPin.log")).contains(QStringLiteral("SSL Connection To Server Established")));
    EXPECT_TRUE(mailIn(QStringLiteral("*")).isEmpty());
    EXPECT_FALSE(dovecot.log().contains(QStringLiteral("Login: user=<john>")));
    SetValue(ProductKey, QStringLiteral("TLS_CA_File"), VbValue(pki + QStringLiteral("ca.pem")), REG_SZ);

    ASSERT_TRUE(waitFor([&] { return mailIn(QStringLiteral("john$*.msg")).size() == 2; }, 60000)) << diagnostics().toStdString();
    EXPECT_TRUE(waitFor([&] { return dovecot.messageCount(QStringLiteral("john")) == 0; }, 30000));
    EXPECT_TRUE(waitFor([&] { return logText(QStringLiteral("POPin.log")).contains(QStringLiteral("> SSL Connection To Server Established")); }, 20000));
    const QString popLog = logText(QStringLiteral("POPin.log"));
    EXPECT_TRUE(popLog.contains(QStringLiteral("> Message retrieved for john")));
    EXPECT_FALSE(popLog.contains(QStringLiteral("pw1")));
}

ZL_DB_ENGINES(CollectionRoad);
