// The real zlgserial on socat pty pairs as COM7 and COM6, on both engines:
// the seed rules turn what is received into one record; then the rules
// STX ... ETX with "T?:", "F#:" ("#" the configured multiple wildcard) and
// "MSG:", a port change while running ("Initializing communications"
// again), noise before STX, a record in two writes, a byte with bit 7 set,
// a plain recipient, an ad-hoc one with two PINs (one transaction), a
// multi-page list, an unknown recipient with its notice, a lookup row on
// the configured wildcard, and with DazAzuzaz_Ignore_Restart a pause sat
// out by the same process. A port that cannot be opened stops the program;
// install writes the unit "Zephlink DazAzuzaz". Records streamed while the
// program is stopped again and again, by its Stop event and by its run flag:
// every record it took off the line is queued once, and what it never took
// is still on the line; a stop while the line is quiet, or at start-up, ends
// it at once.
#include "inputs/InputProgramTest.h"
#include "support/ComPort.h"
#include "support/FixtureModes.h"
#include "support/PtyPair.h"
#include "support/Wait.h"

#include "shared/registry/mdlZLRegistry.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QSqlQuery>

#include <cstdio>
#include <utility>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace {

// A pty whose two ends the test holds: the program opens the line end by
// its name and the test writes at the other. The test's own hold on the
// line end keeps what the program never read there, readable by the test,
// across the program's closes and opens.
class HeldPty {
public:
    HeldPty()
    {
        char name[128] = {};
        if (::openpty(&master_, &line_, name, nullptr, nullptr) != 0)
            return;
        termios t{};
        ::tcgetattr(line_, &t);
        ::cfmakeraw(&t);
        ::tcsetattr(line_, TCSANOW, &t);
        ::fcntl(master_, F_SETFL, O_NONBLOCK);
        ::fcntl(line_, F_SETFL, O_NONBLOCK);
        name_ = QString::fromLatin1(name);
    }
    ~HeldPty()
    {
        for (int fd : {master_, line_})
            if (fd >= 0)
                ::close(fd);
    }
    HeldPty(const HeldPty&) = delete;
    HeldPty& operator=(const HeldPty&) = delete;
    bool ok() const { return !name_.isEmpty(); }
    QString name() const { return name_; }
    // One write, as a device sends a record.
    bool send(const QByteArray& bytes) const { return ::write(master_, bytes.constData(), size_t(bytes.size())) == bytes.size(); }
    // What waits unread at the line end now.
    QByteArray unread() const
    {
        QByteArray out;
        char buf[4096];
        for (ssize_t n; (n = ::read(line_, buf, sizeof buf)) > 0;)
            out.append(buf, int(n));
        return out;
    }

private:
    int master_ = -1, line_ = -1;
    QString name_;
};

