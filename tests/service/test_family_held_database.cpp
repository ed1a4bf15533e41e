// The family stopped by SIGTERM while another program holds the database
// and a device streams records to the real zlgserial, on both engines:
// zephlink and the serial input end, and once the lock has gone the next
// family's serial input queues every record the stopped one read, once.
#include "FamilyFixture.h"

#include "support/FixtureModes.h"
#include "support/ComPort.h"

#include <QMap>
#include <QSqlQuery>

#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace {

class FamilyHeldDatabase : public FamilyDb {
protected:
    void SetUp() override
    {
        FamilyDb::SetUp();
        if (HasFatalFailure())
            return;
        char name[128] = {};
        ASSERT_EQ(::openpty(&device_, &line_, name, nullptr, nullptr), 0);
        termios t{};
        ::tcgetattr(line_, &t);
        ::cfmakeraw(&t);
        ::tcsetattr(line_, TCSANOW, &t);
        ::fcntl(line_, F_SETFL, O_NONBLOCK);
        PointComPort(5, QString::fromLatin1(name));
        copy(binDir() + QStringLiteral("/zlgserial"), QStringLiteral("zlgserial"));
        FixtureModes::Folder(dbDir() + QStringLiteral("MailOut"));
        using namespace mdlZLRegistry;
        put(ServicesKey, "Sched_Run", QStringLiteral("false"));
        put(ServicesKey, "DazAzuzaz_Run", QStringLiteral("true"));
        // One repeat of a failing statement: a held database halts a step in
        // seconds rather than in a quarter of a minute.
        SetValue(ProductKey, QStringLiteral("DB_Retries"), VbValue(qint32(1)), REG_DWORD);
        exec(QStringLiteral("UPDATE \"settings\" SET \"log_level\" = 2, \"log_to_disk\" = TRUE, \"dazazuzaz_enabled\" = TRUE, "
                            "\"dazazuzaz_settings\" = '9600,n,8,1', \"dazazuzaz_port\" = 5, \"retry_interval\" = 60, "
                            "\"dazazuzaz_record_start_pattern\" = '*\\002', \"dazazuzaz_record_start_offset\" = -999, "
                            "\"dazazuzaz_record_end_pattern\" = '\\003', \"dazazuzaz_record_end_offset\" = 0, "
                            "\"dazazuzaz_recipient_static\" = TRUE, \"dazazuzaz_recipient_name\" = 'alice'"));
        exec(QStringLiteral("UPDATE \"control\" SET \"dazazuzaz_run\" = TRUE, \"dazazuzaz_pause\" = FALSE, "
                            "\"dazazuzaz_state\" = FALSE, \"sched_state\" = FALSE"));
        exec(QStringLiteral("INSERT INTO \"users\" (\"user\", \"serial_service\") VALUES ('alice', TRUE)"));
    }
    void TearDown() override
    {
        for (int fd : {device_, line_})
            if (fd >= 0)
                ::close(fd);
        FamilyDb::TearDown();
    }
    QString serialLog() { return QString::fromLatin1(readFile(path(QStringLiteral("Logs/ZLGSerial.log")))); }
    void send(int n)
    {
        const QByteArray r = "\x02" + QStringLiteral("rec-%1").arg(n, 4, 10, QLatin1Char('0')).toLatin1() + "\x03";
        ASSERT_EQ(::write(device_, r.constData(), size_t(r.size())), r.size());
    }
    // How often each record is among the queued rows (read without a lock
    // of the test's own).
    QMap<int, int> queued()
    {
        QMap<int, int> times;
        QSqlQuery q(raw());
        if (!q.exec(QStringLiteral("SELECT \"message\" FROM \"messages\"")))
            return times;
        while (q.next())
            ++times[q.value(0).toString().mid(4).toInt()];
        return times;
    }
    // Records waiting unread at the line end (the program's port is closed).
    QList<int> unread()
    {
        QByteArray all;
        char buf[4096];
        for (ssize_t n; (n = ::read(line_, buf, sizeof buf)) > 0;)
            all.append(buf, int(n));
        QList<int> out;
        for (const QByteArray& r : all.split('\x03'))
            if (r.startsWith("\x02rec-"))
                out << r.mid(5, 4).toInt();
        return out;
    }
    void awaitLine()
    {
        const qsizetype waiting = serialLog().count(QStringLiteral("Waiting for new data..."));
        ASSERT_TRUE(waitFor([&] { return serialLog().count(QStringLiteral("Waiting for new data...")) > waiting; }, 60000))
            << log().toStdString() << serialLog().toStdString();
    }

    int device_ = -1, line_ = -1;
};

TEST_P(FamilyHeldDatabase, RecordsReadBeforeTheStopAreQueuedOnceTheLockGoes)
{
    startZephlink();
    ASSERT_NO_FATAL_FAILURE(awaitLine());
    for (int n = 1; n <= 3; ++n)
        ASSERT_NO_FATAL_FAILURE(send(n));
    ASSERT_TRUE(waitFor([&] { return queued().size() == 3; }, 30000)) << serialLog().toStdString();

    QSqlDatabase holder = raw(QStringLiteral("holder"));
    QSqlQuery hold(holder);
    if (pg()) {
        ASSERT_TRUE(hold.exec(QStringLiteral("BEGIN")));
        ASSERT_TRUE(hold.exec(QStringLiteral("LOCK TABLE \"messages\" IN EXCLUSIVE MODE")));
        ASSERT_TRUE(hold.exec(QStringLiteral("SELECT * FROM \"counters\" FOR UPDATE")));
    } else {
        ASSERT_TRUE(hold.exec(QStringLiteral("BEGIN IMMEDIATE")));
        ASSERT_TRUE(hold.exec(QStringLiteral("UPDATE \"counters\" SET \"unique_id\" = \"unique_id\"")));
    }
    hold.finish();
    for (int n = 4; n <= 30; ++n)
        ASSERT_NO_FATAL_FAILURE(send(n));
    ASSERT_TRUE(waitFor([&] { return serialLog().contains(QStringLiteral("Record Found: rec-0004")); }, 30000))
        << serialLog().toStdString();
    zephlink->terminate();  // what run.sh's Ctrl-C sends
    ASSERT_TRUE(zephlink->waitForFinished(120000)) << log().toStdString();
    ASSERT_TRUE(waitFor([&] { return ourProcesses(QStringLiteral("zlgserial")).isEmpty(); }, 60000))
        << serialLog().toStdString();
    EXPECT_EQ(queued().size(), 3);
    ASSERT_TRUE(hold.exec(QStringLiteral("ROLLBACK")));

    // The next family, the lock gone; the device sends again what the
    // stopped one never took off the line.
    const QList<int> resend = unread();
    startZephlink();
    ASSERT_NO_FATAL_FAILURE(awaitLine());
    for (int n : resend)
        ASSERT_NO_FATAL_FAILURE(send(n));
    ASSERT_TRUE(waitFor([&] { return queued().size() == 30; }, 60000)) << serialLog().toStdString();
    zephlink->terminate();
    ASSERT_TRUE(zephlink->waitForFinished(60000)) << log().toStdString();
    const QMap<int, int> times = queued();
    ASSERT_EQ(times.size(), 30);
    for (auto it = times.cbegin(); it != times.cend(); ++it)
        EXPECT_EQ(it.value(), 1) << "record " << it.key();
    std::printf("%lld records left on the line at the stop\n", qlonglong(resend.size()));
}

ZL_DB_ENGINES(FamilyHeldDatabase);

}  // namespace
