// The real zlgtap on a direct line, called by the test itself playing a TAP
// sender on the far end of a socat pty pair, on both engines: the login in
// lower case, a bad checksum answered NAK and the resent block completing
// the page with the block acknowledged before it, an ahm range, a recipient
// without the TAP service refused with RS and a notice, a block without its
// final CR, manual mode, EOT, and a megabyte without a terminator, after
// which the program still answers the next caller.
#include "database/SchemaTest.h"
#include "support/InstallRegistry.h"
#include "support/PtyPair.h"
#include "support/UdpCatcher.h"
#include "support/Wait.h"

#include "shared/registry/mdlZLRegistry.h"
#include "shared/text/TapCodec.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QProcess>
#include <QSqlQuery>

#include <poll.h>
#include <unistd.h>

namespace {

constexpr char STX = 2, ETX = 3, EOT = 4, ACK = 6, CR = 13, NAK = 21, ESC = 27, RS = 30, US = 31;

QByteArray block(const QByteArray& body, char terminator)
{
    const QByteArray part = QByteArray(1, STX) + body + terminator;
    return part + TapCodec::Checksum(part) + CR;
}

class ZlgTapDialogue : public SchemaTest {
protected:
    void SetUp() override
    {
        SchemaTest::SetUp();
        if (!PtyPair::available())
            GTEST_SKIP() << "socat missing";
        db = created();
        db->CloseDb();
        monitor = std::make_unique<UdpCatcher>();
        ASSERT_TRUE(monitor->ok());
        for (const char* sub : {"prog", "Logs/badmsg", "Database/MailOut"})
            QDir().mkpath(path(QLatin1String(sub)));
        RegisterAppInstall({dbDir(), path(QStringLiteral("Logs/")), path(QStringLiteral("prog/")), monitor->port()});
        ASSERT_TRUE(pty.start(path(QStringLiteral("com8")), path(QStringLiteral("caller"))));
        mdlZLRegistry::CreateKey(mdlZLRegistry::PortsKey, HKEY_LOCAL_MACHINE);
        mdlZLRegistry::SetValue(mdlZLRegistry::PortsKey, QStringLiteral("COM8"), VbValue(path(QStringLiteral("com8"))), REG_SZ);
        rawExec(QStringLiteral("UPDATE \"settings\" SET \"log_level\" = 2, \"log_to_disk\" = TRUE, \"retry_interval\" = 60, "
                               "\"vedezo_init_string\" = 'direct', \"vedezo_modem_settings\" = '9600,n,8,1', "
                               "\"vedezo_port\" = 8, \"vedezo_sender\" = 'tapin', \"roverid_enabled\" = TRUE, "
                               "\"domain\" = 'example.com', \"postmaster\" = ''"));
        rawExec(QStringLiteral("UPDATE \"control\" SET \"vedezo_run\" = TRUE, \"vedezo_pause\" = FALSE, \"sched_state\" = FALSE"));
        rawExec(QStringLiteral("INSERT INTO \"users\" (\"user\", \"tap_service\") VALUES ('123', TRUE), ('r1', FALSE), "
                               "('off', FALSE)"));
        rawExec(QStringLiteral("INSERT INTO \"ahm\" (\"first_id\", \"last_id\", \"recipient\") VALUES ('A100', 'A199', 'r1'), "
                               "('off0', 'off9', 'r1')"));
        writeFile(path(QStringLiteral("prog/failurenotifylist.txt")), "ops@example.com");
        writeFile(path(QStringLiteral("prog/failure.mtp")), "Subject: Rejected\r\n\r\n%ErrorMessage%");
        fd = pty.openFar();
        ASSERT_GE(fd, 0);
        proc.setProcessEnvironment(environment());
        proc.setStandardOutputFile(QProcess::nullDevice());
        proc.setStandardErrorFile(QProcess::nullDevice());
        proc.start(program(QStringLiteral("zlgtap")));
        ASSERT_TRUE(proc.waitForStarted(5000));
        ASSERT_TRUE(waitFor([&] { return log().contains(QStringLiteral("Waiting for a new connection")); }, 30000))
            << log().toStdString();
    }
    void TearDown() override
    {
        if (proc.state() != QProcess::NotRunning) {
            proc.kill();
            proc.waitForFinished(5000);
        }
        if (fd >= 0)
            ::close(fd);
        pty.stop();
        db.reset();
        SchemaTest::TearDown();
    }
    QString log() const { return QString::fromUtf8(readFile(path(QStringLiteral("Logs/ZLGTap.log")))); }
    void write(const QByteArray& bytes)
    {
        qsizetype done = 0;
        QDeadlineTimer d(30000);
        while (done < bytes.size() && !d.hasExpired()) {
            const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
            if (n > 0) {
                done += n;
            } else {
                pollfd p{fd, POLLOUT, 0};
                ::poll(&p, 1, 100);
            }
        }
    }
    // What the receiver sends until it has sent `until` (or the deadline).
    QByteArray readUntil(const QByteArray& until, int ms = 20000)
    {
        QDeadlineTimer d(ms);
        while (!got.contains(until) && !d.hasExpired()) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, int(qMin<qint64>(d.remainingTime(), 500))) > 0) {
                char buf[4096];
                const ssize_t n = ::read(fd, buf, sizeof buf);
                if (n > 0)
                    got.append(buf, n);
            }
        }
        const qsizetype at = got.indexOf(until);
        if (at < 0)
            return std::exchange(got, QByteArray());
        const QByteArray out = got.left(at + until.size());
        got.remove(0, at + until.size());
        return out;
    }
    static QByteArray answer(char c) { return QByteArray() + CR + c + CR; }
    // Wakes the direct line, answers ID= with a login; true at the go-ahead.
    bool loginAs(const QByteArray& token)
    {
        write(QByteArray(1, CR));
        if (!readUntil("ID=").endsWith("ID="))
            return false;
        write(QByteArray(1, ESC) + token + CR);
        return readUntil(QByteArray() + ESC + "[p" + CR).endsWith(QByteArray() + ESC + "[p" + CR);
    }
    QStringList rows()
    {
        QStringList out;
        QSqlQuery q(raw());
        EXPECT_TRUE(q.exec(QStringLiteral("SELECT \"user\", \"pin\", \"message\", \"station\" FROM \"messages\" ORDER BY \"message_id\"")));
        while (q.next())
            out << QStringLiteral("%1|%2|%3|%4").arg(q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
                                                     q.value(3).toString());
        return out;
    }

    std::unique_ptr<DBObject> db;
    std::unique_ptr<UdpCatcher> monitor;
    PtyPair pty;
    QProcess proc;
    int fd = -1;
    QByteArray got;
};