class ZlgSerialProcess : public InputProgramTest {
protected:
    void SetUp() override
    {
        InputProgramTest::SetUp();
        if (!PtyPair::available())
            GTEST_SKIP() << "socat missing";
        ASSERT_NO_FATAL_FAILURE(install({"prog", "Database/MailOut"}));
        ASSERT_TRUE(com7.start(path(QStringLiteral("com7")), path(QStringLiteral("dev7"))));
        ASSERT_TRUE(com6.start(path(QStringLiteral("com6")), path(QStringLiteral("dev6"))));
        mdlZLRegistry::CreateKey(mdlZLRegistry::PortsKey, HKEY_LOCAL_MACHINE);
        for (const char* n : {"7", "6"})
            mdlZLRegistry::SetValue(mdlZLRegistry::PortsKey, QStringLiteral("COM") + QLatin1String(n),
                                    VbValue(path(QStringLiteral("com") + QLatin1String(n))), REG_SZ);
        rawExec(QStringLiteral("UPDATE \"settings\" SET \"log_level\" = 3, \"log_to_disk\" = TRUE, \"retry_interval\" = 60, "
                               "\"dazazuzaz_settings\" = '9600,n,8,1', \"dazazuzaz_port\" = 7, \"roverid_enabled\" = TRUE, "
                               "\"domain\" = 'example.com', \"postmaster\" = ''"));
        rawExec(QStringLiteral("UPDATE \"control\" SET \"dazazuzaz_run\" = TRUE, \"dazazuzaz_pause\" = FALSE, "
                               "\"sched_state\" = FALSE"));
        writeFile(path(QStringLiteral("prog/failurenotifylist.txt")), "ops@example.com");
        writeFile(path(QStringLiteral("prog/failure.mtp")), "Subject: Rejected\r\n\r\n%ErrorMessage%");
        fd7 = com7.openFar();
        fd6 = com6.openFar();
        ASSERT_GE(fd7, 0);
        ASSERT_GE(fd6, 0);
    }
    void TearDown() override
    {
        killProgram();
        for (int fd : {fd7, fd6})
            if (fd >= 0)
                ::close(fd);
        com7.stop();
        com6.stop();
        InputProgramTest::TearDown();
    }
    void startProgram()
    {
        launch(proc, QStringLiteral("zlgserial"));
    }
    QString log() const { return QString::fromLatin1(readFile(path(QStringLiteral("Logs/ZLGSerial.log")))); }
    static void write(int fd, const QByteArray& bytes)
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
    QStringList rows(const char* columns = "\"user\" || '|' || \"pin\" || '|' || \"frm\" || '|' || \"message\"")
    {
        QStringList out;
        QSqlQuery q(raw());
        EXPECT_TRUE(q.exec(QStringLiteral("SELECT %1 FROM \"messages\" ORDER BY \"message_id\"").arg(QLatin1String(columns))));
        while (q.next())
            out << q.value(0).toString();
        return out;
    }
    // The program's own signs of life: a datagram another test's program
    // sends to a port this catcher took over after it is no tick of this one.
    int runningTicks()
    {
        int n = 0;
        for (const QByteArray& d : monitor->take(0, 0))
            n += d.startsWith("ZLGSerial|") && d.contains("|running|") ? 1 : 0;
        return n;
    }
    // Waits until the program has run a whole tick after this call.
    void awaitTick()
    {
        const int seen = runningTicks();
        ASSERT_TRUE(waitFor([&] { return runningTicks() >= seen + 2; }, 30000));
    }
    int rowCount() { return rows().size(); }

    PtyPair com7, com6;
    int fd7 = -1, fd6 = -1;
};

