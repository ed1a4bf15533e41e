// The shipped connector program delivering TAP over TCP to the paging
// terminal simulator, on both engines: two pages accepted with the exact
// login and blocks on the wire; a terminal that NAKs every block until the
// message fails with its bad-message file, notice and datagram; a terminal
// that refuses every login until the carrier's retry limit redirects or
// fails the pending rows, leaving a row another connector holds alone.
#include "connector/ConnectorProgram.h"
#include "support/PtyPair.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QTimeZone>

namespace {

// Matches the date and time field of a datagram, whose value changes from run to run; the fields
// around it are compared literally.
const QString kDt = QStringLiteral(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)");
// This and the block constants are lines as the simulator records them: a word, then the bytes in
// hex. Being compared as whole strings, they fail on a single changed byte. The block constants
// leave out the terminal's verdict, which the tests append as " ok".
const char* kLogin = "login 1b 50 47 31 73 65 63 72 65 74 0d";
const char* kServerDown =
    "block 02 31 32 33 34 35 36 37 0d 53 65 72 76 65 72 20 64 6f 77 6e 0d 03 35 3d 3a 0d";
const char* kDiskFull = "block 02 31 32 33 34 35 36 37 0d 44 69 73 6b 20 66 75 6c 6c 0d 03 34 3e 39 0d";

class TapProgram : public ConnectorProgram {
protected:
    void SetUp() override
    {
        ConnectorProgram::SetUp();
        // A fatal assertion in the base class only returns from the base SetUp, so without this
        // check the lines below would go on to use a database that may not be there.
        if (HasFatalFailure())
            return;
        db->Execute(QStringLiteral("UPDATE \"settings\" SET \"log_level\" = 2, \"retry_interval\" = 0"));
        // The test messages are stored with an empty pin, so the id in this row is the one pager
        // number that the tests supply for the user "ops".
        db->Execute(QStringLiteral("INSERT INTO \"users\" (\"user\", \"full_name\", \"id\", \"maxchars\") VALUES "
                                   "('ops', 'Operations', '1234567', 160)"));
    }
    void TearDown() override
    {
        // The base class is torn down while the terminal is still up. The simulator follows,
        // because a QProcess must not be destroyed while its program runs, and the pty goes last
        // since the simulator may have one end open.
        ConnectorProgram::TearDown();
        if (sim.state() != QProcess::NotRunning) {
            sim.kill();
            sim.waitForFinished(3000);
        }
        pty.stop();
    }
    // The simulator over loopback TCP; its port.
    QString startSim(const QStringList& args) { return QString::fromLatin1(runSim(QStringList{"--tcp", "0"} + args)); }
    // Starts the simulator and returns the answer it gives once ready, which over TCP is the port
    // it listens on. An empty result means that it didn't start, and the tests assert on that
    // before adding a carrier.
    QByteArray runSim(const QStringList& args)
    {
        sim.setProcessEnvironment(environment());
        // The record file is given on every start because dialogue() reads the conversation back
        // from it.
        sim.start(binDir() + QStringLiteral("/../peers-bin/tapsim"), QStringList{"--record", path("record.txt")} + args);
        if (!sim.waitForStarted())
            return QByteArray();
        return readyAnswer(sim);
    }
    void addTapCarrier(const QString& key, const QString& port, const QString& failover = QString(), int limit = 0)
    {
        db->Execute(QStringLiteral("INSERT INTO \"carriers\" (\"carrier\", \"dial_type\", \"modem_settings\", "
                                   "\"phone_number\", \"password\", \"failover\", \"retries\", \"message_limit\", "
                                   "\"max_pin_length\", \"maxchars\") VALUES (?, 'tip', ?, '127.0.0.1', ' secret ', ?, 0, "
                                   "?, 0, 240)"),
                    -1, {key, port, failover, limit});
    }
    // Adds a page that is due at once, since its last try lies far in the past. With heldBy5 the
    // row is locked and assigned to dialer 5, and the connector under test must leave it alone.
    // Station 9 comes back as "Stn:9" in the log lines.
    int addMessage(const QString& text, const QString& asciiFile = QString(), bool heldBy5 = false,
                   const QString& carrier = QStringLiteral("PGTCP"))
    {
        db->Execute(QStringLiteral("INSERT INTO \"messages\" (\"user\", \"frm\", \"pin\", \"message\", \"carrier\", "
                                   "\"scheduled\", \"sent\", \"lock\", \"dialer\", \"last_try\", \"station\", "
                                   "\"ascii_file\") VALUES ('ops', 'desk', '', ?, ?, TRUE, FALSE, ?, ?, "
                                   "'2000-01-01 00:00:00', 9, ?)"),
                    -1, {text, carrier, heldBy5, heldBy5 ? 5 : 0, asciiFile});
        // The highest id is the new row only as long as nobody else inserts, so the tests add
        // their messages before they start the connector.
        return value(QStringLiteral("SELECT MAX(\"message_id\") FROM \"messages\"")).toInt();
    }
    QString carrierRetries() { return value("SELECT \"retries\" FROM \"carriers\" WHERE \"carrier\" = 'PGTCP'"); }
    // The shipped program, under the link that gives it its number.
    QProcess* startConnector(int n) { return startShipped(n); }
    // The record lines of the terminal's dialogue (login, blocks, end).
    QStringList dialogue() const
    {
        // The file is read afresh on each call, which lets waitFor poll this while the simulator
        // is still writing. Record lines of other kinds are dropped, so the tests can compare the
        // whole list.
        QStringList out;
        for (const QString& l : QString::fromLatin1(readFile(path("record.txt"))).split('\n', Qt::SkipEmptyParts))
            if (l.startsWith("login") || l.startsWith("block") || l == "eot" || l.startsWith("connect") ||
                l.startsWith("telnet") || l.startsWith("hayes"))
                out << l;
        return out;
    }
    // Sets up the address list and the mail template for failure notices; the tests call it before
    // the connector starts. %ErrorMessage% in the template is what lets them find the reason for
    // the failure in the mail text.
    void failureNotices()
    {
        writeFile(path("prog/failurenotifylist.txt"), "ops@example.test\r\n");
        writeFile(path("prog/failure.mtp"), "Subject: Failed %Recipient%\r\n\r\n%Message% [%ErrorMessage%]\r\n");
    }
    // Returns the full text of each mail waiting in MailOut, so a test can count the mails as well
    // as search them.
    QStringList notices()
    {
        QStringList out;
        const QString dir = dbDir() + "MailOut/";
        for (const QString& n : QDir(dir).entryList(QDir::Files, QDir::Name))
            out << QString::fromUtf8(readFile(dir + n));
        return out;
    }
    // Lists the bad-message files by name. A failed page that came with an ASCII file leaves none
    // here, because its own file is moved to ascii/bad instead.
    QStringList engFiles() { return QDir(path("Logs/badmsg")).entryList({"*.eng"}, QDir::Files, QDir::Name); }