TEST_P(ZlgTapDialogue, PagesNakRangesAndRefusals)
{
    ASSERT_TRUE(loginAs("pg1")) << log().toStdString();
    // A page in two blocks whose second comes with a bad checksum first.
    write(block("123\rFirst half ", US));
    EXPECT_TRUE(readUntil(answer(ACK)).endsWith(answer(ACK)));
    QByteArray bad = block("second\x1aIhalf\r", ETX);
    bad[bad.size() - 2] = bad.at(bad.size() - 2) == '0' ? '1' : '0';
    write(bad);
    EXPECT_TRUE(readUntil(answer(NAK)).endsWith(answer(NAK)));
    write(block("second\x1aIhalf\r", ETX));
    EXPECT_TRUE(readUntil(answer(ACK)).endsWith(answer(ACK)));
    // An ahm range: the mapped recipient with the id as PIN.
    write(block("A150\rRange\r", ETX));
    EXPECT_TRUE(readUntil(answer(ACK)).endsWith(answer(ACK)));
    // No TAP service: refused, though a range covers the id.
    write(block("off\rNope\r", ETX));
    EXPECT_TRUE(readUntil(answer(RS)).endsWith(answer(RS)));
    write(QByteArray(1, EOT) + CR);
    EXPECT_TRUE(readUntil(QByteArray() + ESC + EOT + CR).endsWith(QByteArray() + ESC + EOT + CR));
    EXPECT_EQ(rows(), (QStringList{QStringLiteral("123||First half second\thalf|5"), QStringLiteral("r1|A150|Range|5")}));
    ASSERT_TRUE(waitFor([&] { return log().contains(QStringLiteral("Tap session finished")); }));
    const QString l = log();
    for (const char* line : {"Data block received with bad checksum", "Message accepted. Recipient: r1-A150",
                             "Message rejected. Recipient: off", "Disconnect requested"})
        EXPECT_TRUE(l.contains(QLatin1String(line))) << line;
    EXPECT_EQ(QDir(dbDir() + QStringLiteral("MailOut")).entryList(QDir::Files).size(), 1);
}

TEST_P(ZlgTapDialogue, BadInputEndsTheCallNotTheProgram)
{
    // Manual mode.
    write(QByteArray(1, CR));
    ASSERT_TRUE(readUntil("ID=").endsWith("ID="));
    write(QByteArray("M") + CR);
    EXPECT_TRUE(readUntil("Manual Entry Mode Not Supported... Disconnecting").endsWith("Disconnecting"));
    ASSERT_TRUE(waitFor([&] { return log().count(QStringLiteral("Tap session finished")) == 1; }));
    // A block whose final CR never comes.
    ASSERT_TRUE(loginAs("PG1"));
    write(block("123\rNo end\r", ETX).chopped(1));
    EXPECT_TRUE(readUntil(answer(EOT)).endsWith(answer(EOT)));
    ASSERT_TRUE(waitFor([&] { return log().count(QStringLiteral("Tap session finished")) == 2; }));
    // A megabyte without any terminator.
    ASSERT_TRUE(loginAs("PG1"));
    write(QByteArray(1 << 20, 'x'));
    EXPECT_TRUE(readUntil(answer(EOT), 60000).endsWith(answer(EOT)));
    ASSERT_TRUE(waitFor([&] { return log().count(QStringLiteral("Tap session finished")) == 3; }, 60000));
    // Still there for the next caller.
    got.clear();
    ASSERT_TRUE(loginAs("PG1")) << log().toStdString();
    write(block("123\rStill here\r", ETX));
    EXPECT_TRUE(readUntil(answer(ACK)).endsWith(answer(ACK)));
    EXPECT_EQ(rows(), QStringList{QStringLiteral("123||Still here|5")});
    EXPECT_EQ(proc.state(), QProcess::Running);
}

ZL_DB_ENGINES(ZlgTapDialogue);

}  // namespace