TEST_P(ZlgSerialProcess, RecordsFromTheLine)
{
    rawExec(QStringLiteral("INSERT INTO \"users\" (\"user\", \"serial_service\") VALUES ('alice', TRUE), ('bob', TRUE), "
                           "('nurses', TRUE)"));
    rawExec(QStringLiteral("INSERT INTO \"users\" (\"user\", \"serial_service\", \"ad_hoc\") VALUES ('pagers', TRUE, TRUE)"));
    rawExec(QStringLiteral("INSERT INTO \"users\" (\"user\", \"serial_service\", \"multi_page\") VALUES ('team', TRUE, TRUE)"));
    rawExec(QStringLiteral("INSERT INTO \"lookup\" (\"module\", \"data_in\", \"data_out\") VALUES (1, '#7', 's')"));
    startProgram();
    ASSERT_TRUE(waitFor([&] { return log().contains(QStringLiteral("Waiting for new data...")); }, 30000)) << log().toStdString();

    // The seed rules: the whole text is recipient, sender and message.
    write(fd7, "alice");
    ASSERT_TRUE(waitFor([&] { return rowCount() == 1; }, 30000)) << log().toStdString();
    EXPECT_EQ(rows(), QStringList{QStringLiteral("alice||alice|alice")});
    // The log is written once a second: the row may come first.
    EXPECT_TRUE(waitFor([&] { return log().contains(QStringLiteral("Received:alice")); }, 30000)) << log().toStdString();

    // New rules and a new port.
    rawExec(QStringLiteral("UPDATE \"settings\" SET \"dazazuzaz_port\" = 6, \"dazazuzaz_multiple_wildcard\" = '#', "
                           "\"dazazuzaz_record_start_pattern\" = '*\\002', \"dazazuzaz_record_start_offset\" = -999, "
                           "\"dazazuzaz_record_end_pattern\" = '\\003', \"dazazuzaz_record_end_offset\" = 0, "
                           "\"dazazuzaz_recipient_start_pattern\" = 'T?:', \"dazazuzaz_recipient_start_offset\" = -999, "
                           "\"dazazuzaz_recipient_end_pattern\" = '\\013', \"dazazuzaz_recipient_lookup\" = TRUE, "
                           "\"dazazuzaz_from_start_pattern\" = 'F#:', \"dazazuzaz_from_start_offset\" = -999, "
                           "\"dazazuzaz_from_end_pattern\" = '\\013', "
                           "\"dazazuzaz_message_start_pattern\" = 'MSG:', \"dazazuzaz_message_start_offset\" = -999"));
    awaitTick();
    // The old port is left once its pass has ended.
    write(fd7, "x");
    ASSERT_TRUE(waitFor([&] { return log().count(QStringLiteral("Initializing communications")) == 2; }, 30000))
        << log().toStdString();
    // Waiting on the new port. Whether it waited on the old one again after
    // the first record depends on when its pass saw the new settings, so
    // only the wait after the new start counts.
    ASSERT_TRUE(waitFor([&] {
        const QString l = log();
        return l.indexOf(QStringLiteral("Waiting for new data..."),
                         l.lastIndexOf(QStringLiteral("Initializing communications"))) >= 0;
    }, 30000)) << log().toStdString();

    const QByteArray stx(1, 2), etx(1, 3);
    write(fd6, "noise" + stx + "TO:alice\rFROM:desk\rMSG:Server d\xEFwn");
    ASSERT_TRUE(waitFor([&] { return log().contains(QStringLiteral("Received:noise")); }, 30000));
    write(fd6, etx + stx + "TO:pagers 5551 5552\rFROM:desk\rMSG:Bed 4" + etx);
    write(fd6, stx + "TO:team bob alice\rFR:desk\rMSG:Shift" + etx);
    write(fd6, stx + "TO:nobody\rFROM:desk\rMSG:Lost" + etx);
    write(fd6, stx + "TO:nurse7\rFROM:desk\rMSG:Ward" + etx);
    ASSERT_TRUE(waitFor([&] { return rowCount() == 7; }, 30000)) << log().toStdString();
    EXPECT_EQ(rows(), (QStringList{QStringLiteral("alice||alice|alice"), QStringLiteral("alice||desk|Server down"),
                                   QStringLiteral("pagers|5551|desk|Bed 4"), QStringLiteral("pagers|5552|desk|Bed 4"),
                                   QStringLiteral("bob||desk|Shift"), QStringLiteral("alice||desk|Shift"),
                                   QStringLiteral("nurses||desk|Ward")}));
    const QStringList tx = rows("\"transaction\"");
    EXPECT_EQ(tx[2], tx[3]);
    EXPECT_NE(tx[1], tx[2]);
    EXPECT_EQ(rows("\"station\" || '|' || \"creator_name\" || '|' || \"original_recipient\"")[3],
              QStringLiteral("6|DazAzuzaz|pagers-5552"));
    ASSERT_TRUE(waitFor([&] { return log().contains(QStringLiteral("Recipient After Substitution: nurses")); }, 30000));
    const QString l = log();
    for (const char* line : {"Record Found: TO:alice", "Message rejected. Recipient: nobody Sender: desk",
                             "Recipient record not found or serial service not enabled for recipient.",
                             "Message accepted. Recipient: pagers-5551 Sender: desk"})
        EXPECT_TRUE(l.contains(QLatin1String(line))) << line << "\n" << l.toStdString();
    EXPECT_EQ(QDir(dbDir() + QStringLiteral("MailOut")).entryList(QDir::Files).size(), 1);

    // A pause with the ignore-restart switch: the same process sits it out.
    mdlZLRegistry::SetValue(mdlZLRegistry::ProductKey, QStringLiteral("DazAzuzaz_Ignore_Restart"), VbValue(QStringLiteral("true")),
                            REG_SZ);
    writeFile(dbDir() + QStringLiteral("connect.flg"), "");
    const qint64 pid = proc.processId();
    rawExec(QStringLiteral("UPDATE \"control\" SET \"dazazuzaz_pause\" = TRUE"));
    ASSERT_TRUE(waitFor([&] { return log().contains(QStringLiteral("Module paused")); }, 30000)) << log().toStdString();
    EXPECT_TRUE(log().contains(QStringLiteral("Running cleanup routine")));
    rawExec(QStringLiteral("UPDATE \"control\" SET \"dazazuzaz_pause\" = FALSE"));
    ASSERT_TRUE(waitFor([&] { return log().contains(QStringLiteral("Module resumed")); }, 90000)) << log().toStdString();
    EXPECT_EQ(proc.state(), QProcess::Running);
    EXPECT_EQ(proc.processId(), pid);
    write(fd6, stx + "TO:bob\rFROM:desk\rMSG:After the pause" + etx);
    ASSERT_TRUE(waitFor([&] { return rowCount() == 8; }, 30000)) << log().toStdString();

    // A cleared run flag ends the program once the pass has acknowledged.
    rawExec(QStringLiteral("UPDATE \"control\" SET \"dazazuzaz_run\" = FALSE"));
    ASSERT_TRUE(proc.waitForFinished(40000)) << log().toStdString();
    EXPECT_TRUE(log().contains(QStringLiteral("Module Stopped")));
    QSqlQuery q(raw());
    ASSERT_TRUE(q.exec(QStringLiteral("SELECT \"dazazuzaz_state\" FROM \"control\"")) && q.next());
    EXPECT_FALSE(q.value(0).toBool());
}

