// The real zlgtap receiving from the real zlconnector over a socat pty pair
// on both engines: connector 2 on COM9 delivers by TAP on a direct line to
// zlgtap on COM8 ("direct"), a short page and a 298-character one in two
// blocks holding a tab; both become station-5 rows carrying exactly their
// texts, the connector's rows are sent, and the receiver's log tells the
// call. Then a cleared vedezo_run ends the receiver. A page with letters of
// the upper half, on the direct line and from the network sender through a
// TCP-to-pty bridge, is taken at its first block in 7-bit look-alikes.
#include "connector/ConnectorProgram.h"
#include "support/PtyPair.h"

#include <QDateTime>
#include <QDir>

namespace {

// Runs two real programs against one database and reads the outcome from their tables and logs.
// SetUp maps the port names to the pty ends and fills in settings, users, carrier and dialer.
// Outgoing pages are queued at station 9 and received ones appear at station 5, so a single
// messages table serves both ends without mixing them. The receiver has to report that it is
// waiting before the connector is started.
class ZlgTapRoad : public ConnectorProgram {
protected:
    void SetUp() override
    {
        ConnectorProgram::SetUp();
        // A fatal failure in the base SetUp only returns from that function, so it has to be
        // checked here before the database is used.
        if (HasFatalFailure())
            return;
        if (!PtyPair::available())
            GTEST_SKIP() << "socat missing";
        ASSERT_TRUE(pty.start(path("com8"), path("com9")));
        mdlZLRegistry::CreateKey(mdlZLRegistry::PortsKey, HKEY_LOCAL_MACHINE);
        // The database holds bare port numbers, 8 for the receiver and 9 for dialer 2; these
        // entries lead from COM8 and COM9 to the pty ends.
        reg(mdlZLRegistry::PortsKey, "COM8", path("com8"));
        reg(mdlZLRegistry::PortsKey, "COM9", path("com9"));
        db->Execute(QStringLiteral("UPDATE \"settings\" SET \"log_level\" = 3, \"retry_interval\" = 60, "
                                   "\"vedezo_init_string\" = 'direct', \"vedezo_modem_settings\" = '9600,n,8,1', "
                                   "\"vedezo_port\" = 8, \"vedezo_sender\" = 'tapin'"));
        db->Execute(QStringLiteral("UPDATE \"control\" SET \"vedezo_run\" = TRUE, \"vedezo_pause\" = FALSE, "
                                   "\"sched_state\" = FALSE"));
        // Two users are needed: 'ops' owns the outgoing pages and carries the id 1234567, while
        // the user named 1234567 is the one the received page is queued under. The maxchars of 400
        // leaves room for the 298-character page.
        db->Execute(QStringLiteral("INSERT INTO \"users\" (\"user\", \"full_name\", \"id\", \"maxchars\") VALUES "
                                   "('ops', 'Operations', '1234567', 400)"));
        db->Execute(QStringLiteral("INSERT INTO \"users\" (\"user\", \"tap_service\") VALUES ('1234567', TRUE)"));
        db->Execute(QStringLiteral("INSERT INTO \"carriers\" (\"carrier\", \"dial_type\", \"modem_settings\", "
                                   "\"phone_number\", \"password\", \"retries\", \"message_limit\", \"max_pin_length\", "
                                   "\"maxchars\") VALUES ('tap', 'tap', '9600,n,8,1', '', '', 0, 0, 0, 0)"));
        db->Execute(QStringLiteral("UPDATE \"dialers\" SET \"port\" = 9, \"direct\" = TRUE WHERE \"num\" = 2"));
    }
    void TearDown() override
    {
        // The receiver runs until vedezo_run is cleared, so a test that failed earlier leaves it
        // running; it is ended here before its line is taken away.
        if (receiver.state() != QProcess::NotRunning) {
            receiver.kill();
            receiver.waitForFinished(5000);
        }
        ConnectorProgram::TearDown();
        pty.stop();
    }
    // Queues an outgoing page and returns its id. The id is read back as the highest message_id,
    // so pages must be added before the receiver can insert rows of its own. Text and carrier are
    // bound as parameters, so tabs and non-ASCII letters need no quoting.
    int addMessage(const QString& text, const QString& carrier = QStringLiteral("tap"))
    {
        db->Execute(QStringLiteral("INSERT INTO \"messages\" (\"user\", \"frm\", \"pin\", \"message\", \"carrier\", "
                                   "\"scheduled\", \"sent\", \"lock\", \"dialer\", \"last_try\", \"station\") "
                                   "VALUES ('ops', 'desk', '', ?, ?, TRUE, FALSE, FALSE, 0, "
                                   "'2000-01-01 00:00:00', 9)"),
                    -1, {text, carrier});
        return value(QStringLiteral("SELECT MAX(\"message_id\") FROM \"messages\"")).toInt();
    }
    // Returns the column as text. A boolean may read as 0/1 or as false/true, which is why callers
    // compare against both forms. The column name goes straight into the SQL, so pass only fixed
    // names.
    QString col(int id, const char* column)
    {
        return value(QStringLiteral("SELECT \"%1\" FROM \"messages\" WHERE \"message_id\" = %2").arg(QLatin1String(column)).arg(id));
    }
    void startReceiver()
    {
        receiver.setProcessEnvironment(environment());
        receiver.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        receiver.start(binDir() + QStringLiteral("/zlgtap"), {});
        // This proves only that the process exists; callers still wait for its log line before
        // sending.
        ASSERT_TRUE(receiver.waitForStarted(10000));
    }
    // A page with letters of the upper half, sent by the connector serving
    // carrier: the receiver takes its first block and queues its folded text.
    void expectFoldedPageAtOnce(const QString& carrier)
    {
        // Folding is one character for one: the degree sign becomes o, the en dash a hyphen and
        // the accented e a plain e, so the 16 characters stay 16.
        const int a = addMessage(QStringLiteral("Temp 5 \u00b0C \u2013 Caf\u00e9"), carrier);
        startReceiver();
        ASSERT_TRUE(waitFor([&] { return log("ZLGTap.log").contains("Waiting for a new connection"); }, 30000))
            << log("ZLGTap.log").toStdString();
        setDialer(2, true, true, carrier);
        start(2);
        ASSERT_TRUE(waitFor([&] { return stationRows() == 1; }, 60000))
            << log("ZLGTap.log").toStdString() << log("ZLConnector2.log").toStdString();
        EXPECT_EQ(value(QStringLiteral("SELECT \"message\" FROM \"messages\" WHERE \"station\" = 5")),
                  QStringLiteral("Temp 5 oC - Cafe"));
        // The row at the receiver can exist before the connector has recorded the result, so the
        // sent flag needs its own wait.
        ASSERT_TRUE(waitFor([&] { return col(a, "sent") == "1" || col(a, "sent").toLower() == "true"; }, 30000))
            << log("ZLConnector2.log").toStdString();
        const QString e = col(a, "error").toLower();
        EXPECT_TRUE(e == "0" || e == "false") << e.toStdString();
        // A page refused once and then resent would still give the right row; only the absence of
        // checksum complaints in both logs shows that the first block was taken.
        EXPECT_FALSE(log("ZLConnector2.log").contains("Checksum error")) << log("ZLConnector2.log").toStdString();
        EXPECT_FALSE(log("ZLGTap.log").contains("bad checksum")) << log("ZLGTap.log").toStdString();
    }
    int stationRows() { return value(QStringLiteral("SELECT COUNT(*) FROM \"messages\" WHERE \"station\" = 5")).toInt(); }

