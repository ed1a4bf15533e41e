// Mailboxes an older release stored under names a page would refuse today
// ("kim@corp", "ops(pager)", and "jsmith@corp", a key as its own mailbox),
// their rows and folders written directly as an old import left them, with
// another recipient owning the mailbox "corp" beside them. On both engines
// the real zlmailserver opens each by POP3 USER/PASS and SMTP AUTH PLAIN,
// LOGIN and CRAM-MD5, files an alias's mail into it and collects a remote
// account into it; then the real zlgmail reads every MailIn file the server
// wrote and pages each mailbox's own owner, never the owner of "corp".
#include "servers/mail/MailServerProgram.h"
#include "support/DovecotPeer.h"
#include "support/FixtureModes.h"

#include <QRegularExpression>
#include <QSqlQuery>

#include <algorithm>
#include <map>

namespace {

struct Stored {
    const char* owner;    // the recipient's key
    const char* mailbox;  // its local mailbox, folder and login
    const char* alias;    // an alias folder whose mail goes to the mailbox
    const char* remote;   // the owner's account on the remote POP3 server
};

const Stored kStored[] = {
    {"kim", "kim@corp", "kimalias", "kimremote"},
    {"ops", "ops(pager)", "opsalias", "opsremote"},
    {"jsmith@corp", "jsmith@corp", "jsalias", "jsremote"},
};

QString passwordOf(const QString& mailbox) { return QStringLiteral("pw-") + mailbox; }

class StoredMailboxes : public MailServerProgram {
protected:
    void SetUp() override
    {
        MailServerProgram::SetUp();
        if (!DovecotPeer::available())
            GTEST_SKIP() << "dovecot missing";
        rawExec(QStringLiteral("UPDATE \"settings\" SET \"mail_processing_interval\" = 0, \"roverid_enabled\" = TRUE, "
                               "\"retry_interval\" = 60, \"roverid_poll\" = 1"));
        rawExec(QStringLiteral("UPDATE \"control\" SET \"roverid_state\" = TRUE, \"sched_state\" = FALSE"));
        FixtureModes::Folder(path(QStringLiteral("Logs/badmsg")));
        // The other owner: mail read as "<local part>@corp" would page it.
        store(QStringLiteral("corpdesk"), QStringLiteral("corp"));
        for (const Stored& s : kStored) {
            store(QLatin1String(s.owner), QLatin1String(s.mailbox));
            const QString alias = dbDir() + QStringLiteral("MailBoxes/") + QLatin1String(s.alias);
            FixtureModes::Folder(alias);
            writeFile(alias + QStringLiteral("/alias"), QByteArray(s.mailbox) + "\r\n");
            rawExec(QStringLiteral("INSERT INTO \"mailboxes\" (\"zluser\", \"mailuser\", \"password\", \"server\", "
                                   "\"remove\", \"domain_mailbox\", \"uidl\") VALUES ('%1', '%2', '%3', '127.0.0.1', TRUE, "
                                   "'', '')")
                        .arg(QLatin1String(s.owner), QLatin1String(s.remote), mdlZLCommon::Scramble(QStringLiteral("pw1"))));
            dovecot.addUser(QLatin1String(s.remote), QStringLiteral("pw1"));
            dovecot.addMessage(QLatin1String(s.remote), QStringLiteral("1001.m1"),
                               "From: alice@ext.test\r\nTo: x@provider.test\r\nSubject: collected\r\n\r\nfrom afar\r\n");
        }
        closeRaw();
    }
    // A recipient with its local mailbox, row and folder with its password,
    // as an import of an older release wrote them.
    void store(const QString& owner, const QString& mailbox)
    {
        rawExec(QStringLiteral("INSERT INTO \"users\" (\"user\", \"mail_service\") VALUES ('%1', TRUE)").arg(owner));
        rawExec(QStringLiteral("INSERT INTO \"mailboxes\" (\"zluser\", \"mailuser\", \"local_mailbox\", \"server\") "
                               "VALUES ('%1', '%2', TRUE, '')")
                    .arg(owner, mailbox));
        const QString folder = dbDir() + QStringLiteral("MailBoxes/") + mailbox;
        FixtureModes::Folder(folder);
        writeFile(folder + QStringLiteral("/password"), mdlZLCommon::Scramble(passwordOf(mailbox)).toLatin1() + "\r\n");
    }
    QStringList mailIn(const QString& pattern) const
    {
        return QDir(dbDir() + QStringLiteral("MailIn")).entryList({pattern}, QDir::Files, QDir::Name);
    }
    QStringList kept(const QString& mailbox) const
    {
        return QDir(dbDir() + QStringLiteral("MailBoxes/") + mailbox).entryList({QStringLiteral("*.msg")}, QDir::Files);
    }
    QString diagnostics() const
    {
        return logText(QStringLiteral("SMTPin.log")) + logText(QStringLiteral("POPin.log")) +
               logText(QStringLiteral("POPout.log")) + logText(QStringLiteral("ZLGMail.log")) + dovecot.log();
    }
    // Every queue row's claimed file stem and recipient.
    std::multimap<QString, QString> pages()
    {
        std::multimap<QString, QString> out;
        QSqlQuery q(raw());
        EXPECT_TRUE(q.exec(QStringLiteral("SELECT \"mail_file\", \"user\" FROM \"messages\"")));
        while (q.next())
            out.emplace(q.value(0).toString(), q.value(1).toString());
        closeRaw();
        return out;
    }

