// The shipped connector program on its COM port, on both engines: UCP pages
// to the centre double on a direct line (every frame on the wire, masked in
// the log, each frame and answer accepted by kannel's decoder when it is
// installed); raw serial records to the device double on a direct line with
// pause pieces, the response kit and an error text, and on a port that does
// not exist;
// and connector 1 on a raw serial carrier whose modem never connects: held
// back while dial-up networking has the line, then two failed runs that
// reach the carrier's limit and move its rows to the failover carrier,
// leaving a row connector 5 holds.
#include "connector/ConnectorProgram.h"
#include "support/FixtureModes.h"
#include "support/PtyPair.h"
#include "support/PythonPeer.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTimeZone>

namespace {

// Unanchored piece of a pattern for a date and time such as 2001-02-03 04:05:06. The datagram
// checks put it between "^ZLConnector2\\|" and the next bar, so a change of the time format breaks
// those counts.
const QString kDt = QStringLiteral(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)");

// Fixture for one connector process talking through a pty pair. A test calls line() first, because
// the doubles open the "far" end it creates, then adds its rows, points a dialer row at the same
// COM number with onPort(), and calls startShipped() last, so that the program finds everything in
// place.
class ModemProgram : public ConnectorProgram {
protected:
    void SetUp() override
    {
        ConnectorProgram::SetUp();
        // A fatal failure in the base SetUp returns from that function alone, so it has to be
        // checked here before db is used.
        if (HasFatalFailure())
            return;
        if (!PtyPair::available())
            GTEST_SKIP() << "socat missing";
        db->Execute(QStringLiteral("UPDATE \"settings\" SET \"retry_interval\" = 0"));
        // With an empty prefix the dial command is ATDT and the phone number alone, which is the
        // text "hayes ATDT5550100" the modem test looks for.
        db->Execute(QStringLiteral("UPDATE \"dialers\" SET \"init_string\" = '', \"dial_prefix\" = ''"));
        addUser("ops", "Operations", "0612345678");
        mdlZLRegistry::CreateKey(mdlZLRegistry::PortsKey, HKEY_LOCAL_MACHINE);
    }
    // Runs after a skipped SetUp too, when sim was never started, hence the state check. The pty
    // pair goes last because the modem double holds its far end open.
    void TearDown() override
    {
        ConnectorProgram::TearDown();
        if (sim.state() != QProcess::NotRunning) {
            sim.kill();
            sim.waitForFinished(3000);
        }
        pty.stop();
    }
    // The pty pair whose program end is COMn.
    void line(int n)
    {
        ASSERT_TRUE(pty.start(path("com"), path("far")));
        // The number must match the port given to onPort(): line(5) maps COM5 to the "com" end,
        // and onPort(2, 5, ...) sends connector 2 there.
        reg(mdlZLRegistry::PortsKey, qPrintable(QStringLiteral("COM%1").arg(n)), path("com"));
    }
    void onPort(int connector, int port, bool direct, const QString& carrier)
    {
        // An UPDATE adds no row, so the dialer with this number must already exist.
        db->Execute(QStringLiteral("UPDATE \"dialers\" SET \"port\" = ?, \"direct\" = ? WHERE \"num\" = ?"), -1,
                    {port, direct, connector});
        setDialer(connector, true, true, carrier);
    }
    // heldBy fills two columns: 0 gives an unlocked row with dialer 0, and 5 gives a locked row
    // that belongs to connector 5. The last_try of the year 2000 lets a test see that a run has
    // written a new one. Station 9 and "desk 42" come back in the log lines, and the 42 in the UCP
    // frames.
    int addMessage(const QString& carrier, const QString& text, int heldBy = 0)
    {
        db->Execute(QStringLiteral("INSERT INTO \"messages\" (\"user\", \"frm\", \"pin\", \"message\", \"carrier\", "
                                   "\"scheduled\", \"sent\", \"lock\", \"dialer\", \"last_try\", \"station\") VALUES "
                                   "('ops', 'desk 42', '', ?, ?, TRUE, FALSE, ?, ?, '2000-01-01 00:00:00', 9)"),
                    -1, {text, carrier, heldBy != 0, heldBy});
        // The highest id is the new row as long as nothing else inserts, so the tests add their
        // messages before they start the program.
        return value(QStringLiteral("SELECT MAX(\"message_id\") FROM \"messages\"")).toInt();
    }
    // The settings are one text of Name=value lines, each ended by CR LF, in a template row of
    // type 30 that bears the carrier's name.
    void carrierSettings(const QString& carrier, const QString& settings)
    {
        db->Execute(QStringLiteral("INSERT INTO \"templates\" (\"type\", \"name\", \"settings\", \"subject\", \"body\") "
                                   "VALUES (30, ?, ?, '', '')"),
                    -1, {carrier, settings});
    }
    bool controlFlag()
    {
        const QString v = value("SELECT \"dialer1_in_use\" FROM \"control\"").toLower();
        // A boolean column may read back as 1 or as true, depending on the engine.
        return v == "1" || v == "true";
    }
    // JSON lines of a double's journal: (kind, text) with text from "text" or
    // the bytes of "hex".
    QList<QPair<QString, QByteArray>> entries(const QString& file)
    {
        QList<QPair<QString, QByteArray>> out;
        for (const QByteArray& l : readFile(file).split('\n')) {
            const QJsonObject o = QJsonDocument::fromJson(l).object();
            // Skips the empty piece after the last line end, and also a line the double has not
            // finished writing: it does not parse yet and is picked up by a later call.
            if (o.isEmpty())
                continue;
            out << qMakePair(o["kind"].toString(), o.contains("hex") ? QByteArray::fromHex(o["hex"].toString().toLatin1())
                                                                     : o["text"].toString().toLatin1());
        }
        return out;
    }
    // Reads the file anew at each call, so it can be polled in waitFor, and keeps the journal's
    // order, so the result can be compared as a whole list.
    QList<QByteArray> ofKind(const QString& file, const char* kind)
    {
        QList<QByteArray> out;
        for (const auto& e : entries(file))
            if (e.first == QLatin1String(kind))
                out << e.second;
        return out;
    }
    // The paging terminal double's Hayes front alone (no far end is reached).
    bool startModem(const QStringList& args)
    {
        sim.setProcessEnvironment(environment());
        sim.start(binDir() + QStringLiteral("/../peers-bin/tapsim"),
                  QStringList{"--record", path("record.txt"), "--device", path("far"), "--hayes"} + args);
        // Waits for the double to report ready, so that the program does not dial before anything
        // listens on the far end.
        return sim.waitForStarted() && saysReady(sim);
    }
    QString own(int n) { return log(QStringLiteral("ZLConnector%1.log").arg(n)); }