TEST_P(ZlgSerialProcess, PauseAtStartIsWaitedOutAndABadPortStops)
{
    rawExec(QStringLiteral("UPDATE \"control\" SET \"dazazuzaz_pause\" = TRUE, \"dazazuzaz_state\" = TRUE"));
    rawExec(QStringLiteral("UPDATE \"settings\" SET \"dazazuzaz_port\" = 99"));
    startProgram();
    // The resume wait begins by clearing the state.
    ASSERT_TRUE(waitFor([&] {
        QSqlQuery q(raw());
        return q.exec(QStringLiteral("SELECT \"dazazuzaz_state\" FROM \"control\"")) && q.next() && !q.value(0).toBool();
    }, 30000)) << log().toStdString();
    EXPECT_FALSE(log().contains(QStringLiteral("Module resumed")));
    rawExec(QStringLiteral("UPDATE \"control\" SET \"dazazuzaz_pause\" = FALSE"));
    ASSERT_TRUE(waitFor([&] { return log().contains(QStringLiteral("Module resumed")); }, 30000)) << log().toStdString();
    ASSERT_TRUE(proc.waitForFinished(40000)) << log().toStdString();
    const QString l = log();
    EXPECT_TRUE(l.contains(QStringLiteral("Unable to communicate on COM99 - program halted"))) << l.toStdString();
    EXPECT_FALSE(l.contains(QStringLiteral("Running cleanup routine")));
    EXPECT_TRUE(l.contains(QStringLiteral("Module Stopped")));

    // The unit that install writes carries the service's display name.
    const QString units = path(QStringLiteral("units"));
    FixtureModes::Folder(units);
    qputenv("ZEPHLINK_UNIT_DIR", units.toUtf8());
    const RunResult r = run(QStringLiteral("zlgserial"), {QStringLiteral("install")}, 15000);
    qunsetenv("ZEPHLINK_UNIT_DIR");
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QString unit = QString::fromUtf8(readFile(units + QStringLiteral("/zlgserial.service")));
    EXPECT_TRUE(unit.contains(QStringLiteral("Description=Zephlink DazAzuzaz"))) << unit.toStdString();
}

