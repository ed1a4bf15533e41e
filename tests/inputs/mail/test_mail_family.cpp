// The mail road with the whole family started by zephlink on a home made by
// zlsetup: a mail sent by swaks to ops-desk@example.com through the real
// zlmailserver is filed in MailIn, queued by zlgmail, routed by zlsched and
// delivered by a connector over an "eml" carrier to an aiosmtpd sink; a mail
// for an e-mail-only owner is forwarded through MailOut and delivered by
// zlmailserver to the sink for the forward address only, without the
// X-TSTo addresses the sender wrote.
#include "support/FixtureModes.h"
#include "support/ProgramProcesses.h"
#include "support/PythonPeer.h"
#include "support/ports/TestPorts.h"
#include "support/Wait.h"
#include "support/ZlTest.h"

#include "shared/registry/mdlZLRegistry.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTcpServer>
#include <QTcpSocket>
#include <QSqlError>

#include <signal.h>

namespace {

using namespace mdlZLRegistry;

// Runs the programs as real processes in a private program folder and judges them only by what
// reaches a recording SMTP sink. SetUp fills that folder, the test writes registry values and
// database rows, and only then is zephlink started, so the programs find their configuration in
// place. Both mails end in the same spool of JSON records, which the test polls and tells apart by
// their content. The helpers insert rows, send mail, and read back records and logs; TearDown ends
// whatever is still running, also after a failed assertion.
class MailFamily : public ZlTest {
protected:
    void SetUp() override
    {
        ZlTest::SetUp();
        // A skip returns from SetUp at once: nothing is copied and the test body does not run,
        // though TearDown still does.
        if (!PythonPeer::moduleAvailable("aiosmtpd") || !QFileInfo::exists(QStringLiteral("/usr/bin/swaks")))
            GTEST_SKIP() << "aiosmtpd or swaks missing (scripts/install-deps.sh)";
        prog = path(QStringLiteral("prog/"));
        FixtureModes::Folder(prog);
        for (const char* f : {"zephlink", "zlsched", "zlconnector", "zlgascii", "zlgmail", "zlmailserver", "zlsetup",
                              "create-database-jet-1000.sql", "create-database-sql-1000.sql"}) {
            const QString from = binDir() + QLatin1Char('/') + QLatin1String(f);
            ASSERT_TRUE(QFile::copy(from, prog + QLatin1String(f))) << f;
            QFile::setPermissions(prog + QLatin1String(f), QFile::permissions(from));
        }
        // The link target is relative, so it resolves inside the program folder itself:
        // zlconnector1 to zlconnector16 all run the one copy made above.
        for (int n = 1; n <= 16; ++n)
            ASSERT_TRUE(QFile::link(QStringLiteral("zlconnector"), prog + QStringLiteral("zlconnector%1").arg(n)));
        // Set in the test's own process, so it has to be removed again in TearDown or later tests
        // in the same run would inherit it.
        qputenv("ZEPHLINK_UNIT_DIR", path(QStringLiteral("units")).toUtf8());
    }
    void TearDown() override
    {
        // The parent goes first: once it is dead it can start no further programs while the
        // remaining ones are being ended.
        if (zephlink.state() != QProcess::NotRunning) {
            zephlink.kill();
            zephlink.waitForFinished(3000);
        }
        // The programs zephlink started, found by their program file.
        EndEveryProcessIn(prog);
        qunsetenv("ZEPHLINK_UNIT_DIR");
        ZlTest::TearDown();
    }
    // Runs the statements in order on the home's SQLite file. A failing statement is reported with
    // its error text and the rest still run; a database that cannot be opened ends the helper
    // before any of them.
    void sql(const QStringList& statements)
    {
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("family"));
            db.setDatabaseName(path(QStringLiteral("Database/zephlink.mdb")));
            ASSERT_TRUE(db.open());
            for (const QString& s : statements) {
                QSqlQuery q(db);
                EXPECT_TRUE(q.exec(s)) << s.toStdString() << " " << q.lastError().text().toStdString();
            }
            db.close();
        }
        // The inner block has ended by now, so no QSqlDatabase or QSqlQuery object still holds the
        // connection; Qt requires that before a connection is removed.
        QSqlDatabase::removeDatabase(QStringLiteral("family"));
    }
    // Returns the whole SMTP dialogue, standard output and error merged, for the caller to search
    // for the server's reply. The exit code is not looked at; if swaks cannot start, the text is
    // empty and the caller's check fails.
    QString swaks(quint16 port, const QString& to, const QString& from, const QStringList& extra)
    {
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(QStringLiteral("swaks"), QStringList{QStringLiteral("--server"), QStringLiteral("127.0.0.1:%1").arg(port),
                                                    QStringLiteral("--from"), from, QStringLiteral("--to"), to} +
                                             extra);
        p.waitForFinished(60000);
        return QString::fromLatin1(p.readAll());
    }
    // Reads the spool afresh on each call, one string per JSON file in name order, so a polling
    // caller sees new deliveries. An empty spool gives an empty list.
    QStringList records(const QString& spool) const
    {
        QStringList out;
        for (const QString& f : QDir(spool).entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name))
            out << QString::fromUtf8(readFile(spool + QLatin1Char('/') + f));
        return out;
    }
    // Streamed into the assertions below, where it is evaluated only on failure, so a timeout
    // shows how far the mail got.
    QString logs() const
    {
        QString out;
        for (const char* f : {"ZLGMail.log", "ZLSched.log", "ZLConnector1.log", "SMTPin.log", "SMTPout.log"})
            out += QLatin1String(f) + QStringLiteral(":\n") + QString::fromUtf8(readFile(path(QStringLiteral("Logs/")) + QLatin1String(f)));
        return out;
    }

    // Ends in a slash, because file names are appended to it directly.
    QString prog;
    // A member rather than a local of the test, so TearDown can still stop it when an assertion
    // leaves the test early.
    QProcess zephlink;
};

