// The fixture of the tests that run the real zlmailserver on both engines:
// a fresh home with the full schema, domain "example.test", the mailbox
// "user" with the password "secret", free SMTP and POP3 ports, no outgoing
// delivery; the program started and ended, its logs and folders read, and
// python3 or a Debian client run as a peer.
#pragma once

#include "database/SchemaTest.h"
#include "support/FixtureModes.h"
#include "support/ports/TestPorts.h"

#include "shared/registry/Registry.h"
#include "shared/registry/mdlZLRegistry.h"
#include "shared/text/mdlZLCommonScramble.h"
#include "support/ProcMemory.h"
#include "support/Wait.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>

using namespace mdlZLRegistry;

// The server is a process of its own, so a test reaches it only through what is stored: registry
// values, database rows and files. SetUp writes them but starts nothing, which lets a test change
// settings before it calls startServer.
class MailServerProgram : public SchemaTest {
protected:
    void SetUp() override
    {
        SchemaTest::SetUp();
        db = created();
        // The object is kept for the tests, but its connection is closed before the server comes
        // to use the database.
        db->CloseDb();
        for (const QString& key : {ProductKey, ServicesKey, MonitorKey})
            CreateKey(key, HKEY_LOCAL_MACHINE);
        // The mailbox folder has to stand before the password file is written into it.
        for (const char* sub : {"Logs", "Database/MailIn", "Database/MailOut", "Database/MailBoxes/user"})
            FixtureModes::Folder(path(QLatin1String(sub)));
        // The password is stored scrambled, as one line ended by CR LF.
        writeFile(dbDir() + QStringLiteral("MailBoxes/user/password"),
                  mdlZLCommon::Scramble(QStringLiteral("secret")).toLatin1() + "\r\n");
        // Chosen once per test and kept in the members, so the settings, the listening checks and
        // the peers all use the same ports.
        smtpPort = ZlTestPorts::FreePort();
        popPort = ZlTestPorts::FreePort();
        SetValue(ProductKey, QStringLiteral("DB_Dir"), VbValue(dbDir()), REG_SZ);
        SetValue(ProductKey, QStringLiteral("Log_Dir"), VbValue(path(QStringLiteral("Logs/"))), REG_SZ);
        SetValue(ProductKey, QStringLiteral("SMTP_Port"), VbValue(qint32(smtpPort)), REG_DWORD);
        SetValue(ProductKey, QStringLiteral("POP_Port"), VbValue(qint32(popPort)), REG_DWORD);
        SetValue(ProductKey, QStringLiteral("SMTP_Delivery_Port"), VbValue(qint32(0)), REG_DWORD);
        SetValue(ProductKey, QStringLiteral("SMTP_Timeout"), VbValue(qint32(5000)), REG_DWORD);
        SetValue(ServicesKey, QStringLiteral("Run_Type"), VbValue(QStringLiteral("Application")), REG_SZ);
        // Logging to disk is switched on because logText and the failure message of startServer
        // read the log files.
        rawExec(QStringLiteral("UPDATE \"settings\" SET \"domain\" = 'example.test', \"log_level\" = 3, "
                               "\"log_to_disk\" = TRUE, \"postmaster\" = '', \"dns1\" = '0.0.0.0', \"dns2\" = '0.0.0.0'"));
        rawExec(QStringLiteral("UPDATE \"control\" SET \"roverid_run\" = TRUE, \"roverid_pause\" = FALSE, "
                               "\"dialer1_in_use\" = TRUE"));
        closeRaw();
    }
    void TearDown() override
    {
        // A test may end with the server still running. It is killed and waited for first, so that
        // it no longer uses the database when the schema is torn down.
        if (proc.state() != QProcess::NotRunning) {
            proc.kill();
            proc.waitForFinished(5000);
        }
        // Released before the base class clears up what it was made from.
        db.reset();
        SchemaTest::TearDown();
    }
    void startServer()
    {
        proc.setProcessEnvironment(environment());
        // Output nobody reads is discarded; the error output goes to a file in the test's home,
        // where it can be looked at afterwards.
        proc.setStandardOutputFile(QProcess::nullDevice());
        proc.setStandardErrorFile(path(QStringLiteral("stderr.txt")));
        proc.start(program(QStringLiteral("zlmailserver")), {});
        // A failed ASSERT returns from this method only, so the calling test goes on unless it
        // checks for a fatal failure itself.
        ASSERT_TRUE(proc.waitForStarted(5000));
        // A started process is not yet a ready one: both ports must answer within 30 seconds, and
        // the server's log is printed if they do not.
        ASSERT_TRUE(waitFor([&] { return ZlTestPorts::Listening(smtpPort) && listening(); }, 30000))
            << logText(QStringLiteral("ZLGMail.log")).toStdString();
    }
    // The program started with collection off, its resident memory (kB)
    // read once it listens: a collection test then points it at its POP3
    // server with collectFrom and holds its memory to a bound.
    qint64 startServerNotCollecting()
    {
        // Written before the start, so the server never sees another collection port and the
        // memory is read before any collection.
        SetValue(ProductKey, QStringLiteral("POP_Collection_Port"), VbValue(qint32(0)), REG_DWORD);
        startServer();
        return ProcStatusKiB("VmRSS", proc.processId());
    }
    void collectFrom(quint16 port)
    {
        // Changes the stored setting while the server runs; nothing here restarts it.
        SetValue(ProductKey, QStringLiteral("POP_Collection_Port"), VbValue(qint32(port)), REG_DWORD);
    }
    // Only the connect decides the result. The greeting, QUIT and its reply are still exchanged,
    // so that each probe ends as an orderly POP3 session instead of a dropped line.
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
    QString logText(const QString& name) const
    {
        // Latin-1 turns each byte into one character, so no byte of a log is lost in decoding.
        return QString::fromLatin1(readFile(path(QStringLiteral("Logs/")) + name));
    }
    struct Peer {
        int exitCode = -1;
        QString out;
    };
    Peer runPeer(const QString& programName, const QStringList& args, const QByteArray& input = {}) const
    {
        QProcess p;
        // Error output is joined to the normal output, so a peer's error text shows up in out.
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(programName, args);
        p.waitForStarted(5000);
        if (!input.isEmpty())
            p.write(input);
        // Closed even when there is no input: a peer that reads to the end of its input would
        // otherwise wait until the 60 seconds are over.
        p.closeWriteChannel();
        if (!p.waitForFinished(60000))
            p.kill();
        return {p.exitCode(), QString::fromLatin1(p.readAll())};
    }
    Peer python(const QString& script) const
    {
        // The script is passed as one argument without a shell, so its quotes and line breaks need
        // no escaping.
        return runPeer(QStringLiteral("python3"), {QStringLiteral("-c"), script});
    }
    QStringList files(const QString& rel) const
    {
        // Sorted by name, so that tests can compare the list directly.
        return QDir(path(rel)).entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
    }

    std::unique_ptr<DBObject> db;
    QProcess proc;
    quint16 smtpPort = 0;
    quint16 popPort = 0;
};