// STX "rec-0001" ETX and so on: one record per write, to alice, the record
// the message.
class ZlgSerialStops : public ZlgSerialProcess {
protected:
    void SetUp() override
    {
        ZlgSerialProcess::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(line.ok());
        PointComPort(5, line.name());
        rawExec(QStringLiteral("INSERT INTO \"users\" (\"user\", \"serial_service\") VALUES ('alice', TRUE)"));
        rawExec(QStringLiteral("UPDATE \"settings\" SET \"dazazuzaz_port\" = 5, \"log_level\" = 2, "
                               "\"dazazuzaz_record_start_pattern\" = '*\\002', \"dazazuzaz_record_start_offset\" = -999, "
                               "\"dazazuzaz_record_end_pattern\" = '\\003', \"dazazuzaz_record_end_offset\" = 0, "
                               "\"dazazuzaz_recipient_static\" = TRUE, \"dazazuzaz_recipient_name\" = 'alice'"));
    }
    static QByteArray record(int n) { return "\x02" + QStringLiteral("rec-%1").arg(n, 4, 10, QLatin1Char('0')).toLatin1() + "\x03"; }
    // Starts the program and returns once it has opened (and emptied) the line.
    void startOnTheLine()
    {
        const qsizetype waiting = log().count(QStringLiteral("Waiting for new data..."));
        rawExec(QStringLiteral("UPDATE \"control\" SET \"dazazuzaz_run\" = TRUE"));
        startProgram();
        ASSERT_TRUE(waitFor([&] { return log().count(QStringLiteral("Waiting for new data...")) > waiting; }, 30000))
            << log().toStdString();
    }
    void send(int n)
    {
        ASSERT_TRUE(line.send(record(n)));
        sent << n;
    }
    // How often each record is among the queued rows.
    QMap<int, int> queued()
    {
        QMap<int, int> times;
        for (const QString& m : rows("\"message\"")) {
            if (!m.startsWith(QStringLiteral("rec-")))
                ADD_FAILURE() << "a row of no record: " << m.toStdString();
            ++times[m.mid(4).toInt()];
        }
        return times;
    }
    // The records waiting unread on the line; false when it holds anything
    // else (a record cut in two).
    bool takeUnread(QList<int>& records)
    {
        pending += line.unread();
        while (!pending.isEmpty()) {
            const qsizetype end = pending.indexOf('\x03');
            if (end < 0)
                return true;  // the rest of a record may still be on its way
            const QByteArray one = pending.left(end + 1);
            pending.remove(0, end + 1);
            if (one.size() != 10 || one[0] != '\x02' || !one.startsWith("\x02rec-"))
                return false;
            records << one.mid(5, 4).toInt();
        }
        return true;
    }

    HeldPty line;
    QList<int> sent;
    QByteArray pending;
};