    DovecotPeer dovecot;
};

}  // namespace

TEST_P(StoredMailboxes, EachOpensIsFiledIntoAndPagesItsOwnOwner)
{
    ASSERT_TRUE(dovecot.start());
    collectFrom(dovecot.port);
    startServer();

    // The logins: POP3 and the three AUTH mechanisms, each on a session of
    // its own, each mechanism forced.
    QString script = QStringLiteral("import poplib, smtplib\n"
                                    "def auth(name, pw, mech, fn, **kw):\n"
                                    "    s = smtplib.SMTP('127.0.0.1', %1, timeout=30)\n"
                                    "    s.ehlo('client.test')\n"
                                    "    s.user, s.password = name, pw\n"
                                    "    try:\n"
                                    "        code = s.auth(mech, getattr(s, fn), **kw)[0]\n"
                                    "    except smtplib.SMTPAuthenticationError as e:\n"
                                    "        code = e.smtp_code\n"
                                    "    print(name, mech, code)\n"
                                    "    s.quit()\n"
                                    "def pop(name, pw):\n"
                                    "    p = poplib.POP3('127.0.0.1', %2, timeout=30)\n"
                                    "    p.user(name)\n"
                                    "    try:\n"
                                    "        print(name, 'POP3', p.pass_(pw).decode())\n"
                                    "    except poplib.error_proto as e:\n"
                                    "        print(name, 'POP3', e.args[0].decode())\n"
                                    "    p.quit()\n")
                         .arg(smtpPort)
                         .arg(popPort);
    for (const Stored& s : kStored) {
        const QString args = QStringLiteral("'%1', '%2'").arg(QLatin1String(s.mailbox), passwordOf(QLatin1String(s.mailbox)));
        script += QStringLiteral("pop(%1)\n").arg(args);
        script += QStringLiteral("auth(%1, 'PLAIN', 'auth_plain')\n").arg(args);
        script += QStringLiteral("auth(%1, 'LOGIN', 'auth_login', initial_response_ok=False)\n").arg(args);
        script += QStringLiteral("auth(%1, 'CRAM-MD5', 'auth_cram_md5')\n").arg(args);
    }
    const Peer logins = python(script);
    for (const Stored& s : kStored) {
        SCOPED_TRACE(s.mailbox);
        const QString m = QLatin1String(s.mailbox);
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^") + QRegularExpression::escape(m + QStringLiteral(" POP3 +OK ") + m) +
                                       QStringLiteral(" Has \\d+ Message\\(s\\)$"),
                                       QRegularExpression::MultilineOption)
                        .match(logins.out)
                        .hasMatch())
            << logins.out.toStdString();
        for (const char* mech : {"PLAIN", "LOGIN", "CRAM-MD5"})
            EXPECT_TRUE(logins.out.contains(m + QLatin1Char(' ') + QLatin1String(mech) + QStringLiteral(" 235")))
                << mech << "\n"
                << logins.out.toStdString();
    }

    // An alias's mail, into the mailbox its alias file names.
    QString send = QStringLiteral("import smtplib\n"
                                  "s = smtplib.SMTP('127.0.0.1', %1, timeout=30)\n"
                                  "s.ehlo('client.test')\n")
                       .arg(smtpPort);
    for (const Stored& s : kStored)
        send += QStringLiteral("print(s.sendmail('alice@ext.test', ['%1@example.test'], "
                               "'Subject: via alias\\r\\n\\r\\nfor %2\\r\\n'))\n")
                    .arg(QLatin1String(s.alias), QLatin1String(s.mailbox));
    send += QStringLiteral("s.quit()\n");
    const Peer sent = python(send);
    EXPECT_EQ(sent.exitCode, 0) << sent.out.toStdString();

    // Each mailbox holds its alias copy and its collected copy, and MailIn
    // a file of each under the mailbox's own name.
    ASSERT_TRUE(waitFor(
        [&] {
            for (const Stored& s : kStored)
                if (kept(QLatin1String(s.mailbox)).size() != 2 ||
                    mailIn(QLatin1String(s.mailbox) + QStringLiteral("$*.msg")).size() != 2)
                    return false;
            return true;
        },
        60000))
        << diagnostics().toStdString();
    for (const Stored& s : kStored) {
        SCOPED_TRACE(s.mailbox);
        const QString m = QRegularExpression::escape(QLatin1String(s.mailbox));
        const QStringList in = mailIn(QLatin1String(s.mailbox) + QStringLiteral("$*.msg"));
        EXPECT_EQ(in.filter(QRegularExpression(QStringLiteral("^") + m + QStringLiteral("\\$example\\.test\\$\\d+\\.msg$"))).size(), 1)
            << in.join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(in.filter(QRegularExpression(QStringLiteral("^") + m + QStringLiteral("\\$\\d+\\.msg$"))).size(), 1);
        EXPECT_TRUE(waitFor([&] { return dovecot.messageCount(QLatin1String(s.remote)) == 0; }, 30000));
    }
    EXPECT_TRUE(kept(QStringLiteral("corp")).isEmpty());
    proc.kill();
    ASSERT_TRUE(proc.waitForFinished(10000));

    // The mail input reads the files the server wrote: each pages the owner
    // of its mailbox, twice, and the owner of "corp" never.
    proc.setProcessEnvironment(environment());
    proc.setStandardOutputFile(QProcess::nullDevice());
    proc.setStandardErrorFile(QProcess::nullDevice());
    proc.start(program(QStringLiteral("zlgmail")), {});
    ASSERT_TRUE(proc.waitForStarted(5000));
    ASSERT_TRUE(waitFor([&] { return mailIn(QStringLiteral("*.msg")).isEmpty() && pages().size() == 6; }, 60000))
        << diagnostics().toStdString();
    std::map<QString, int> perOwner;
    for (const auto& [file, owner] : pages()) {
        ++perOwner[owner];
        // The row's claimed copy names the mailbox its owner was found by.
        const QString mailbox = file.section(QLatin1Char('$'), 0, 0);
        const auto it = std::find_if(std::begin(kStored), std::end(kStored),
                                     [&](const Stored& s) { return mailbox == QLatin1String(s.mailbox); });
        ASSERT_NE(it, std::end(kStored)) << file.toStdString();
        EXPECT_EQ(owner, QLatin1String(it->owner)) << file.toStdString();
    }
    EXPECT_EQ(perOwner, (std::map<QString, int>{{QStringLiteral("jsmith@corp"), 2}, {QStringLiteral("kim"), 2},
                                                {QStringLiteral("ops"), 2}}));
    EXPECT_TRUE(QDir(path(QStringLiteral("Logs/badmsg"))).entryList(QDir::Files).isEmpty());
}

ZL_DB_ENGINES(StoredMailboxes);