TEST_F(MailFamily, MailInPagesOutAndForwardsGoOnThroughTheMailServer)
{
    PythonPeer sink;
    const QString spool = path(QStringLiteral("spool"));
    // Started first because its port goes into both the registry and the carrier row below.
    ASSERT_TRUE(sink.start(QStringLiteral("smtp/smtp_recorder.py"), {QStringLiteral("--spool"), spool}));
    QProcess setup;
    setup.setProcessEnvironment(environment());
    setup.start(prog + QStringLiteral("zlsetup"), {});
    ASSERT_TRUE(setup.waitForFinished(60000));
    ASSERT_EQ(setup.exitCode(), 0) << setup.readAll().toStdString();

    const quint16 smtpPort = ZlTestPorts::FreePort();
    SetValue(ServicesKey, QStringLiteral("RovErid_Run"), VbValue(QStringLiteral("true")), REG_SZ);
    SetValue(ProductKey, QStringLiteral("SMTP_Port"), VbValue(qint32(smtpPort)), REG_DWORD);
    SetValue(ProductKey, QStringLiteral("POP_Port"), VbValue(qint32(0)), REG_DWORD);
    SetValue(ProductKey, QStringLiteral("SMTP_Delivery_Port"), VbValue(qint32(sink.port)), REG_DWORD);
    FixtureModes::Folder(path(QStringLiteral("Logs/badmsg")));
    // The carrier's modem_settings receives the sink port, so a sink on port 2525 gives '2525',
    // while the forward reaches the same sink through SMTP_Delivery_Port. The mailbox owner is
    // spelled 'JSmith' but the user row 'jsmith'; the page is expected despite the different case.
    sql({QStringLiteral("UPDATE \"settings\" SET \"domain\" = 'example.com', \"roverid_enabled\" = 1, \"roverid_poll\" = 1, "
                        "\"relay_mail\" = 1, \"smtp_relay\" = '127.0.0.1', \"dns1\" = '0.0.0.0', \"dns2\" = '0.0.0.0', "
                        "\"postmaster\" = '', \"log_level\" = 2"),
         QStringLiteral("INSERT INTO \"carriers\" (\"carrier\", \"dial_type\", \"modem_settings\", \"relay_mail\", \"relay_server\", "
                        "\"phone_number\", \"retries\", \"message_limit\", \"max_pin_length\", \"maxchars\") "
                        "VALUES ('mailsink', 'eml', '%1', 1, '127.0.0.1', '', 0, 0, 0, 0)")
             .arg(sink.port),
         QStringLiteral("INSERT INTO \"users\" (\"user\", \"full_name\", \"emailto\", \"carrier\", \"mail_service\") "
                        "VALUES ('jsmith', 'J Smith', 'jsmith@pager.test', 'mailsink', 1)"),
         QStringLiteral("INSERT INTO \"users\" (\"user\", \"mail_service\", \"email_only\", \"forward\") "
                        "VALUES ('travel', 1, 1, 'alice@example.net')"),
         QStringLiteral("INSERT INTO \"mailboxes\" (\"zluser\", \"mailuser\", \"server\") VALUES ('JSmith', 'ops-desk', ''), "
                        "('travel', 'travel', '')")});

    zephlink.setProcessEnvironment(environment());
    // Nobody reads this output during the test, and a pipe left unread could fill up and block the
    // writer.
    zephlink.setStandardOutputFile(QProcess::nullDevice());
    zephlink.setStandardErrorFile(QProcess::nullDevice());
    zephlink.start(prog + QStringLiteral("zephlink"), {});
    ASSERT_TRUE(zephlink.waitForStarted(5000));
    // A started zephlink does not yet mean a listening mail server, so the port is tried with a
    // new socket each time until it accepts.
    ASSERT_TRUE(waitFor([&] {
        QTcpSocket s;
        s.connectToHost(QStringLiteral("127.0.0.1"), smtpPort);
        return s.waitForConnected(500);
    }, 60000)) << logs().toStdString();

    const QString page = swaks(smtpPort, QStringLiteral("ops-desk@example.com"), QStringLiteral("ops@remote.example"),
                               {QStringLiteral("--header"), QStringLiteral("Subject: Tank 4 full"), QStringLiteral("--body"),
                                QStringLiteral("Level 95%")});
    ASSERT_TRUE(page.contains(QStringLiteral("250 Message Accepted"))) << page.toStdString();
    // The 250 reply shows acceptance only; delivery follows later in other processes. Address and
    // text must stand in the same record, with subject and body joined by a colon.
    ASSERT_TRUE(waitFor([&] {
        for (const QString& r : records(spool))
            if (r.contains(QStringLiteral("jsmith@pager.test")) && r.contains(QStringLiteral("Tank 4 full:Level 95%")))
                return true;
        return false;
    }, 120000)) << records(spool).join('\n').toStdString() << logs().toStdString();

    const QString fwd = swaks(smtpPort, QStringLiteral("travel@example.com"), QStringLiteral("boss@partner.example"),
                              {QStringLiteral("--add-header"), QStringLiteral("X-TSTo: <evil@attacker.test>"),
                               QStringLiteral("--header"), QStringLiteral("Subject: trip"), QStringLiteral("--body"),
                               QStringLiteral("see you")});
    ASSERT_TRUE(fwd.contains(QStringLiteral("250 Message Accepted"))) << fwd.toStdString();
    QString forwarded;
    ASSERT_TRUE(waitFor([&] {
        for (const QString& r : records(spool))
            if (r.contains(QStringLiteral("see you")))
                forwarded = r;
        return !forwarded.isEmpty();
    }, 120000)) << records(spool).join('\n').toStdString() << logs().toStdString();
    // Compares the complete JSON list: a second recipient would put a comma after alice's address
    // instead of the closing bracket, and the match would fail.
    EXPECT_TRUE(forwarded.contains(QStringLiteral("\"rcpt_tos\": [\"alice@example.net\"]"))) << forwarded.toStdString();
    EXPECT_FALSE(forwarded.contains(QStringLiteral("evil")));
    // Looks beyond the forwarded record, as a separate delivery to the sender's X-TSTo address
    // would show up in a record of its own.
    for (const QString& r : records(spool))
        EXPECT_FALSE(r.contains(QStringLiteral("attacker.test"))) << r.toStdString();
}

}  // namespace