TEST_P(ZlgSerialStops, EveryRecordTakenOffTheLineIsQueuedOnceWhateverStopsIt)
{
    constexpr int kStops = 6;
    int next = 1;
    QList<int> resend;  // records a stop left on the line, sent again at the next start
    for (int stop = 0; stop < kStops; ++stop) {
        ASSERT_NO_FATAL_FAILURE(startOnTheLine());
        for (int n : std::exchange(resend, {}))
            ASSERT_NO_FATAL_FAILURE(send(n));
        // 25 records a second, the stop at a different point of the
        // program's work each time, and the line going on until it ends.
        const int before = 8 + 9 * stop;
        bool stopped = false;
        const QDeadlineTimer limit(60000);
        for (int i = 0; !proc.waitForFinished(40); ++i) {
            ASSERT_FALSE(limit.hasExpired()) << log().toStdString();
            ASSERT_NO_FATAL_FAILURE(send(next++));
            if (i == before && !stopped) {
                stopped = true;
                if (stop % 2 == 0)
                    proc.terminate();  // the service's Stop event
                else
                    rawExec(QStringLiteral("UPDATE \"control\" SET \"dazazuzaz_run\" = FALSE"));
            }
        }
        ASSERT_EQ(proc.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(proc.exitCode(), 0);
        EXPECT_EQ(log().count(QStringLiteral("Module Stopped")), stop + 1);
        // Each record written so far is queued once or still on the line,
        // where it may take a moment to arrive.
        bool clean = true;
        QMap<int, int> times;
        const bool accounted = waitFor([&] {
            clean = clean && takeUnread(resend);
            times = queued();
            for (int n : sent)
                if (!times.contains(n) && !resend.contains(n))
                    return false;
            return true;
        }, 10000);
        EXPECT_TRUE(clean) << "the line holds a cut record: " << pending.toStdString();
        for (auto it = times.cbegin(); it != times.cend(); ++it)
            EXPECT_EQ(it.value(), 1) << "record " << it.key() << " at stop " << stop;
        ASSERT_TRUE(accounted) << "records read and lost at stop " << stop << "\n" << log().toStdString();
        for (int n : resend)
            EXPECT_FALSE(times.contains(n)) << n;
        std::printf("stop %d (%s): %d records queued, %lld left on the line\n", stop, stop % 2 ? "run flag" : "SIGTERM",
                    int(times.size()), qlonglong(resend.size()));
    }
    // What the last stop left on the line, and the end.
    ASSERT_NO_FATAL_FAILURE(startOnTheLine());
    for (int n : std::exchange(resend, {}))
        ASSERT_NO_FATAL_FAILURE(send(n));
    ASSERT_TRUE(waitFor([&] { return queued().size() == next - 1; }, 30000)) << log().toStdString();
    rawExec(QStringLiteral("UPDATE \"control\" SET \"dazazuzaz_run\" = FALSE"));
    ASSERT_TRUE(proc.waitForFinished(40000));
    const QMap<int, int> times = queued();
    ASSERT_EQ(times.size(), next - 1);
    for (auto it = times.cbegin(); it != times.cend(); ++it)
        EXPECT_EQ(it.value(), 1) << "record " << it.key();
}

// Another program holds the database while the device streams and the
// program is stopped by SIGTERM: the stop's wait is bounded (the record in
// hand cannot be written), and every record the program read is queued
// once, at the next start, once the lock has gone.
TEST_P(ZlgSerialStops, RecordsReadWhileTheDatabaseIsHeldOutliveTheStop)
{
    // One repeat of a failing statement: the held database halts the pass
    // in seconds rather than in a quarter of a minute.
    mdlZLRegistry::SetValue(mdlZLRegistry::ProductKey, QStringLiteral("DB_Retries"), VbValue(qint32(1)), REG_DWORD);
    ASSERT_NO_FATAL_FAILURE(startOnTheLine());
    for (int n = 1; n <= 3; ++n)
        ASSERT_NO_FATAL_FAILURE(send(n));
    ASSERT_TRUE(waitFor([&] { return queued().size() == 3; }, 30000)) << log().toStdString();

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
    // The first of them is in hand, waiting on the database.
    ASSERT_TRUE(waitFor([&] { return log().contains(QStringLiteral("Record Found: rec-0004")); }, 30000))
        << log().toStdString();
    QElapsedTimer took;
    took.start();
    proc.terminate();
    ASSERT_TRUE(proc.waitForFinished(60000)) << log().toStdString();
    EXPECT_LT(took.elapsed(), 45000);
    EXPECT_EQ(log().count(QStringLiteral("Module Stopped")), 1);
    EXPECT_TRUE(log().contains(QStringLiteral("Records kept for the next start: "))) << log().toStdString();
    EXPECT_EQ(queued().size(), 3);
    ASSERT_TRUE(hold.exec(QStringLiteral("ROLLBACK")));

    // What the program never took is still on the line; the device sends it
    // again to the next start, which queues the kept records first.
    QList<int> resend;
    ASSERT_TRUE(takeUnread(resend)) << "the line holds a cut record: " << pending.toStdString();
    ASSERT_NO_FATAL_FAILURE(startOnTheLine());
    for (int n : resend)
        ASSERT_NO_FATAL_FAILURE(send(n));
    ASSERT_TRUE(waitFor([&] { return queued().size() == 30; }, 30000)) << log().toStdString();
    rawExec(QStringLiteral("UPDATE \"control\" SET \"dazazuzaz_run\" = FALSE"));
    ASSERT_TRUE(proc.waitForFinished(40000));
    const QMap<int, int> times = queued();
    ASSERT_EQ(times.size(), 30);
    for (auto it = times.cbegin(); it != times.cend(); ++it)
        EXPECT_EQ(it.value(), 1) << "record " << it.key();
    EXPECT_FALSE(QFile::exists(dbDir() + QStringLiteral("zlgserial.records")));
    std::printf("%lld records left on the line at the stop\n", qlonglong(resend.size()));
}

TEST_P(ZlgSerialStops, AStopOnAQuietLineOrBeforeThePassEndsAtOnce)
{
    // A quiet line: the wait for data wakes on the stop.
    ASSERT_NO_FATAL_FAILURE(startOnTheLine());
    QElapsedTimer took;
    took.start();
    proc.terminate();
    ASSERT_TRUE(proc.waitForFinished(15000));
    EXPECT_LT(took.elapsed(), 10000);
    EXPECT_EQ(proc.exitCode(), 0);
    EXPECT_EQ(log().count(QStringLiteral("Module Stopped")), 1);

    // Before the pass has begun: held in the first tick by a pause.
    rawExec(QStringLiteral("UPDATE \"control\" SET \"dazazuzaz_pause\" = TRUE, \"dazazuzaz_state\" = TRUE"));
    startProgram();
    ASSERT_TRUE(waitFor([&] { return rawValue(QStringLiteral("SELECT COUNT(*) FROM \"control\" WHERE \"dazazuzaz_state\" = FALSE")) == "1"; },
                        30000))
        << log().toStdString();
    took.restart();
    proc.terminate();
    ASSERT_TRUE(proc.waitForFinished(15000));
    EXPECT_LT(took.elapsed(), 10000);
    EXPECT_EQ(log().count(QStringLiteral("Module Stopped")), 2) << log().toStdString();
    EXPECT_FALSE(log().contains(QStringLiteral("Module resumed")));
    rawExec(QStringLiteral("UPDATE \"control\" SET \"dazazuzaz_pause\" = FALSE"));
    // And at once after the start.
    startProgram();
    proc.terminate();
    ASSERT_TRUE(proc.waitForFinished(15000));

    // A record cut short by the stop is kept in the log, not queued.
    rawExec(QStringLiteral("UPDATE \"settings\" SET \"log_level\" = 3"));
    ASSERT_NO_FATAL_FAILURE(startOnTheLine());
    ASSERT_TRUE(line.send("\x02rec-9"));
    ASSERT_TRUE(waitFor([&] { return log().contains(QStringLiteral("Received:<STX>rec-9")); }, 30000)) << log().toStdString();
    proc.terminate();
    ASSERT_TRUE(proc.waitForFinished(15000));
    EXPECT_TRUE(log().contains(QStringLiteral("Incomplete record not queued at stop: <STX>rec-9"))) << log().toStdString();
    EXPECT_EQ(rowCount(), 0);
}

ZL_DB_ENGINES(ZlgSerialProcess);
ZL_DB_ENGINES(ZlgSerialStops);

}  // namespace