    PtyPair pty;
    PythonPeer peer;
    QProcess sim;
};
ZL_DB_ENGINES(ModemProgram);

TEST_P(ModemProgram, UcpPagesOnADirectLine)
{
    line(5);
    ASSERT_TRUE(peer.start("ucpsim/ucpsim.py", {"--device", path("far"), "--journal", path("centre.jsonl"),
                                                "--answers", "ack"}))
        << peer.errors().toStdString();
    db->Execute(QStringLiteral("INSERT INTO \"carriers\" (\"carrier\", \"dial_type\", \"modem_settings\", "
                               "\"phone_number\", \"password\", \"failover\", \"retries\", \"message_limit\", "
                               "\"max_pin_length\", \"maxchars\") VALUES ('UCP1', 'ucp', '9600,n,8,1', '5550100', "
                               "'s3cret', '', 0, 0, 0, 20)"));
    // The text has 19 characters and fits the carrier's maxchars of 20, so it goes out as one
    // frame.
    const int a = addMessage("UCP1", "Pump 3 pressure low");
    // These 30 characters exceed 20 and go out as three numbered parts of 15: "1of3:The quick ",
    // "2of3:brown fox " and "3of3:jumps over".
    const int b = addMessage("UCP1", "The quick brown fox jumps over");
    onPort(2, 5, true, "UCP1");
    startShipped(2);
    ASSERT_TRUE(waitFor([&] { return flag(a, "sent") && flag(b, "sent"); }, 60000)) << own(2).toStdString();
    EXPECT_FALSE(flag(a, "error"));
    EXPECT_FALSE(flag(b, "error"));
    EXPECT_EQ(msg(b, "dialer"), "2");
    const QString journal = path("centre.jsonl");
    // The sent flags and the journal are written by different processes, so the journal is awaited
    // on its own: four answers for 1 + 3 frames.
    ASSERT_TRUE(waitFor([&] { return ofKind(journal, "answer").size() >= 4; }, 10000));
    const QList<QByteArray> frames = ofKind(journal, "op");
    // The second field is the frame's length with slashes and checksum. In the first frame the
    // fields before the text take 37 characters, the 19 letters take 38 as hex, and the slash and
    // checksum take 3: 78. The parts of 15 letters give 37 + 30 + 3 = 70.
    EXPECT_EQ(frames, (QList<QByteArray>{
                          "01/00078/O/01/0612345678/42/s3cret/3/50756D702033207072657373757265206C6F77/9E",
                          "02/00070/O/01/0612345678/42/s3cret/3/316F66333A54686520717569636B20/F7",
                          "03/00070/O/01/0612345678/42/s3cret/3/326F66333A62726F776E20666F7820/20",
                          "04/00070/O/01/0612345678/42/s3cret/3/336F66333A6A756D7073206F766572/1E"}));
    if (!QStandardPaths::findExecutable(QStringLiteral("decode_emimsg")).isEmpty()) {
        // kannel's decoder checks each frame's and answer's syntax and checksum.
        QList<QByteArray> blocks = frames;
        // Drops the first and last byte of the answer, which leaves the bare form the frames
        // already have.
        for (const QByteArray& a : ofKind(journal, "answer"))
            blocks << a.mid(1, a.size() - 2);
        for (const QByteArray& block : blocks) {
            QProcess decoder;
            // The complaint is found whether it goes to standard output or standard error. The
            // mode has to be set before the start.
            decoder.setProcessChannelMode(QProcess::MergedChannels);
            decoder.start(QStringLiteral("decode_emimsg"), {QString::fromLatin1(block)});
            ASSERT_TRUE(decoder.waitForFinished(60000));
            EXPECT_FALSE(decoder.readAll().contains("Invalid EMI packet")) << block.toStdString();
        }
    }
    ASSERT_TRUE(waitFor([&] { return own(2).count("SUCCESSFUL Stn:") == 2; }, 10000));
    const QString l = own(2);
    EXPECT_TRUE(l.contains("Connect using UCP protocol"));
    // Traffic is logged per frame, so there are four of these, while the SUCCESSFUL lines and the
    // good datagrams count messages and come to two.
    EXPECT_EQ(l.count("Sent: (CENSORED)"), 4);
    EXPECT_FALSE(l.contains("s3cret"));
    EXPECT_FALSE(l.contains("Attempting to reset"));
    EXPECT_EQ(countMatching(datagrams(2, 5000), "^ZLConnector2\\|" + kDt + "\\|good\\|"), 2);
}

// The raw device answers the two pieces of "12#34" with "ack", then "NAK".
TEST_P(ModemProgram, RawSerialRecordsOnADirectLine)
{
    line(6);
    ASSERT_TRUE(peer.start("raw/rawdev.py", {"--device", path("far"), "--journal", path("dev.jsonl"), "--reply", "ack",
                                             "--reply", "ack", "--reply", "NAK"}))
        << peer.errors().toStdString();
    const QString folder = path("response files");
    FixtureModes::Folder(folder);
    // Writes two lines per run, the number of arguments and the first argument, so two responses
    // give the four line ends awaited below.
    writeFile(folder + "/pstproc.bat", "printf '%s\\n' \"$#\" \"$1\" >> \"$(dirname \"$1\")/args.out\"\n");
    addCarrier("SER1", "ser", "9600,n,8,1", "");
    carrierSettings("SER1", "RawSerialSuccessResponse=ack\r\nRawSerialErrorResponse=nak\r\nRawSerialResponseTimeout=5\r\n"
                            "PauseChar=#\r\nPauseTime=300\r\nResponsePath=" + folder + "\r\nResponseRecipient=ops\r\n");
    const int a = addMessage("SER1", "12#34");
    const int b = addMessage("SER1", "refused");
    onPort(2, 6, true, "SER1");
    startShipped(2);
    // A refused message ends up with sent set as well. The error flag is what tells the two apart.
    ASSERT_TRUE(waitFor([&] { return flag(a, "sent") && flag(b, "sent"); }, 60000)) << own(2).toStdString();
    EXPECT_FALSE(flag(a, "error"));
    EXPECT_TRUE(flag(b, "error"));

    ASSERT_TRUE(waitFor([&] { return ofKind(path("dev.jsonl"), "record").size() >= 3; }, 10000));
    EXPECT_EQ(ofKind(path("dev.jsonl"), "record"), (QList<QByteArray>{"12", "34", "refused"}));
    QList<double> times;
    for (const QByteArray& l : readFile(path("dev.jsonl")).split('\n'))
        if (!l.isEmpty())
            times << QJsonDocument::fromJson(l).object()["t"].toDouble();
    // PauseTime is in milliseconds and the journal's t in seconds, so 300 becomes 0.3. It is a
    // lower bound, since a busy machine can only add to the gap.
    EXPECT_GE(times[1] - times[0], 0.3);

    // Two files for three replies: the two pieces of "12#34" are one message and leave one
    // response.
    ASSERT_TRUE(waitFor([&] { return QDir(folder).entryList({"*.txt"}, QDir::Files).size() == 2; }, 10000));
    QList<QByteArray> answers;
    for (const QString& f : QDir(folder).entryList({"*.txt"}, QDir::Files, QDir::Name))
        answers << readFile(folder + "/" + f);
    // Sorted by content, so the check does not depend on how the files are named. Capitals sort
    // before small letters, which puts NAK first.
    std::sort(answers.begin(), answers.end());
    EXPECT_EQ(answers, (QList<QByteArray>{"NAK", "ack"}));
    ASSERT_TRUE(waitFor([&] { return readFile(folder + "/args.out").count('\n') == 4; }, 10000));
    const QStringList args = QString::fromUtf8(readFile(folder + "/args.out")).split('\n', Qt::SkipEmptyParts);
    // The folder name holds a space, so a count of 1 shows that the path reached the script as a
    // single argument.
    EXPECT_EQ(args[0], "1");
    EXPECT_TRUE(args[1].startsWith(folder + "/ZLConnector2") && args[1].endsWith(".txt")) << args[1].toStdString();
    // Station 7 and the sender "ops" set the messages made from the responses apart from the
    // test's own rows, which have station 9 and "desk 42".
    EXPECT_EQ(value("SELECT COUNT(*) FROM \"messages\" WHERE \"station\" = 7 AND \"user\" = 'ops' AND \"frm\" = 'ops' "
                    "AND \"scheduled\" = FALSE AND \"sent\" = FALSE"),
              "2");

    ASSERT_TRUE(waitFor([&] { return own(2).contains("FAILED Stn:"); }, 10000));
    const QString l = own(2);
    EXPECT_TRUE(l.contains("Connect using RawSerial protocol"));
    EXPECT_TRUE(l.contains("Permanent failure. Message will not be retried"));
    // The stored text keeps the pause character, and the sent text is the pieces joined without
    // it.
    EXPECT_TRUE(l.contains("SUCCESSFUL Stn:9 To:ops Frm:desk 42 DB Msg:12#34 Sent Msg:1234"));
    EXPECT_TRUE(l.contains("FAILED Stn:9 To:ops Frm:desk 42 DB Msg:refused Sent Msg:refused"));
    const QStringList d = datagrams(2, 5000);
    EXPECT_EQ(countMatching(d, "^ZLConnector2\\|" + kDt + "\\|good\\|"), 1);
    EXPECT_EQ(countMatching(d, "^ZLConnector2\\|" + kDt + "\\|bad\\|"), 1);
}

// line() is not called here: COM6 is mapped to a path that does not exist, so the open itself
// fails. The row must come back unsent, unlocked and with dialer 0, free for another run.
TEST_P(ModemProgram, RawSerialPortMissing)
{
    reg(mdlZLRegistry::PortsKey, "COM6", path("no-such-pty"));
    addCarrier("SER1", "ser", "9600,n,8,1", "");
    const int a = addMessage("SER1", "nowhere");
    onPort(2, 6, true, "SER1");
    startShipped(2);
    ASSERT_TRUE(waitFor([&] { return own(2).contains("Unable to connect"); }, 30000)) << own(2).toStdString();
    EXPECT_TRUE(own(2).contains("Unable to open COM6 - port in use or doesn't exist"));
    EXPECT_FALSE(own(2).contains("SUCCESSFUL"));
    EXPECT_FALSE(flag(a, "sent"));
    EXPECT_FALSE(flag(a, "lock"));
    EXPECT_EQ(msg(a, "dialer"), "0");
}

// The modem answers every dial with NO CARRIER.
TEST_P(ModemProgram, ConnectorOneReachesTheCarrierLimitOnSerial)
{
    line(1);
    ASSERT_TRUE(startModem({"--dial", "nocarrier"}));
    db->Execute(QStringLiteral("UPDATE \"settings\" SET \"retries\" = 1, \"use_dun\" = TRUE, \"coordinate_dun\" = TRUE"));
    db->Execute(QStringLiteral("UPDATE \"control\" SET \"dialer1_in_use\" = TRUE"));
    addCarrier("SER1", "ser", "9600,n,8,1", "5550100", "SER2");
    const int a = addMessage("SER1", "first");
    const int b = addMessage("SER1", "second");
    const int held = addMessage("SER1", "held elsewhere", 5);
    onPort(1, 1, false, "SER1");
    startShipped(1);
    // Dial-up networking holds the line: the pass comes and goes untouched.
    ASSERT_TRUE(waitFor([&] { return value("SELECT \"last_dialer\" FROM \"carriers\" WHERE \"carrier\" = 'SER1'") == "1"; },
                        30000))
        << own(1).toStdString();
    EXPECT_FALSE(own(1).contains("Start connection to carrier"));
    EXPECT_FALSE(readFile(path("record.txt")).contains("hayes AT"));
    EXPECT_TRUE(controlFlag());

    const QDateTime before = QDateTime::currentDateTimeUtc();
    db->Execute(QStringLiteral("UPDATE \"control\" SET \"dialer1_in_use\" = FALSE"));
    ASSERT_TRUE(waitFor([&] { return readFile(path("record.txt")).contains("hayes ATDT5550100"); }, 30000))
        << own(1).toStdString();
    // The test has just cleared this flag, so finding it set during the dial means the connector
    // claimed the line itself.
    EXPECT_TRUE(controlFlag());
    ASSERT_TRUE(waitFor([&] { return msg(a, "carrier") == "SER2" && msg(b, "carrier") == "SER2"; }, 90000))
        << own(1).toStdString();
    for (int id : {a, b}) {
        EXPECT_FALSE(flag(id, "lock"));
        EXPECT_FALSE(flag(id, "sent"));
        EXPECT_EQ(msg(id, "dialer"), "0");
        // Cuts the value to whole seconds and turns a T into a space, so 2000-01-01T00:00:00.000
        // and 2000-01-01 00:00:00 parse with one format.
        QDateTime t = QDateTime::fromString(msg(id, "last_try").left(19).replace('T', ' '), "yyyy-MM-dd HH:mm:ss");
        ASSERT_TRUE(t.isValid()) << msg(id, "last_try").toStdString();
        // Keeps the clock digits and declares them UTC. A conversion would shift them by the local
        // offset and spoil both comparisons.
        t.setTimeZone(QTimeZone::utc());
        EXPECT_LT(t, QDateTime::currentDateTimeUtc());
        // The fraction was cut off, so a time written just after "before" can read as up to a
        // second earlier; two seconds allow for that.
        EXPECT_GE(t, before.addSecs(-2));
    }
    EXPECT_EQ(msg(held, "carrier"), "SER1");
    EXPECT_TRUE(flag(held, "lock"));
    EXPECT_EQ(msg(held, "dialer"), "5");
    // The line must be given back after the last run, or dial-up networking would stay shut out.
    EXPECT_TRUE(waitFor([&] { return !controlFlag(); }, 30000));
    ASSERT_TRUE(waitFor([&] { return own(1).contains("Carrier failover"); }, 10000)) << own(1).toStdString();
    const QString l = own(1);
    // With retries at 1 the carrier gets a first run and one more, so connects, failures and dials
    // each come to exactly two, and no third dial follows the failover.
    EXPECT_EQ(l.count("Connect using RawSerial protocol"), 2) << l.toStdString();
    EXPECT_EQ(l.count("Unable to connect"), 2);
    EXPECT_TRUE(l.contains("Carrier failover - message redirected from: SER1 to: SER2"));
    EXPECT_EQ(readFile(path("record.txt")).count("hayes ATDT5550100"), 2);
}

}  // namespace
