// The real zlmailserver's delivery against relays that flood it: one whose
// greeting is continuation lines without end (the plain dialogue) and one
// whose greeting has a bare CR and then never an LF (the kit's session,
// STARTTLS forced). Each reply is read under the reply reader's bounds: the
// server drops the relay at the bound, says why in SMTPout.log in lines of
// readable length, keeps the file for a retry, and its memory (the kernel's
// high-water mark of the process) stays small.
#include "servers/mail/MailServerProgram.h"

#include "support/FloodingLineServer.h"
#include "support/ProcMemory.h"
#include "support/Wait.h"

namespace {

class DeliveryFloods : public MailServerProgram {};

}  // namespace

TEST_P(DeliveryFloods, ARelayThatNeverEndsItsReplyIsDroppedAtTheBound)
{
    struct Case {
        const char* name;
        bool kit;
        QByteArray prefix;
        QByteArray chunk;
        qint64 limit;  // what the relay writes at most, far past the bounds
        const char* line;
    };
    const Case cases[] = {
        {"plain dialogue, continuation lines without end", false, "",
         QByteArray("220-" + QByteArray(40, 'y') + "\r\n").repeated(1000), 48 * 1024 * 1024,
         "Reply too long - more than 1000 lines"},
        {"kit session, a bare CR and then no LF", true, "220 \r", QByteArray(64 * 1024, 'x'), 256 * 1024 * 1024,
         "Reply line too long - more than 2048 characters"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FloodingLineServer relay;
        relay.prefix = c.prefix;
        relay.chunk = c.chunk;
        relay.limit = c.limit;
        SetValue(ProductKey, QStringLiteral("SMTP_Delivery_Port"), VbValue(qint32(relay.port())), REG_DWORD);
        SetValue(ProductKey, QStringLiteral("SMTP_Delivery_Force_StartTls"),
                 VbValue(c.kit ? QStringLiteral("true") : QStringLiteral("false")), REG_SZ);
        rawExec(QStringLiteral("UPDATE \"settings\" SET \"relay_mail\" = TRUE, \"smtp_relay\" = '127.0.0.1'"));
        closeRaw();
        QFile::remove(path(QStringLiteral("Logs/SMTPout.log")));
        startServer();
        const qint64 before = ProcStatusKiB("VmHWM", proc.processId());
        ASSERT_GT(before, 0);
        writeFile(dbDir() + QStringLiteral("MailOut/4711.msg"),
                  "X-TSTo: <bob@ext.test>\r\nFrom: <alice@example.test>\r\nTo: <bob@ext.test>\r\n"
                  "Subject: hi\r\n\r\nbody\r\n");
        ASSERT_TRUE(waitFor([&] { return relay.connections > 0 && relay.clientClosed; }, 60000))
            << relay.written;
        EXPECT_LT(relay.written, 32 * 1024 * 1024);
        EXPECT_LT(ProcStatusKiB("VmHWM", proc.processId()) - before, 64 * 1024);
        // The file waits for the next retry block.
        EXPECT_TRUE(waitFor([&] { return files(QStringLiteral("Database/MailOut")) == QStringList{"4711.rtr"}; }))
            << files(QStringLiteral("Database/MailOut")).join(' ').toStdString();
        EXPECT_TRUE(waitFor([&] { return logText(QStringLiteral("SMTPout.log")).contains(QLatin1String(c.line)); }))
            << logText(QStringLiteral("SMTPout.log")).left(3000).toStdString();
        const QString log = logText(QStringLiteral("SMTPout.log"));
        for (const QString& line : log.split(QLatin1Char('\n')))
            EXPECT_LT(line.size(), 700) << line.left(100).toStdString();
        EXPECT_LE(log.count(QStringLiteral("< 220-")), 1000);
        proc.kill();
        proc.waitForFinished(10000);
        for (const QString& f : files(QStringLiteral("Database/MailOut")))
            QFile::remove(dbDir() + QStringLiteral("MailOut/") + f);
    }
}

ZL_DB_ENGINES(DeliveryFloods);
