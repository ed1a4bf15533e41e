// The real zlmailserver collecting from a throw-away dovecot on both
// engines: a kept account of two messages gives two MailIn files, two
// copies in the owner's local mailbox and a uidl column of two CR LF lines,
// and a message deleted on the server leaves one line; the domain mailbox's
// message reaches its one local recipient through the distribution; over
// TLS on port 995 a peer whose certificate does not check out gets nothing,
// and with the right CA an emptied account is collected and emptied.
// Then a POP3 server of the test's own, plain and over TLS, that cuts its
// listings short: the stored seen list of a kept account stays as it was,
// and the first whole listing takes only the messages never collected.
#include "servers/mail/MailServerProgram.h"
#include "support/DovecotPeer.h"
#include "support/FixtureModes.h"
#include "support/OwnNetwork.h"
#include "support/TestPki.h"

#include <QPointer>
#include <QRegularExpression>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>

#include <functional>
#include <memory>

namespace {

class CollectionRoad : public MailServerProgram {
protected:
    void SetUp() override
    {
        MailServerProgram::SetUp();
        if (!DovecotPeer::available())
            GTEST_SKIP() << "dovecot missing";
        FixtureModes::Folder(dbDir() + QStringLiteral("MailBoxes/jbox"));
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
    if (!TestPki::available())
        GTEST_SKIP() << "openssl missing";
    // Port 995 is fixed: another program of this machine may hold it there.
    const OwnNetwork net;
    if (!net.Entered())
        GTEST_SKIP() << net.Reason();
    const QString pki = path(QStringLiteral("pki/"));
    FixtureModes::Folder(pki);
    ASSERT_TRUE(TestPki::makeServerCertificate(pki));
    // dovecot's login processes read the key as another user.
    QFile::setPermissions(pki + QStringLiteral("srv.key"), QFileDevice::Permissions(0x6644));
    dovecot.addUser(QStringLiteral("john"), QStringLiteral("pw1"));
    dovecot.addMessage(QStringLiteral("john"), QStringLiteral("1001.m1"), kOne);
    dovecot.addMessage(QStringLiteral("john"), QStringLiteral("1002.m2"), kTwo);
    ASSERT_TRUE(dovecot.start(995, pki + QStringLiteral("srv.pem"), pki + QStringLiteral("srv.key")))
        << dovecot.log().toStdString();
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

namespace {

// A POP3 server on loopback, plain or over TLS from the first byte, for one
// kept account: each session's UIDL listing ends as the next of cuts says
// (whole once they are used up), its line closed by the server; every
// session's commands are kept. connected runs as a session begins.
class CuttingPopServer {
public:
    enum class Cut { AfterOk, MidLine, AfterLines, None };
    QList<Cut> cuts;
    QList<QByteArray> uids;
    QList<QStringList> sessions;
    std::function<void()> connected;

    bool listen(quint16 port, const QString& pki)
    {
        if (pki.isEmpty()) {
            server_ = std::make_unique<QTcpServer>();
        } else {
            auto tls = std::make_unique<QSslServer>();
            QSslConfiguration c = QSslConfiguration::defaultConfiguration();
            c.setLocalCertificateChain(QSslCertificate::fromPath(pki + QStringLiteral("srv.pem")));
            QFile key(pki + QStringLiteral("srv.key"));
            if (!key.open(QIODevice::ReadOnly))
                return false;
            c.setPrivateKey(QSslKey(&key, QSsl::Rsa));
            c.setPeerVerifyMode(QSslSocket::VerifyNone);
            tls->setSslConfiguration(c);
            server_ = std::move(tls);
        }
        // Handed over once a TLS session's handshake is done.
        QObject::connect(server_.get(), &QTcpServer::pendingConnectionAvailable, [this] {
            while (QTcpSocket* s = server_->nextPendingConnection())
                begin(s);
        });
        return server_->listen(QHostAddress::LocalHost, port);
    }
    quint16 port() const { return server_->serverPort(); }
    qsizetype retrieved() const
    {
        qsizetype n = 0;
        for (const QStringList& commands : sessions)
            n += commands.filter(QRegularExpression(QStringLiteral("^RETR "))).size();
        return n;
    }

private:
    void begin(QTcpSocket* s)
    {
        if (connected)
            connected();
        sessions.append(QStringList());
        const Cut cut = cuts.isEmpty() ? Cut::None : cuts.takeFirst();
        auto buffer = std::make_shared<QByteArray>();
        QObject::connect(s, &QTcpSocket::readyRead, s, [this, s, cut, buffer, at = sessions.size() - 1] {
            *buffer += s->readAll();
            for (qsizetype end; (end = buffer->indexOf("\r\n")) >= 0;) {
                const QByteArray line = buffer->left(end);
                buffer->remove(0, end + 2);
                sessions[at] << QString::fromLatin1(line);
                answer(s, line, cut);
            }
        });
        QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
        s->write("+OK cutting ready\r\n");
    }
    void answer(QTcpSocket* s, const QByteArray& line, Cut cut)
    {
        const QByteArray verb = line.split(' ').first().toUpper();
        if (verb == "USER" || verb == "PASS") {
            s->write("+OK\r\n");
        } else if (verb == "STAT") {
            s->write("+OK " + QByteArray::number(uids.size()) + " 100000\r\n");
        } else if (verb == "UIDL") {
            QByteArray listing = "+OK\r\n";
            const qsizetype whole = cut == Cut::AfterOk ? 0 : cut == Cut::MidLine ? 1000 : cut == Cut::AfterLines ? 1500 : uids.size();
            for (qsizetype i = 0; i < whole; ++i)
                listing += QByteArray::number(i + 1) + ' ' + uids.at(i) + "\r\n";
            if (cut == Cut::MidLine)
                listing += QByteArray::number(whole + 1) + ' ' + uids.at(whole).left(5);
            if (cut == Cut::None)
                listing += ".\r\n";
            s->write(listing);
            if (cut != Cut::None)
                s->disconnectFromHost();
        } else if (verb == "RETR") {
            s->write("+OK\r\nFrom: alice@ext.test\r\nSubject: page " + line.mid(5) + "\r\n\r\nbody\r\n.\r\n");
        } else if (verb == "QUIT") {
            s->write("+OK bye\r\n");
            s->disconnectFromHost();
        } else {
            s->write("-ERR not here\r\n");
        }
    }

    std::unique_ptr<QTcpServer> server_;
};

class CutListingRoad : public MailServerProgram {
protected:
    void SetUp() override
    {
        MailServerProgram::SetUp();
        SetValue(ProductKey, QStringLiteral("SMTP_Port"), VbValue(qint32(0)), REG_DWORD);
        // A pass at every tick: each session follows the last one's end.
        rawExec(QStringLiteral("UPDATE \"settings\" SET \"mail_processing_interval\" = 0"));
        closeRaw();
    }
    QString uidl()
    {
        const QString v = rawValue(QStringLiteral("SELECT \"uidl\" FROM \"mailboxes\" WHERE \"mailuser\" = 'john'"));
        closeRaw();
        return v;
    }

    // A kept account of 2,000 messages of which 1,990 were collected
    // before; the server cuts its first three listings short, right after
    // the "+OK", in the middle of line 1,001 and after 1,500 whole lines,
    // and closes the line. Each cut session takes nothing and sends no
    // QUIT into the closed line; the seen list each later session starts
    // from is the stored one; the fourth listing is whole and takes the ten
    // new messages, and the list written back holds all 2,000.
    void collectThroughCuts(quint16 port, const QString& pki)
    {
        using Cut = CuttingPopServer::Cut;
        CuttingPopServer pop;
        pop.cuts = {Cut::AfterOk, Cut::MidLine, Cut::AfterLines};
        QString seen;
        QStringList expectedRetr;
        for (int i = 0; i < 2000; ++i) {
            pop.uids << "uid-" + QByteArray::number(i).rightJustified(4, '0');
            if (i % 200 == 7)
                expectedRetr << QStringLiteral("RETR %1").arg(i + 1);
            else
                seen += QString::fromLatin1(pop.uids.last()) + QStringLiteral("\r\n");
        }
        QStringList storedAtStart;
        pop.connected = [&] { storedAtStart << uidl(); };
        ASSERT_TRUE(pop.listen(port, pki)) << "no port " << port;
        rawExec(QStringLiteral("INSERT INTO \"mailboxes\" (\"zluser\", \"mailuser\", \"password\", \"server\", "
                               "\"remove\", \"domain_mailbox\", \"uidl\") VALUES ('john', 'john', '%1', '127.0.0.1', "
                               "FALSE, '', '%2')")
                    .arg(mdlZLCommon::Scramble(QStringLiteral("pw1")), seen));
        closeRaw();
        if (!pki.isEmpty())
            SetValue(ProductKey, QStringLiteral("TLS_CA_File"), VbValue(pki + QStringLiteral("ca.pem")), REG_SZ);
        SetValue(ProductKey, QStringLiteral("POP_Collection_Port"), VbValue(qint32(port)), REG_DWORD);
        proc.setProcessEnvironment(environment());
        proc.setStandardOutputFile(QProcess::nullDevice());
        proc.setStandardErrorFile(path(QStringLiteral("stderr.txt")));
        proc.start(program(QStringLiteral("zlmailserver")), {});
        ASSERT_TRUE(proc.waitForStarted(5000));

        const auto popLog = [&] { return logText(QStringLiteral("POPin.log")); };
        ASSERT_TRUE(waitFor([&] { return uidl().count(QStringLiteral("\r\n")) == 2000; }, 90000))
            << popLog().right(3000).toStdString();
        ASSERT_GE(pop.sessions.size(), 4);
        EXPECT_EQ(storedAtStart.mid(0, 4), QStringList(4, seen));
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(pop.sessions[i].last(), QStringLiteral("UIDL"));
        }
        EXPECT_EQ(pop.sessions[3].filter(QRegularExpression(QStringLiteral("^RETR "))), expectedRetr);
        EXPECT_EQ(pop.retrieved(), 10);
        EXPECT_EQ(pop.sessions[3].last(), QStringLiteral("QUIT"));
        QString expected = seen;
        for (const QString& r : std::as_const(expectedRetr))
            expected += QString::fromLatin1(pop.uids.at(r.mid(5).toInt() - 1)) + QStringLiteral("\r\n");
        EXPECT_EQ(uidl(), expected);
        EXPECT_TRUE(waitFor([&] { return files(QStringLiteral("Database/MailIn")).filter(QStringLiteral(".msg")).size() == 10; }));
        for (const char* line : {"- Listing cut short - connection to server dropped after 0 lines",
                                 "- Listing cut short - connection to server dropped after 1000 lines",
                                 "- Listing cut short - connection to server dropped after 1500 lines"})
            EXPECT_TRUE(popLog().contains(QLatin1String(line))) << line;
    }
};

}  // namespace

TEST_P(CutListingRoad, PlainListingsCutShortChangeNothingStored)
{
    collectThroughCuts(ZlTestPorts::FreePort(), QString());
}

TEST_P(CutListingRoad, TlsListingsCutShortChangeNothingStored)
{
    if (!TestPki::available())
        GTEST_SKIP() << "openssl missing";
    // Port 995 is fixed: another program of this machine may hold it there.
    const OwnNetwork net;
    if (!net.Entered())
        GTEST_SKIP() << net.Reason();
    const QString pki = path(QStringLiteral("pki/"));
    FixtureModes::Folder(pki);
    ASSERT_TRUE(TestPki::makeServerCertificate(pki));
    collectThroughCuts(995, pki);
}

ZL_DB_ENGINES(CutListingRoad);