    PtyPair pty;
    QProcess receiver;
};

TEST_P(ZlgTapRoad, ConnectorPagesReachTheQueue)
{
    QString longText;
    // Passes 0 to 9 add 11 characters each and later ones 12, so 26 passes give 302, cut to 298.
    // The cut leaves a trailing space, which must also survive the trip.
    for (int i = 0; longText.size() < 298; ++i)
        longText += QStringLiteral("Pump %1 ok. ").arg(i);
    longText = longText.left(298);
    // Index 100 is the u of the tenth "Pump", so the tab lies inside a word.
    longText[100] = QLatin1Char('\t');
    const int a = addMessage(QStringLiteral("Server down"));
    const int b = addMessage(longText);
    startReceiver();
    ASSERT_TRUE(waitFor([&] { return log("ZLGTap.log").contains("Waiting for a new connection"); }, 30000))
        << log("ZLGTap.log").toStdString();
    setDialer(2, true, true, "tap");
    start(2);
    ASSERT_TRUE(waitFor([&] { return stationRows() == 2; }, 90000))
        << log("ZLGTap.log").toStdString() << log("ZLConnector2.log").toStdString();
    ASSERT_TRUE(waitFor([&] { return col(a, "sent") != "0" && col(b, "sent") != "0" &&
                                     col(a, "sent").toLower() != "false" && col(b, "sent").toLower() != "false"; },
                        60000))
        << log("ZLConnector2.log").toStdString();
    for (int id : {a, b}) {
        const QString e = col(id, "error").toLower();
        EXPECT_TRUE(e == "0" || e == "false") << e.toStdString();
    }
    // Takes six columns of the oldest received row, which is the short page because it was queued
    // first; the sender 'tapin' comes from the settings row.
    const QStringList texts = [&] {
        QStringList out;
        for (const QString& t : {QStringLiteral("message"), QStringLiteral("user"), QStringLiteral("pin"),
                                 QStringLiteral("frm"), QStringLiteral("creator_name"), QStringLiteral("original_recipient")})
            out << value(QStringLiteral("SELECT \"%1\" FROM \"messages\" WHERE \"station\" = 5 ORDER BY \"message_id\" LIMIT 1").arg(t));
        return out;
    }();
    EXPECT_EQ(texts, (QStringList{QStringLiteral("Server down"), QStringLiteral("1234567"), QString(), QStringLiteral("tapin"),
                                  QStringLiteral("VedEzo"), QStringLiteral("1234567")}));
    EXPECT_EQ(value(QStringLiteral("SELECT \"message\" FROM \"messages\" WHERE \"station\" = 5 ORDER BY \"message_id\" DESC LIMIT 1")),
              longText);
    // The first 19 characters are exactly the date and time to the second, so any fraction is
    // dropped before parsing.
    const QDateTime req = QDateTime::fromString(
        value(QStringLiteral("SELECT \"date_time_requested\" FROM \"messages\" WHERE \"station\" = 5 LIMIT 1")).left(19),
        QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    const QDateTime last = QDateTime::fromString(
        value(QStringLiteral("SELECT \"last_try\" FROM \"messages\" WHERE \"station\" = 5 LIMIT 1")).left(19),
        QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    // One more than the retry_interval of 60 set in SetUp; changing that setting means revisiting
    // this number.
    EXPECT_EQ(last.secsTo(req), 61);
    // The rows appear before the call is over, so the log is copied only once its closing line is
    // there.
    ASSERT_TRUE(waitFor([&] { return log("ZLGTap.log").contains("Tap session finished"); }, 30000));
    const QString l = log("ZLGTap.log");
    for (const char* line : {"New connection accepted", "Data block received - continues to next block",
                             "Message accepted. Recipient: 1234567", "Disconnect requested", "Tap session finished"})
        EXPECT_TRUE(l.contains(QLatin1String(line))) << line << "\n" << l.toStdString();

    // The receiver is told to stop only through the database, and must then end by itself.
    db->Execute(QStringLiteral("UPDATE \"control\" SET \"vedezo_run\" = FALSE"));
    ASSERT_TRUE(receiver.waitForFinished(30000)) << log("ZLGTap.log").toStdString();
    EXPECT_TRUE(log("ZLGTap.log").contains("Module Stopped"));
}

TEST_P(ZlgTapRoad, APageOutsideAsciiIsTakenAtOnceOnTheDirectLine) { expectFoldedPageAtOnce(QStringLiteral("tap")); }

// The network sender to the same receiver: the connector's socket is the far
// end of the receiver's line.
TEST_P(ZlgTapRoad, APageOutsideAsciiIsTakenAtOnceOverTcp)
{
    // Swaps the pty pair for the TCP bridge and points COM8 at the new path; this has to happen
    // before the receiver starts.
    pty.stop();
    const quint16 port = ZlTestPorts::FreePort();
    ASSERT_NE(port, 0);
    ASSERT_TRUE(pty.startToTcp(path("com8tcp"), port));
    reg(mdlZLRegistry::PortsKey, "COM8", path("com8tcp"));
    // For this carrier the port number travels in modem_settings and the host in phone_number.
    db->Execute(QStringLiteral("INSERT INTO \"carriers\" (\"carrier\", \"dial_type\", \"modem_settings\", "
                               "\"phone_number\", \"password\", \"retries\", \"message_limit\", \"max_pin_length\", "
                               "\"maxchars\") VALUES ('tapip', 'tip', ?, '127.0.0.1', '', 0, 0, 0, 0)"),
                -1, {QString::number(port)});
    expectFoldedPageAtOnce(QStringLiteral("tapip"));
}

// Without an instantiation the TEST_P bodies above would not run.
ZL_DB_ENGINES(ZlgTapRoad);

}  // namespace
