// The shipped connector delivering SMS through gsmsim on a pty as COM5, on
// both engines: discovery of the text mode and the submission form on a
// modem at power-on, a long text in two numbered packets, the learned keys
// saved into the connector's template beside its other lines, "(auto)"
// cleared; a refused submission that stops the run and fails the row at
// the retry limit; hostile rows (a number carrying a command, SUB and a
// command in the text, raw commands from the wrong station and from the
// operator's) that never become modem commands of their own; raw commands
// readable under obfuscation, their SIM PIN hidden; a raw command the modem
// ran while another program held the database, sent once across a stop.
#include "connector/EchoFilter.h"
#include "support/TestSignal.h"
#include "connector/gsm/GsmProgram.h"

#include <QRegularExpression>

#include <csignal>

namespace {

class GsmSerialProgram : public GsmProgram {};
ZL_DB_ENGINES(GsmSerialProgram);

const QString k210 = QStringLiteral(
    "The quick brown fox jumps over the lazy dog while the operator reads the morning report about the server room, "
    "the cooling plant and the backup power that failed once during the night without any warning to us.");

TEST_P(GsmSerialProgram, DiscoveryPacketsAndTheTemplateSave)
{
    ASSERT_EQ(k210.size(), 210);
    ASSERT_TRUE(startSerialSim(5, {}));
    addGsmCarrier("GSM1", "gsm", "9600,n,8,1", "");
    addRecipient("ops", "+15550001");
    addTemplate(20, "3", "SiteNote = keep\r\n");
    dedicate(3, "GSM1", 5, "(auto)");
    const int a = addMessage("GSM1", k210);
    startConnector(3);
    ASSERT_TRUE(waitFor([&] { return flag(a, "sent"); }, 60000)) << log("ZLConnector3.log").toStdString();
    EXPECT_FALSE(flag(a, "error"));
    ASSERT_TRUE(waitFor([&] { return simCommands().contains("cmd "); }, 20000)) << simJournal().join('\n').toStdString();
    ASSERT_TRUE(waitFor([&] { return log("ZLConnector3.log").contains("Modem hung up"); }, 20000));
    const QStringList c = simCommands();
    ASSERT_EQ(c.size(), 8) << c.join('\n').toStdString();
    EXPECT_EQ(c[0], "cmd AT");
    EXPECT_EQ(c[1], "cmd AT+CMGF=1");
    EXPECT_EQ(c[2], "cmd AT+CMGS=\"+15550001\"");
    EXPECT_TRUE(c[3].startsWith("text 1of2:The quick brown fox")) << c[3].toStdString();
    EXPECT_EQ(c[4], "cmd AT+CMGS=\"+15550001\"");
    EXPECT_TRUE(c[5].startsWith("text 2of2:")) << c[5].toStdString();
    EXPECT_EQ(c[6], "cmd ATH0");
    EXPECT_EQ(c[7], "cmd ");
    EXPECT_EQ(value("SELECT \"init_string\" FROM \"dialers\" WHERE \"num\" = 3"), "");
    const QString tpl = value("SELECT \"settings\" FROM \"templates\" WHERE \"type\" = 20 AND \"name\" = '3'");
    for (const char* line : {"SiteNote = keep", "GSMUseCmgf = True", "GSMUseCmgs = True", "GSMUseGT = True"})
        EXPECT_TRUE(tpl.contains(QLatin1String(line))) << line << " in " << tpl.toStdString();
    EXPECT_EQ(value("SELECT COUNT(*) FROM \"templates\" WHERE \"type\" = 20 AND \"name\" = '3'"), "1");
    const QString l = log("ZLConnector3.log");
    for (const char* line : {"Connect using GSM protocol", "Setting communication parameters (9600,n,8,1)",
                             "Modem reset", "Text delivery mode entered", "Message broken into 2 packets",
                             "Packet sent successfully", "Modem hung up"})
        EXPECT_TRUE(l.contains(QLatin1String(line))) << line;
    EXPECT_TRUE(l.contains("SUCCESSFUL Stn:9 To:ops Frm:desk DB Msg:" + k210 + " Sent Msg:1of2:"));
    EXPECT_EQ(countMatching(datagrams(1, 5000), "^ZLConnector3\\|.*\\|good\\|"), 1);
}

// The GSM run alone hands its filter the text as a line: CR LF after it.
TEST_P(GsmSerialProgram, TheFilterIsHandedTheTextAsALine)
{
    ASSERT_TRUE(startSerialSim(5, {}));
    addGsmCarrier("GSMF", "gsm", "9600,n,8,1", "");
    addRecipient("ops", "+15550001");
    const QString echo = path("echo.txt");
    EchoFilter::Install(path("prog"), echo);
    addTemplate(30, "GSMF", EchoFilter::TemplateSettings(echo));
    dedicate(3, "GSMF", 5, "(auto)");
    const int a = addMessage("GSMF", EchoFilter::Text());
    startConnector(3);
    ASSERT_TRUE(waitFor([&] { return flag(a, "sent"); }, 60000)) << log("ZLConnector3.log").toStdString();
    EXPECT_EQ(EchoFilter::Seen(echo), EchoFilter::TextBytes() + "\r\n");
}

// Status reports asked for by the connector's init string and a carrier
// limit of two packets a connection: each packet waits for its report (a
// report that never came would hold every packet for minutes), and the
// third packet of one message goes out on a second connection, once.
TEST_P(GsmSerialProgram, StatusReportsAndTheLimitInsideAMessage)
{
    ASSERT_TRUE(startSerialSim(5, {"--cmgf", "1", "--cds"}));
    addGsmCarrier("GSM1", "gsm", "9600,n,8,1", "", 2);
    addRecipient("ops", "+15550001");
    addTemplate(20, "3", "GSMUseCmgf = True\r\nGSMUseCmgs = True\r\n");
    dedicate(3, "GSM1", 5, "AT+CNMI=2,1,0,1,0");
    const QString text = k210 + QLatin1Char(' ') + k210;
    const int a = addMessage("GSM1", text);
    startConnector(3);
    ASSERT_TRUE(waitFor([&] { return flag(a, "sent"); }, 90000)) << log("ZLConnector3.log").toStdString();
    EXPECT_FALSE(flag(a, "error"));
    QStringList texts;
    for (const QString& line : simCommands())
        if (line.startsWith(QLatin1String("text ")))
            texts << line.mid(5, 5);
    EXPECT_EQ(texts, (QStringList{"1of3:", "2of3:", "3of3:"}));
    const QStringList j = simJournal();
    EXPECT_GE(j.count("cmd AT+CNMI=2,1,0,1,0"), 2) << j.join('\n').toStdString();
    // The second connection starts between the second and third packet.
    const qsizetype second = j.indexOf(QRegularExpression("^text 2of3:.*"));
    const qsizetype third = j.indexOf(QRegularExpression("^text 3of3:.*"));
    const qsizetype hangup = j.indexOf("cmd ATH0", second);
    EXPECT_TRUE(second >= 0 && hangup > second && third > hangup) << j.join('\n').toStdString();
    ASSERT_TRUE(waitFor([&] { return log("ZLConnector3.log").contains("SUCCESSFUL Stn:9 To:ops"); }, 20000));
    const QString l = log("ZLConnector3.log");
    EXPECT_EQ(l.count("Carrier message limit reached, Reconnecting..."), 1) << l.toStdString();
    EXPECT_EQ(l.count("SUCCESSFUL Stn:9 To:ops"), 1);
    // Each packet's report came before the next packet went out.
    qsizetype at = 0;
    for (int packet = 1; packet < 3; ++packet) {
        const qsizetype report = l.indexOf("+CDS: 6,", at);
        const qsizetype next = l.indexOf("Sending packet", l.indexOf("Sending packet", at) + 1);
        EXPECT_TRUE(report > at && next > report) << packet;
        at = next;
    }
}

// A modem that refuses the submission: the packet fails at once, ESC CR
// ends the entry, the next row waits; the next run fails the first at the
// retry limit; a row another connector holds stays as it is.
TEST_P(GsmSerialProgram, RefusedSubmissionUntilTheRetryLimit)
{
    ASSERT_TRUE(startSerialSim(5, {"--cmgf", "1", "--submit", "cms:500"}));
    db->Execute(QStringLiteral("UPDATE \"settings\" SET \"retries\" = 1"));
    writeFile(path("prog/failurenotifylist.txt"), "ops@example.test\r\n");
    writeFile(path("prog/failure.mtp"), "Subject: Failed\r\n\r\n%Message% [%ErrorMessage%]\r\n");
    addGsmCarrier("GSM1", "gsm", "9600,n,8,1", "");
    addRecipient("ops", "+15550001");
    addTemplate(20, "3", "GSMUseCmgf = True\r\nGSMUseCmgs = True\r\n");
    dedicate(3, "GSM1", 5);
    const int a = addMessage("GSM1", "first");
    const int b = addMessage("GSM1", "second");
    const int held = addMessage("GSM1", "held", "ops", "desk", 9, QString(), 5, true);
    startConnector(3);
    ASSERT_TRUE(waitFor([&] { return log("ZLConnector3.log").contains("Error sending packet"); }, 30000));
    ASSERT_TRUE(waitFor([&] { return flag(a, "sent"); }, 60000)) << log("ZLConnector3.log").toStdString();
    ASSERT_TRUE(waitFor([&] { return log("ZLConnector3.log").contains("FAILED Stn:"); }, 20000));
    EXPECT_TRUE(flag(a, "error"));
    const QString l = log("ZLConnector3.log");
    EXPECT_TRUE(l.contains("Message retry limit reached"));
    EXPECT_TRUE(l.contains("FAILED Stn:9 To:ops Frm:desk DB Msg:first"));
    EXPECT_TRUE(simJournal().contains("cmd <27>"));
    // The bad-message file follows the row's flag.
    EXPECT_TRUE(waitFor([&] { return QDir(path("Logs/badmsg")).entryList({"*.eng"}, QDir::Files).size() >= 1; }, 20000));
    EXPECT_GE(QDir(path("Logs/badmsg")).entryList({"*.eng"}, QDir::Files).size(), 1);
    // The failed packet ends the run before the next claim.
    const qsizetype error = l.indexOf("Error sending packet");
    const qsizetype hangup = l.indexOf("Attempting to hang up modem", error);
    const qsizetype next = l.indexOf("Working on message to:", error);
    EXPECT_TRUE(hangup > error && (next < 0 || next > hangup));
    EXPECT_TRUE(waitFor([&] { return flag(b, "sent"); }, 60000));
    EXPECT_TRUE(flag(b, "error"));
    EXPECT_FALSE(flag(held, "sent"));
    EXPECT_EQ(msg(held, "dialer"), "5");
}

TEST_P(GsmSerialProgram, HostileRowsNeverBecomeCommands)
{
    ASSERT_TRUE(startSerialSim(5, {"--cmgf", "1"}));
    addGsmCarrier("GSM1", "gsm", "9600,n,8,1", "");
    addRecipient("ops", "+15550001");
    db->Execute(QStringLiteral("INSERT INTO \"users\" (\"user\", \"full_name\", \"ad_hoc\", \"maxchars\") VALUES "
                               "('adhoc', 'Ad hoc', TRUE, 0)"));
    addTemplate(20, "3", "GSMUseCmgf = True\r\nGSMUseCmgs = True\r\nPauseChar = #\r\nPauseTime = 100\r\n");
    dedicate(3, "GSM1", 5);
    const int badNumber = addMessage("GSM1", "to a command", "adhoc", "desk", 9, "+1555\"\rATD+1900;");
    const int text = addMessage("GSM1", "Stop\x1a\rATD+1900;\r", "ops");
    const int foreign = addMessage("GSM1", "AT+CSCA=\"+1900\"", "ops", "SendATCommand", 2);
    const int own = addMessage("GSM1", "AT+CSCA?#AT", "ops", " SendATCommand ", 0);
    startConnector(3);
    ASSERT_TRUE(waitFor([&] {
        return flag(badNumber, "sent") && flag(text, "sent") && flag(foreign, "sent") && flag(own, "sent");
    }, 60000)) << log("ZLConnector3.log").toStdString();
    ASSERT_TRUE(waitFor([&] { return log("ZLConnector3.log").contains("Modem hung up"); }, 20000));
    EXPECT_TRUE(flag(badNumber, "error"));
    EXPECT_FALSE(flag(text, "error"));
    EXPECT_TRUE(flag(foreign, "error"));
    EXPECT_FALSE(flag(own, "error"));
    const QStringList c = simCommands();
    for (const QString& line : c) {
        EXPECT_FALSE(line.startsWith("cmd ATD")) << line.toStdString();
        EXPECT_FALSE(line.contains("+1900\"")) << line.toStdString();
    }
    EXPECT_EQ(c.count("cmd AT+CMGS=\"+15550001\""), 1);
    // Two writes a pause apart; only the last piece ends the line.
    EXPECT_TRUE(c.contains("cmd AT+CSCA?AT"));
    const QString l = log("ZLConnector3.log");
    EXPECT_TRUE(l.contains("Sent:AT+CSCA?\r\n"));
    EXPECT_TRUE(l.contains("Sent:AT<CR>\r\n"));
    EXPECT_TRUE(l.contains("Invalid destination number"));
    EXPECT_TRUE(l.contains("Raw AT command refused from station 2"));
    EXPECT_FALSE(l.contains("violation"));
    if (HasFailure())
        std::cerr << l.toStdString() << simJournal().join('\n').toStdString();
}

// With Obfuscate_Msg_Chars on, a raw command is a command, not message
// text: its Sent line and its SUCCESSFUL line read as queued. A SIM PIN in
// it shows in no line of the own log, the message log or the monitor; the
// modem gets it.
TEST_P(GsmSerialProgram, RawCommandsReadableUnderObfuscationTheirPinHidden)
{
    reg(mdlZLRegistry::ProductKey, "Obfuscate_Msg_Chars", "2");
    ASSERT_TRUE(startSerialSim(5, {"--cmgf", "1"}));
    addGsmCarrier("GSM1", "gsm", "9600,n,8,1", "");
    addRecipient("ops", "+15550001");
    addTemplate(20, "3", "GSMUseCmgf = True\r\nGSMUseCmgs = True\r\n");
    dedicate(3, "GSM1", 5);
    const int plain = addMessage("GSM1", "AT+CSCA?", "ops", "SendATCommand", 0);
    const int pin = addMessage("GSM1", "AT+CPIN=73194286", "ops", "SendATCommand", 0);
    startConnector(3);
    ASSERT_TRUE(waitFor([&] { return flag(plain, "sent") && flag(pin, "sent"); }, 60000))
        << log("ZLConnector3.log").toStdString();
    ASSERT_TRUE(waitFor([&] { return log("ZLConnector3.log").contains("Modem hung up"); }, 20000));
    // The message log is flushed on its own tick.
    ASSERT_TRUE(waitFor([&] { return log("Zephlink.log").contains("Msg:AT+CPIN="); }, 10000));
    EXPECT_TRUE(simCommands().contains("cmd AT+CPIN=73194286"));
    const QString own = log("ZLConnector3.log");
    EXPECT_TRUE(own.contains("Sent:AT+CSCA?<CR>\r\n")) << own.toStdString();
    EXPECT_TRUE(own.contains("Sent:AT+CPIN=(CENSORED)<CR>\r\n")) << own.toStdString();
    for (const QString& lines : {own, log("Zephlink.log")}) {
        EXPECT_TRUE(lines.contains("SUCCESSFUL Stn:0 To:ops Frm:SendATCommand Msg:AT+CSCA?\r\n")) << lines.toStdString();
        EXPECT_TRUE(lines.contains("SUCCESSFUL Stn:0 To:ops Frm:SendATCommand Msg:AT+CPIN=(CENSORED)\r\n"))
            << lines.toStdString();
        EXPECT_FALSE(lines.contains("73194286")) << lines.toStdString();
    }
    const QStringList d = datagrams();
    EXPECT_GE(countMatching(d, "SUCCESSFUL Stn:0 To:ops Frm:SendATCommand Msg:AT\\+CSCA\\?"), 1);
    for (const QString& line : d)
        EXPECT_FALSE(line.contains("73194286")) << line.toStdString();
}

// The operator's raw command reaches the modem while another program holds
// the database, and the connector is stopped before its outcome could be
// written: the modem ran it, so the stop keeps that outcome like any
// delivery's, and the next start writes it instead of sending it again.
TEST_P(GsmSerialProgram, ARawCommandRunUnderAHeldDatabaseIsSentOnceAcrossAStop)
{
    ASSERT_TRUE(startSerialSim(5, {"--cmgf", "1"}));
    addGsmCarrier("GSM1", "gsm", "9600,n,8,1", "");
    addRecipient("ops", "+15550001");
    // The pause between the command's two pieces is the moment the lock
    // is taken: after the claim and the modem's set-up, before the outcome.
    addTemplate(20, "3", "GSMUseCmgf = True\r\nGSMUseCmgs = True\r\nPauseChar = #\r\nPauseTime = 4000\r\n");
    dedicate(3, "GSM1", 5);
    const int own = addMessage("GSM1", "AT+CSCA?#AT", "ops", "SendATCommand", 0);
    QProcess* first = startConnector(3);
    ASSERT_TRUE(waitFor([&] { return log("ZLConnector3.log").contains("Sent:AT+CSCA?"); }, 60000))
        << log("ZLConnector3.log").toStdString();
    ASSERT_NO_FATAL_FAILURE(hold());
    ASSERT_TRUE(waitFor([&] { return simCommands().contains("cmd AT+CSCA?AT"); }, 30000))
        << log("ZLConnector3.log").toStdString() << simJournal().join('\n').toStdString();
    ASSERT_TRUE(TestSignal::Send(*first, SIGTERM));
    ASSERT_TRUE(finished(first, 90000)) << log("ZLConnector3.log").toStdString();
    EXPECT_TRUE(log("ZLConnector3.log").contains(QStringLiteral("outcome of message %1 kept").arg(own)))
        << log("ZLConnector3.log").toStdString();
    ASSERT_NO_FATAL_FAILURE(release());
    EXPECT_FALSE(flag(own, "sent"));

    QProcess* next = startConnector(3);
    ASSERT_TRUE(waitFor([&] { return flag(own, "sent"); }, 60000)) << log("ZLConnector3.log").toStdString();
    db->Execute("UPDATE \"dialers\" SET \"run\" = FALSE WHERE \"num\" = 3");
    ASSERT_TRUE(finished(next, 60000)) << log("ZLConnector3.log").toStdString();
    EXPECT_FALSE(flag(own, "error"));
    EXPECT_FALSE(flag(own, "lock"));
    EXPECT_EQ(simCommands().count("cmd AT+CSCA?AT"), 1) << simJournal().join('\n').toStdString();
}

}  // namespace
