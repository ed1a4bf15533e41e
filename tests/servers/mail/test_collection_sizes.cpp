// The real zlmailserver collecting a kept account far larger than a
// session takes, on both engines, from a POP3 server on loopback: of
// 200,000 messages 199,990 are in the account's seen list, so the session
// fetches the ten new ones, deletes none and ends with QUIT, within
// seconds and with the program's memory read and held to a bound; the
// seen list written back holds what the server holds.
#include "servers/mail/MailServerProgram.h"

#include "support/ScriptedLineServer.h"
#include "support/Wait.h"

#include <QElapsedTimer>
#include <QSqlError>
#include <QSqlQuery>

namespace {

class CollectionSizes : public MailServerProgram {};

constexpr int kMessages = 200000;

QByteArray uidOf(int i)
{
    return "uid-" + QByteArray::number(i).rightJustified(6, '0');
}

bool isNew(int i)
{
    return i % 20000 == 7;
}

}  // namespace

TEST_P(CollectionSizes, AKeptAccountOfTwoHundredThousandMessagesTakesItsTenNewOnes)
{
    QByteArray listing = "+OK\r\n";
    QString seen = QStringLiteral("GONE-1\r\n");  // collected once, no longer on the server
    QStringList newUids;
    for (int i = 0; i < kMessages; ++i) {
        listing += QByteArray::number(i + 1) + ' ' + uidOf(i) + "\r\n";
        if (isNew(i))
            newUids << QString::fromLatin1(uidOf(i));
        else
            seen += QString::fromLatin1(uidOf(i)).toUpper() + QStringLiteral("\r\n");
    }
    listing += ".\r\n";

    ScriptedLineServer pop;
    pop.greeting = "+OK large mailbox ready\r\n";
    pop.custom = [&](const QString& line) -> QByteArray {
        const QString verb = line.section(' ', 0, 0).toUpper();
        if (verb == QLatin1String("USER") || verb == QLatin1String("PASS"))
            return "+OK\r\n";
        if (verb == QLatin1String("STAT"))
            return "+OK " + QByteArray::number(kMessages) + " 90000000\r\n";
        if (verb == QLatin1String("UIDL"))
            return listing;
        if (verb == QLatin1String("RETR"))
            return "+OK\r\nFrom: alice@ext.test\r\nSubject: page " + line.section(' ', 1, 1).toLatin1() +
                   "\r\n\r\nbody\r\n.\r\n";
        if (verb == QLatin1String("QUIT"))
            return "+OK bye\r\n<close>";
        return "-ERR not here\r\n";
    };

    {
        QSqlQuery q(raw());
        ASSERT_TRUE(q.prepare(QStringLiteral(
            "INSERT INTO \"mailboxes\" (\"zluser\", \"mailuser\", \"password\", \"server\", \"remove\", "
            "\"domain_mailbox\", \"uidl\") VALUES ('john', 'john', ?, '127.0.0.1', FALSE, '', ?)")));
        q.addBindValue(mdlZLCommon::Scramble(QStringLiteral("pw1")));
        q.addBindValue(seen);
        ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
    }
    // One pass only: the first comes at once, the next an hour later.
    rawExec(QStringLiteral("UPDATE \"settings\" SET \"mail_processing_interval\" = 60"));
    closeRaw();
    const qint64 before = startServerNotCollecting();
    ASSERT_GT(before, 0);
    const qint64 pid = proc.processId();
    // The seen list, its look-up and the text written back take a few tens
    // of megabytes at this size; the listing itself is never held.
    const qint64 limitKb = before + 96 * 1024;
    collectFrom(pop.port());
    QElapsedTimer took;
    took.start();

    qint64 peak = 0;
    const auto ended = [&] {
        peak = qMax(peak, ProcStatusKiB("VmHWM", pid));
        return peak > limitKb || pop.lines.contains(QStringLiteral("QUIT"));
    };
    ASSERT_TRUE(waitFor(ended, 120000)) << logText(QStringLiteral("POPin.log")).right(2000).toStdString();
    EXPECT_LE(peak, limitKb) << "before " << before << " kB";
    // Well within a minute: comparing each seen UID with each listed one
    // took minutes of CPU.
    EXPECT_LT(took.elapsed(), 60000);

    QStringList retrieved;
    for (const QString& l : std::as_const(pop.lines))
        if (l.startsWith(QLatin1String("RETR ")))
            retrieved << l;
    QStringList expected;
    for (int i = 0; i < kMessages; ++i)
        if (isNew(i))
            expected << QStringLiteral("RETR %1").arg(i + 1);
    EXPECT_EQ(retrieved, expected);
    EXPECT_TRUE(pop.lines.filter(QStringLiteral("DELE")).isEmpty());
    EXPECT_EQ(pop.lines.last(), QStringLiteral("QUIT"));
    EXPECT_EQ(pop.connections, 1);
    EXPECT_TRUE(waitFor([&] { return files(QStringLiteral("Database/MailIn")).filter(QStringLiteral(".msg")).size() == 10; }));

    // Written back at the pass's end: the old UIDs as they were stored, the
    // one gone from the server dropped, the new ones after them.
    QString stored;
    EXPECT_TRUE(waitFor([&] {
        stored = rawValue(QStringLiteral("SELECT \"uidl\" FROM \"mailboxes\" WHERE \"mailuser\" = 'john'"));
        closeRaw();
        return !stored.contains(QStringLiteral("GONE-1"));
    }, 30000));
    const QStringList lines = stored.split(QStringLiteral("\r\n"));
    ASSERT_EQ(lines.size(), kMessages + 1);
    EXPECT_TRUE(lines.last().isEmpty());
    EXPECT_EQ(lines.first(), QStringLiteral("UID-000000"));
    EXPECT_EQ(lines.mid(kMessages - 10, 10), newUids);
}

ZL_DB_ENGINES(CollectionSizes);