    QProcess sim;
    PtyPair pty;
};
ZL_DB_ENGINES(TapProgram);

TEST_P(TapProgram, TwoPagesOverTcp)
{
    const QString port = startSim({});
    ASSERT_FALSE(port.isEmpty());
    addTapCarrier("PGTCP", port);
    const int a = addMessage("Server down");
    const int b = addMessage("Disk full");
    setDialer(2, true, true, "PGTCP");
    startConnector(2);
    // The log goes into the failure message, since a timeout here says nothing about where the
    // connector stopped.
    ASSERT_TRUE(waitFor([&] { return flag(a, "sent") && flag(b, "sent"); }, 30000)) << log("ZLConnector2.log").toStdString();
    for (int id : {a, b}) {
        EXPECT_FALSE(flag(id, "error"));
        // A delivered row is unlocked but keeps the number of the connector that sent it.
        EXPECT_FALSE(flag(id, "lock"));
        EXPECT_EQ(msg(id, "dialer"), "2");
    }
    EXPECT_EQ(carrierRetries(), "0");
    // The rows are flagged before the session is closed, so the complete dialogue can be compared
    // only once the closing eot has been recorded.
    ASSERT_TRUE(waitFor([&] { return dialogue().contains("eot"); }, 10000));
    // One connect, one login and one eot around both blocks: the two pages share a connection and
    // go out in the order they were added.
    EXPECT_EQ(dialogue(), QStringList({"connect 1", kLogin, QString(kServerDown) + " ok", QString(kDiskFull) + " ok",
                                       "eot"}));
    // The log is copied only after the line for the disconnect, or the negative checks below could
    // pass merely because the log was still short.
    ASSERT_TRUE(waitFor([&] { return log("ZLConnector2.log").contains("Disconnected from server"); }, 10000));
    const QString l = log("ZLConnector2.log");
    EXPECT_TRUE(l.contains("Connect using TAP-IP protocol"));
    EXPECT_TRUE(l.contains("Host 127.0.0.1:" + port));
    EXPECT_TRUE(l.contains("Automatic TAP mode accepted"));
    EXPECT_TRUE(l.contains("SUCCESSFUL Stn:9 To:ops Frm:desk DB Msg:Server down Sent Msg:Server down")) << l.toStdString();
    EXPECT_TRUE(l.contains("SUCCESSFUL Stn:9 To:ops Frm:desk DB Msg:Disk full Sent Msg:Disk full"));
    EXPECT_FALSE(l.contains("No more pending messages"));
    EXPECT_FALSE(l.contains("Failed Attempt"));
    // One "good" datagram is expected for each delivered page.
    EXPECT_EQ(countMatching(datagrams(2, 5000), "^ZLConnector2\\|" + kDt + "\\|good\\|"), 2);
}

// A terminal on a 7-bit line sums 7-bit values: a page with letters of the
// upper half goes in their look-alikes, and its checksum holds at once.
TEST_P(TapProgram, APageOutsideAsciiGoesInSevenBits)
{
    const QString port = startSim({});
    ASSERT_FALSE(port.isEmpty());
    addTapCarrier("PGTCP", port);
    // Three characters lie outside ASCII: the degree sign, the dash and the accented e. Each must
    // go out as a single 7-bit character, so the block is no longer than the text.
    const int a = addMessage(QStringLiteral("Temp 5 \u00b0C \u2013 Caf\u00e9"));
    setDialer(2, true, true, "PGTCP");
    startConnector(2);
    ASSERT_TRUE(waitFor([&] { return flag(a, "sent"); }, 30000)) << log("ZLConnector2.log").toStdString();
    EXPECT_FALSE(flag(a, "error"));
    ASSERT_TRUE(waitFor([&] { return dialogue().contains("eot"); }, 10000));
    // Exactly one block line, ending in " ok", shows that the terminal took the page on the first
    // try. A refused checksum would add another block line.
    EXPECT_EQ(dialogue(), QStringList({"connect 1", kLogin,
                                       "block 02 31 32 33 34 35 36 37 0d 54 65 6d 70 20 35 20 6f 43 20 2d 20 43 61 66 "
                                       "65 0d 03 36 32 34 0d ok",
                                       "eot"}));
}

TEST_P(TapProgram, EveryBlockRefusedUntilTheMessageFails)
{
    const QString port = startSim({"--blocks", "nak"});
    ASSERT_FALSE(port.isEmpty());
    // With a limit of 1 the first failed attempt already ends the message, so the test needs no
    // second run.
    db->Execute(QStringLiteral("UPDATE \"settings\" SET \"retries\" = 1"));
    failureNotices();
    addTapCarrier("PGTCP", port);
    const int a = addMessage("Server down");
    setDialer(2, true, true, "PGTCP");
    startConnector(2);
    // The sent flag doesn't mean delivery: a message given up on is closed with both sent and
    // error set, so the error flag has to be checked as well.
    ASSERT_TRUE(waitFor([&] { return flag(a, "sent"); }, 30000)) << log("ZLConnector2.log").toStdString();
    EXPECT_TRUE(flag(a, "error"));
    EXPECT_EQ(msg(a, "retries"), "1");
    // The log line can follow the update of the row, so it is waited for separately before the log
    // is copied.
    ASSERT_TRUE(waitFor([&] { return log("ZLConnector2.log").contains("FAILED Stn:"); }, 10000));
    const QString l = log("ZLConnector2.log");
    // These are resends of the same block within one attempt; the row's own retries count still
    // rises only to 1.
    EXPECT_EQ(l.count("Checksum error. Retrying block"), 2) << l.toStdString();
    EXPECT_TRUE(l.contains("Message retry limit reached"));
    EXPECT_TRUE(l.contains("FAILED Stn:9 To:ops Frm:desk DB Msg:Server down Sent Msg:Server down"));
    EXPECT_FALSE(l.contains("Failed Attempt"));
    EXPECT_FALSE(l.contains("Message not accepted"));
    // The bad-message file follows the row's flag.
    EXPECT_TRUE(waitFor([&] { return !engFiles().isEmpty(); }, 20000));
    const QStringList eng = engFiles();
    ASSERT_EQ(eng.size(), 1);
    // The file holds the user, the sender and the text of the page, one per line.
    EXPECT_EQ(readFile(path("Logs/badmsg/") + eng.first()), QByteArray("ops\r\ndesk\r\nServer down\r\n"));
    ASSERT_TRUE(waitFor([&] { return !notices().isEmpty(); }, 5000));
    EXPECT_TRUE(notices().join('\n').contains("Message retry limit reached"));
    EXPECT_EQ(countMatching(datagrams(1, 5000), "^ZLConnector2\\|" + kDt + "\\|bad\\|"), 1);
    // The failed message also counts against the carrier, whose count started at 0. It is polled
    // because this update may come after the row's flag.
    EXPECT_TRUE(waitFor([&] { return carrierRetries() == "1"; }, 5000)) << carrierRetries().toStdString();
}

// The terminal refuses every login: the first run counts a failed
// connection, the second finds the limit.
TEST_P(TapProgram, CarrierRetryLimitWithFailover)
{
    const QString port = startSim({"--login", "nak"});
    ASSERT_FALSE(port.isEmpty());
    db->Execute(QStringLiteral("UPDATE \"settings\" SET \"retries\" = 1"));
    // The test adds no carrier row named PGTCP2 and gives connector 2 only PGTCP, so the
    // redirected messages stay where they are and can be examined.
    addTapCarrier("PGTCP", port, "PGTCP2");
    const int a = addMessage("Server down");
    const int b = addMessage("Disk full");
    const int held = addMessage("Held elsewhere", QString(), true);
    setDialer(2, true, true, "PGTCP");
    // Taken before the start, this gives the lower end of the range in which the new last_try must
    // fall.
    const QDateTime before = QDateTime::currentDateTimeUtc();
    startConnector(2);
    // Two runs have to pass before the redirect, hence the longer wait.
    ASSERT_TRUE(waitFor([&] { return msg(a, "carrier") == "PGTCP2" && msg(b, "carrier") == "PGTCP2"; }, 60000))
        << log("ZLConnector2.log").toStdString();
    for (int id : {a, b}) {
        EXPECT_FALSE(flag(id, "lock"));
        EXPECT_EQ(msg(id, "dialer"), "0");
        // The failed logins leave no mark on the messages: each starts with the failover carrier
        // at zero retries, unlocked and without a dialer.
        EXPECT_EQ(msg(id, "retries"), "0");
        EXPECT_FALSE(flag(id, "sent"));
        // Due at once for the failover carrier: a second before the run's now.
        QDateTime t = QDateTime::fromString(msg(id, "last_try").left(19).replace('T', ' '), "yyyy-MM-dd HH:mm:ss");
        // The text was cut to 19 characters and its 'T' replaced by a blank, so that a timestamp
        // with a fraction, a zone or a 'T' separator still parses. An unrecognised form fails here
        // rather than in the comparisons.
        ASSERT_TRUE(t.isValid()) << msg(id, "last_try").toStdString();
        // The parsed time counts as local at first; this relabels it as UTC without moving the
        // clock reading.
        t.setTimeZone(QTimeZone::utc());  // the connector runs on UTC
        EXPECT_LT(t, QDateTime::currentDateTimeUtc());
        // Two seconds are allowed because the fraction is cut off: with a start at 12:00:00.5 and
        // a run at 12:00:00.6, a second earlier is 11:59:59.6, read as 11:59:59, which is 1.5 s
        // before the start.
        EXPECT_GE(t, before.addSecs(-2));
    }
    // The row locked by dialer 5 keeps its carrier, lock and dialer although it belongs to the
    // same carrier.
    EXPECT_EQ(msg(held, "carrier"), "PGTCP");
    EXPECT_TRUE(flag(held, "lock"));
    EXPECT_EQ(msg(held, "dialer"), "5");
    ASSERT_TRUE(waitFor([&] { return log("ZLConnector2.log").contains("Carrier failover"); }, 10000));
    EXPECT_TRUE(log("ZLConnector2.log").contains("Carrier failover - message redirected from: PGTCP to: PGTCP2"));
    // The redirect sets the carrier's own count back to 0.
    EXPECT_EQ(carrierRetries(), "0");
}

TEST_P(TapProgram, CarrierRetryLimitMarksThePendingRowsBad)
{
    const QString port = startSim({"--login", "nak"});
    ASSERT_FALSE(port.isEmpty());
    db->Execute(QStringLiteral("UPDATE \"settings\" SET \"retries\" = 1"));
    failureNotices();
    addTapCarrier("PGTCP", port);
    // The file has to be in ascii/process before the connector starts, since failing the message
    // moves it to ascii/bad.
    writeFile(path("ascii/process/x.asc"), "drop\r\n");
    const int a = addMessage("Server down", "x.asc");
    const int b = addMessage("Disk full");
    const int held = addMessage("Held elsewhere", QString(), true);
    setDialer(2, true, true, "PGTCP");
    startConnector(2);
    // No failover is set for this carrier, so reaching the limit closes the pending rows as failed
    // instead of redirecting them.
    ASSERT_TRUE(waitFor([&] { return flag(a, "sent") && flag(b, "sent"); }, 60000)) << log("ZLConnector2.log").toStdString();
    EXPECT_TRUE(flag(a, "error"));
    EXPECT_TRUE(flag(b, "error"));
    EXPECT_FALSE(flag(held, "sent"));
    EXPECT_EQ(msg(held, "dialer"), "5");
    ASSERT_TRUE(waitFor([&] { return QFile::exists(path("ascii/bad/x.asc")); }, 5000));
    EXPECT_FALSE(QFile::exists(path("ascii/process/x.asc")));
    // Two messages fail but only one file is written: "Server down" has x.asc moved to ascii/bad,
    // while "Disk full" has no ASCII file and gets the .eng.
    ASSERT_TRUE(waitFor([&] { return engFiles().size() == 1; }, 5000));
    EXPECT_EQ(readFile(path("Logs/badmsg/") + engFiles().first()), QByteArray("ops\r\ndesk\r\nDisk full\r\n"));
    ASSERT_TRUE(waitFor([&] { return notices().size() >= 2; }, 5000));
    // Both failed messages cause a notice, with or without an ASCII file; the held row must not
    // add a third.
    EXPECT_EQ(notices().join('\n').count("Carrier retry limit reached"), 2);
    ASSERT_TRUE(waitFor([&] { return log("ZLConnector2.log").contains("Marking pending messages as bad"); }, 10000));
    EXPECT_TRUE(log("ZLConnector2.log").contains("Carrier retry limit reached. Marking pending messages as bad"));
}

// message_limit 2 counts blocks: the third page goes out over a second
// connection, each negotiated as telnet.
TEST_P(TapProgram, TelnetAndTheMessageLimit)
{
    const QString port = startSim({"--telnet"});
    ASSERT_FALSE(port.isEmpty());
    addTapCarrier("PGTCP", port, QString(), 2);
    // The template is tied to the carrier by its name and switches telnet on; without it the
    // connector would log in with no negotiation.
    db->Execute(QStringLiteral("INSERT INTO \"templates\" (\"type\", \"name\", \"settings\") VALUES (30, 'PGTCP', ?)"),
                -1, {QStringLiteral("UseTelnet=True\r\n")});
    const int a = addMessage("Server down");
    const int b = addMessage("Disk full");
    const int c = addMessage("Fan noisy");
    setDialer(2, true, true, "PGTCP");
    startConnector(2);
    ASSERT_TRUE(waitFor([&] { return flag(a, "sent") && flag(b, "sent") && flag(c, "sent"); }, 40000))
        << log("ZLConnector2.log").toStdString();
    for (int id : {a, b, c})
        EXPECT_FALSE(flag(id, "error"));
    // Two connections mean two eot lines, and the second can arrive after the last row is flagged.
    ASSERT_TRUE(waitFor([&] { return dialogue().count("eot") == 2; }, 10000)) << dialogue().join('\n').toStdString();
    // The connector's telnet replies come as two groups, in this order, and both must be recorded
    // before the login. The second connection has to repeat them in full.
    const QString first = "telnet ff fc 18 ff fc 20 ff fc 23 ff fc 27 ff fb 01";
    const QString second = "telnet ff fd 03 ff fc 1f ff fe 05 ff fc 21";
    QStringList d = dialogue();
    // Seven lines for the first connection (connect, two telnet, login, two blocks, eot) and six
    // for the second, which has one block, make 13. The assertion also protects the indexing
    // below.
    ASSERT_EQ(d.size(), 13) << d.join('\n').toStdString();
    EXPECT_EQ(d.mid(0, 4), QStringList({"connect 1", first, second, kLogin}));
    EXPECT_EQ(d[4], QString(kServerDown) + " ok");
    EXPECT_EQ(d[5], QString(kDiskFull) + " ok");
    EXPECT_EQ(d[6], "eot");
    EXPECT_EQ(d.mid(7, 4), QStringList({"connect 2", first, second, kLogin}));
    EXPECT_TRUE(d[11].startsWith("block ") && d[11].endsWith(" ok"));
    EXPECT_EQ(d[12], "eot");
    ASSERT_TRUE(waitFor([&] { return log("ZLConnector2.log").count("Disconnected from server") == 2; }, 10000));
    const QString l = log("ZLConnector2.log");
    // The host is logged for the first connection only, whereas the telnet negotiation is logged
    // for both.
    EXPECT_EQ(l.count("Host 127.0.0.1:"), 1);
    EXPECT_EQ(l.count("Negotiating telnet options"), 2);
    // The limit is reported once, after the second block; the third page is alone on its
    // connection and stays under it.
    EXPECT_EQ(l.count("Carrier message limit reached, Reconnecting..."), 1);
}

// A Hayes modem on a pty as COM7 that accepts one init string: detected and
// stored for the connector and the carrier, dialled with the prefix, hung
// up; connector 1 holds the line flag for the length of the call.
TEST_P(TapProgram, ModemOnAPty)
{
    // The pty pair depends on socat, so the test is skipped, not failed, on a machine without it.
    if (!PtyPair::available())
        GTEST_SKIP() << "socat missing";
    // The connector opens the "com7" end as its serial port, and the simulator plays the modem on
    // the other end.
    ASSERT_TRUE(pty.start(path("com7"), path("modem")));
    const QString accepted = "AT&F0Q0V1X4&D2&B1&K0&M0&N2";
    ASSERT_FALSE(runSim({"--device", path("modem"), "--hayes", "--accept", accepted}).isEmpty());
    // The key is created before the value that maps COM7 to the pty path is written under it.
    mdlZLRegistry::CreateKey(mdlZLRegistry::PortsKey, HKEY_LOCAL_MACHINE);
    reg(mdlZLRegistry::PortsKey, "COM7", path("com7"));
    db->Execute(QStringLiteral("UPDATE \"settings\" SET \"use_dun\" = TRUE, \"coordinate_dun\" = FALSE"));
    // Here phone_number really is a number and modem_settings are line parameters, unlike in
    // addTapCarrier. Both init strings start as '(auto)', this one and the dialer's below, so each
    // is detected separately.
    db->Execute(QStringLiteral("INSERT INTO \"carriers\" (\"carrier\", \"dial_type\", \"modem_settings\", "
                               "\"phone_number\", \"password\", \"init_string\", \"retries\", \"message_limit\", "
                               "\"max_pin_length\", \"maxchars\") VALUES ('PGMOD', 'tap', '1200,e,7,1', '5551234', "
                               "' secret ', '(auto)', 0, 0, 0, 240)"));
    db->Execute(QStringLiteral("UPDATE \"dialers\" SET \"port\" = 7, \"direct\" = FALSE, \"init_string\" = '(auto)', "
                               "\"dial_prefix\" = ' 9, ' WHERE \"num\" = 1"));
    const int a = addMessage("Server down", QString(), false, "PGMOD");
    setDialer(1, true, true, "PGMOD");
    startConnector(1);
    // The engines return a boolean as 1 and 0 or as true and false, so the value is put in lower
    // case and both forms are accepted.
    const auto lineFlag = [&] { return value("SELECT \"dialer1_in_use\" FROM \"control\"").toLower(); };
    EXPECT_TRUE(waitFor([&] { return dialogue().contains("connect 1"); }, 40000));
    // Read directly after the connect is recorded, while the call is still up; after the hang-up
    // the flag is cleared again.
    const QString during = lineFlag();
    EXPECT_TRUE(during == "1" || during == "true") << during.toStdString();
    ASSERT_TRUE(waitFor([&] { return flag(a, "sent"); }, 60000)) << log("ZLConnector1.log").toStdString();
    EXPECT_FALSE(flag(a, "error"));
    ASSERT_TRUE(waitFor([&] { return log("ZLConnector1.log").contains("Modem hung up"); }, 30000));
    EXPECT_TRUE(waitFor([&] { return lineFlag() == "0" || lineFlag() == "false"; }, 10000));
    // The hang-up command ends in two carriage returns, and the second one reaches the modem as an
    // empty command, hence the last line with nothing after "hayes ". The accepted string appears
    // twice, for the connector and for the carrier.
    EXPECT_EQ(dialogue(), QStringList({"hayes AT", "hayes " + accepted, "hayes " + accepted, "hayes ATDT9,5551234",
                                       "connect 1", kLogin, QString(kServerDown) + " ok", "eot", "hayes ATH0",
                                       "hayes "}));
    // The detected string has replaced '(auto)' in both tables, so a later call can send it
    // without detecting again.
    EXPECT_EQ(value("SELECT \"init_string\" FROM \"dialers\" WHERE \"num\" = 1"), accepted);
    EXPECT_EQ(value("SELECT \"init_string\" FROM \"carriers\" WHERE \"carrier\" = 'PGMOD'"), accepted);
    const QString l = log("ZLConnector1.log");
    for (const char* line : {"Connect using TAP protocol", "Setting communication parameters (1200,e,7,1)", "Modem reset",
                             "Not Ignoring CD", "Modem hung up"})
        EXPECT_TRUE(l.contains(QLatin1String(line))) << line;
}

}  // namespace
