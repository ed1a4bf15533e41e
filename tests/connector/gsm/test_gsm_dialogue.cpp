// The GSM modem dialogue against the simulated modem in virtual time: the
// classifier's verdicts on echoed and unsolicited lines, the packet texts,
// numbers and divisions, the preparation with its discovery, the
// submission by discovery and by the configured forms (one SMS however many
// forms are on), hostile texts that try to end the text entry, the status
// report wait, the hang-up and the raw command in pieces; the secret
// arguments of modem commands hidden in the lines that show a command.
#include "connector/DialogueTest.h"
#include "connector/gsm/GsmSimLink.h"

#include "connector/gsm/GsmLineClassifier.h"
#include "connector/gsm/GsmModemDialogue.h"
#include "connector/gsm/GsmPackets.h"
#include "connector/gsm/GsmRawCommand.h"
#include "connector/line/AtCommandSecrets.h"
#include "connector/replies/GsmListing.h"
#include "connector/replies/GsmReplyReader.h"
#include "shared/db/TemplateSettings.h"

namespace {

using Verdict = GsmLineClassifier::Verdict;

TEST(GsmClassifierTest, VerdictsFromCompleteLinesAfterTheEcho)
{
    struct Row {
        const char* sent;
        const char* received;
        bool commandForm;
        Verdict verdict;
    } rows[] = {
        {"Hello", "Hello\x1a\r\n+CMGS: 12\r\n\r\nOK\r\n", false, Verdict::Delivered},
        {"Hello", "\r\nOK\r\n", false, Verdict::Delivered},
        {"Hello", "0\r", false, Verdict::Delivered},                       // V0
        {"Hello", "4\r", false, Verdict::Failed},                          // V0 ERROR
        {"Hello", "Hello\x1a\r\n+CMS ERROR: 500\r\n", false, Verdict::Failed},
        {"Hello", "\r\n+CME ERROR: 10\r\n", false, Verdict::Failed},
        {"Hello", "\r\nERROR\r\n", false, Verdict::Failed},
        {"Hello", "\r\n+CMS ERROR: 500", false, Verdict::Pending},         // no line end yet
        {"ok", "ok\x1a\r\n+CMS ERROR: 500\r\n", false, Verdict::Failed},    // the echo of "ok" is no OK
        {"ok\nok", "ok\r\n> ok\x1a\r\n", false, Verdict::Pending},
        {"Disk ERROR", "Disk ERROR\x1a\r\n+CMGS: 3\r\n\r\nOK\r\n", false, Verdict::Delivered},
        {"Hi", "\r\n+CMTI: \"SM\",3\r\n\r\nRING\r\n\r\n+CDS: 6,1\r\n", false, Verdict::Pending},
        {"Hi", "\r\n+CMTI: \"SM\",3\r\n\r\n+CMGS: 4\r\n", false, Verdict::Delivered},
        {"sms +1 'Hi'", "sms +1 'Hi'\r\nSMS message sent\r\n", true, Verdict::Delivered},
        {"sms +1 'OK'", "sms +1 'OK'\r\nOK\r\n", true, Verdict::Pending},
        {"sms +1 'Hi'", "\r\nERROR\r\n", true, Verdict::Failed},
        {"OK", "OK\r\nOK\r\n", false, Verdict::Delivered},  // the second one is the modem's
    };
    for (const Row& r : rows) {
        const GsmLineClassifier c(QByteArray(r.sent), r.commandForm);
        EXPECT_EQ(int(c.Classify(QByteArray(r.received))), int(r.verdict)) << r.sent << " / " << r.received;
    }
}

TEST(GsmPacketsTest, NumbersAndTexts)
{
    struct Number {
        const char* in;
        const char* out;
    } numbers[] = {
        {"+15550001", "+15550001"},     {"(555) 000-1.2", "55500012"},
        {"+1555\"\rATD+1900;", ""},      {"", ""},
        {"123456789012345678901", ""},  {"+", ""},
        {"12 34", "1234"},               {"+1-555-0001", "+15550001"},
        {"+15550001\n", ""},
    };
    for (const Number& n : numbers)
        EXPECT_EQ(GsmPackets::DestinationNumber(QString::fromLatin1(n.in)), QString::fromLatin1(n.out)) << n.in;
    EXPECT_EQ(GsmPackets::EntryText(QStringLiteral("a\x1a" "b\x1b" "c\r\n\td\x01")), QByteArray("a b c\r\n\td "));
    EXPECT_EQ(GsmPackets::LineText(QStringLiteral("say \"hi\"\r\x1a"), '"'), QByteArray("say hi  "));
    EXPECT_EQ(GsmPackets::LineText(QStringLiteral("it's\tok"), '\''), QByteArray("its ok"));
    EXPECT_EQ(GsmPackets::EntryText(QStringLiteral("\u00ff\u20ac\u4e00")), QByteArray("\xff\x80?"));
}

TEST(GsmPacketsTest, Division)
{
    const QString t300(300, QLatin1Char('x'));
    struct Row {
        QString text;
        qint64 maxchars;
        QString breakText;
        bool smsm2m;
        QStringList packets;
    } rows[] = {
        {QString(160, u'a'), 160, {}, false, {QString(160, u'a')}},
        {t300, 0, {}, false, {t300}},   // no carrier limit: no split
        {t300, -1, {}, false, {t300}},
        {t300, 160, {}, false, {"1of2:" + t300.left(153), "2of2:" + t300.mid(153)}},
        {"one|two|three", 160, "|", false, {"1of3:one", "2of3:two", "3of3:three"}},
        {"one|two|", 160, "|", true, {"1of2 one", "2of2 two"}},
        {"", 160, {}, false, {""}},
    };
    for (const Row& r : rows)
        EXPECT_EQ(GsmPackets::Divide(r.text, r.maxchars, r.breakText, r.smsm2m), r.packets) << r.text.left(20).toStdString();
    // Small page sizes still divide and end.
    for (qint64 m = 1; m <= 17; ++m) {
        const QStringList p = GsmPackets::Divide(QString(40, u'y'), m, {}, false);
        EXPECT_GT(p.size(), 1) << m;
        EXPECT_LE(p.size(), 2001);
    }
}

// The simulated modem line that also keeps every write, one entry each.
struct WriteRecorder : SimLink {
    QList<QByteArray> writes;
    void SendToModem(const QByteArray& d, bool c, bool m) override
    {
        writes.append(d);
        SimLink::SendToModem(d, c, m);
    }
};

class GsmDialogueTest : public DialogueTest {
protected:
    TemplateSettings merged, connectorRec;
    void SetUp() override
    {
        DialogueTest::SetUp();
        mdlDatabase::DefaultTemplateSettings(merged);
        mdlDatabase::DefaultTemplateSettings(connectorRec);
    }
    static void set(TemplateFlag& f, bool v)
    {
        f.Set = true;
        f.Value = v;
    }
};

TEST_F(GsmDialogueTest, PreparationDiscoversTheTextMode)
{
    struct Row {
        const char* profile;
        bool cmgfSet, cmgf, wsclSet, wscl;
        QStringList commands;
    } rows[] = {
        {"", true, true, false, false, {"AT", "AT+CMGF=1"}},
        {"--refuse CMGF --support WSCL", true, false, true, true, {"AT", "AT+CMGF=1", "AT+WSCL=1,2"}},
        {"--refuse CMGF", true, false, true, false, {"AT", "AT+CMGF=1", "AT+WSCL=1,2"}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.profile);
        SimLink link(SimProfile(QString::fromLatin1(r.profile)));
        GsmModemDialogue d(link);
        GsmPreparation p;
        p.Discover = true;
        mdlDatabase::DefaultTemplateSettings(merged);
        mdlDatabase::DefaultTemplateSettings(connectorRec);
        ASSERT_TRUE(d.Prepare(p, merged, connectorRec));
        EXPECT_EQ(link.commands(), r.commands);
        EXPECT_EQ(connectorRec.GSMUseCmgf.Set, r.cmgfSet);
        EXPECT_EQ(connectorRec.GSMUseCmgf.Value, r.cmgf);
        EXPECT_EQ(connectorRec.GSMUseWscl.Set, r.wsclSet);
        EXPECT_EQ(connectorRec.GSMUseWscl.Value, r.wscl);
    }
}

TEST_F(GsmDialogueTest, PreparationResetsInitStringsAndConfiguredModes)
{
    {
        // No answer: five passes, then "Unable to reset modem".
        SimLink link;
        link.muted = true;
        GsmModemDialogue d(link);
        GsmPreparation p;
        EXPECT_FALSE(d.Prepare(p, merged, connectorRec));
        EXPECT_EQ(logCount("Attempting to reset modem"), 5);
        EXPECT_TRUE(logHas("Unable to reset modem"));
        EXPECT_EQ(link.written, QByteArray("AT\rAT\rAT\rAT\rAT\r"));
    }
    {
        // Init strings: the connector's with +CNMI asks for status reports;
        // a refused one goes on; "(auto)" on a line that cannot clear it is
        // skipped; text mode once per program with GSMSetTextModeOnce.
        SimLink link(SimProfile("--refuse CSCA"));
        GsmModemDialogue d(link);
        GsmPreparation p;
        p.ModemWakeupCommand = QStringLiteral("ATZ\rAT\r");
        p.ConnectorInitString = QStringLiteral("AT+CNMI=2,1,0,1,0");
        p.CarrierInitString = QStringLiteral("AT+CSCA=\"+1\"");
        set(merged.GSMSetTextModeOnce, true);
        p.TextModePending = false;
        ASSERT_TRUE(d.Prepare(p, merged, connectorRec));
        EXPECT_TRUE(d.StatusReports);
        EXPECT_EQ(link.commands(), (QStringList{"ATZ", "AT", "AT+CNMI=2,1,0,1,0", "AT+CSCA=\"+1\""}));
        EXPECT_TRUE(logHas("connector init string sent"));
        EXPECT_TRUE(logHas("Unable to send carrier init string"));
    }
    {
        SimLink link;
        GsmModemDialogue d(link);
        GsmPreparation p;
        p.ModemWakeupCommand.clear();
        p.ConnectorInitString = QStringLiteral("(auto)");
        set(merged.GSMUseCmgf, false);
        set(merged.GSMUseWscl, false);
        ASSERT_TRUE(d.Prepare(p, merged, connectorRec));
        EXPECT_TRUE(link.commands().isEmpty());
        EXPECT_FALSE(d.StatusReports);
    }
}

TEST_F(GsmDialogueTest, SubmissionByDiscovery)
{
    struct Row {
        const char* profile;
        bool delivered;
        const char* learned;  // the key set on
        bool gt;
        const char* packetAfter;
    } rows[] = {
        {"--cmgf 1", true, "cmgs", true, "1of1:a: b"},
        {"--cmgf 1 --refuse CMGS --support MMMGS", true, "mmmg", true, "1of1:a: b"},
        {"--cmgf 1 --refuse CMGS --support SMSM2M", true, "smsm2m", true, "1of1 a  b"},
        {"--cmgf 1 --submit cms:500", false, "", true, "1of1:a: b"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.profile);
        SimLink link(SimProfile(QString::fromLatin1(r.profile)));
        GsmModemDialogue d(link);
        mdlDatabase::DefaultTemplateSettings(merged);
        QString packet = QStringLiteral("1of1:a: b");
        const qint64 before = link.now;
        EXPECT_EQ(d.SubmitPacket(packet, QStringLiteral("+15550001"), merged, true), r.delivered);
        // A refusal is known at once, not after the minute's wait.
        EXPECT_LT(link.now - before, 10000);
        const QString learned = QString::fromLatin1(r.learned);
        EXPECT_EQ(merged.GSMUseCmgs.Set, learned == "cmgs");
        EXPECT_EQ(merged.GSMUseMmmg.Set, learned == "mmmg");
        EXPECT_EQ(merged.GSMUseSmsm2m.Set, learned == "smsm2m");
        EXPECT_EQ(merged.GSMUseGT.Value, r.gt);
        EXPECT_EQ(packet, QString::fromLatin1(r.packetAfter));
        EXPECT_EQ(link.model.sent.size(), r.delivered ? 1u : 0u);
    }
}

TEST_F(GsmDialogueTest, ConfiguredFormsSendOneSmsAndHostileTextStaysText)
{
    struct Row {
        const char* profile;
        bool cmgs, mmmg, smsm2m, cpoint;
        bool delivered;
        size_t smsSent;
    } rows[] = {
        {"--cmgf 1", true, false, false, false, true, 1},
        {"--cmgf 1 --support MMMGS,SMSM2M", true, true, true, false, true, 1},  // not twice
        {"--cmgf 1 --support SMSM2M", false, true, true, false, true, 1},        // MMMGS refused, SMSM2M sends
        {"--cmgf 1 --support SMS", true, false, false, true, true, 1},           // the command form only
        {"--cmgf 1", false, false, false, false, false, 0},                      // nothing on: nothing sent
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.profile);
        SimLink link(SimProfile(QString::fromLatin1(r.profile)));
        GsmModemDialogue d(link);
        mdlDatabase::DefaultTemplateSettings(merged);
        set(merged.GSMUseCmgs, r.cmgs);
        set(merged.GSMUseMmmg, r.mmmg);
        set(merged.GSMUseSmsm2m, r.smsm2m);
        set(merged.GSMUseCpoint, r.cpoint);
        QString packet = QStringLiteral("Stop\x1a\rATD+1900;\r'\"end");
        EXPECT_EQ(d.SubmitPacket(packet, QStringLiteral("+15550001"), merged, false), r.delivered);
        EXPECT_EQ(link.model.sent.size(), r.smsSent);
        // The text never becomes a command line of its own.
        for (const QString& c : link.commands())
            EXPECT_FALSE(c.startsWith("ATD")) << c.toStdString();
        // The one SUB on the line is the end of the entry.
        EXPECT_LE(link.written.count('\x1a'), 1);
    }
}

TEST_F(GsmDialogueTest, EchoedResultWordsStatusReportsAndV0)
{
    {
        // A text line "OK" echoed back (E1) with the modem refusing the SMS.
        SimLink link(SimProfile("--cmgf 1 --submit cms:500"));
        GsmModemDialogue d(link);
        QString packet = QStringLiteral("OK\rERROR");
        EXPECT_FALSE(d.SubmitPacket(packet, QStringLiteral("+1"), merged, false));
        EXPECT_LT(link.now, 5000);
    }
    {
        SimLink link(SimProfile("--cmgf 1 --verbose 0 --echo 0"));
        GsmModemDialogue d(link);
        QString packet = QStringLiteral("numeric");
        EXPECT_TRUE(d.SubmitPacket(packet, QStringLiteral("+1"), merged, false));
    }
    {
        // Status reports asked for: the report ends the wait; without one
        // the packet is still delivered after the 300 s.
        for (const bool reported : {true, false}) {
            SimLink link(SimProfile(reported ? "--cmgf 1 --cds" : "--cmgf 1"));
            GsmModemDialogue d(link);
            GsmPreparation p;
            p.ConnectorInitString = QStringLiteral("AT+CNMI=2,1,0,1,0");
            set(merged.GSMUseCmgf, true);
            ASSERT_TRUE(d.Prepare(p, merged, connectorRec));
            const qint64 before = link.now;
            QString packet = QStringLiteral("report");
            EXPECT_TRUE(d.SubmitPacket(packet, QStringLiteral("+1"), merged, false));
            if (reported)
                EXPECT_LT(link.now - before, 10000);
            else
                EXPECT_GE(link.now - before, 300000);
        }
    }
    {
        // Silence: the minute runs out; then ESC CR cancels the entry.
        SimLink link(SimProfile("--cmgf 1 --submit silent"));
        GsmModemDialogue d(link);
        QString packet = QStringLiteral("quiet");
        EXPECT_FALSE(d.SubmitPacket(packet, QStringLiteral("+1"), merged, false));
        EXPECT_GE(link.now, 60000);
        d.CancelEntry(merged);
        EXPECT_TRUE(link.written.endsWith("\x1b\r"));
    }
}

TEST_F(GsmDialogueTest, HangUpAndRawCommandPieces)
{
    {
        SimLink link;
        GsmModemDialogue d(link);
        EXPECT_TRUE(d.HangUp(QStringLiteral("ATH0\r"), 3, -1));
        EXPECT_EQ(link.written, QByteArray("ATH0\r\r"));
        SimLink mute;
        mute.muted = true;
        GsmModemDialogue m(mute);
        EXPECT_FALSE(m.HangUp(QStringLiteral("ATH0\r"), 3, -1));
        EXPECT_EQ(logCount("Attempting to hang up modem"), 4);
    }
    struct Row {
        const char* pauseChar;
        const char* message;
        QList<QByteArray> writes;
        qint64 pausedAtLeastMs;
    } rows[] = {
        {"", "AT+CSCA=\"+1\"#AT", {"AT+CSCA=\"+1\"#AT\r"}, 0},
        {"#", "AT+CSCA=\"+1\"#AT", {"AT+CSCA=\"+1\"", "AT\r"}, 1000},
        {"#", "#AT", {"AT\r"}, 1000},
        {"#", "A##B", {"A", "B\r"}, 2000},
        {"#", "", {"\r"}, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.message);
        WriteRecorder rec;
        const QList<QByteArray>& writes = rec.writes;
        GsmRawSettings s;
        s.PauseChar = QString::fromLatin1(r.pauseChar);
        s.ReadBack = [](LineLink& l) { l.WaitForData(0, false, false); };
        GsmRawCommand::Send(rec, QString::fromLatin1(r.message), s);
        EXPECT_EQ(writes, r.writes);
        EXPECT_GE(rec.now, r.pausedAtLeastMs);
    }
}

// The PIN, PUK and passwords of +CPIN, +CLCK and +CPWD become "(CENSORED)"
// wherever a command stands in a line (after AT, after ";", in an echo),
// in any letter case; what else the line says is kept.
TEST(AtCommandSecretsTest, HidesTheSecretArgumentsOnly)
{
    const struct {
        const char* in;
        const char* out;
    } rows[] = {
        {"AT+CPIN=1234", "AT+CPIN=(CENSORED)"},
        {"at+cpin=\"1234\"\r", "at+cpin=(CENSORED)\r"},
        {"AT+CPIN=\"12345678\",\"4321\"", "AT+CPIN=(CENSORED),(CENSORED)"},
        {"AT+CPIN=\"12;34\"", "AT+CPIN=(CENSORED)"},
        {"AT+CLCK=\"SC\",1,\"1234\"", "AT+CLCK=\"SC\",1,(CENSORED)"},
        {"AT+CLCK=\"SC\",1,\"1234\",7", "AT+CLCK=\"SC\",1,(CENSORED),7"},
        {"AT+CLCK=\"SC\",2", "AT+CLCK=\"SC\",2"},
        {"AT+CPWD=\"SC\",\"1234\",\"5678\"", "AT+CPWD=\"SC\",(CENSORED),(CENSORED)"},
        {"AT+CMGF=1;+CPIN=1234;+CSCA?", "AT+CMGF=1;+CPIN=(CENSORED);+CSCA?"},
        {"AT+CPIN=1234\r\r\nOK\r\nAT+CPIN=1234\r", "AT+CPIN=(CENSORED)\r\r\nOK\r\nAT+CPIN=(CENSORED)\r"},
        {"AT+CPIN?", "AT+CPIN?"},
        {"AT+CPIN=?", "AT+CPIN=?"},
        {"AT+CPIN=", "AT+CPIN="},
        {"AT+CSCA=\"+1555\"", "AT+CSCA=\"+1555\""},
        {"", ""},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(AtCommandSecrets::Hide(QString::fromLatin1(r.in)), QString::fromLatin1(r.out)) << r.in;
        EXPECT_EQ(AtCommandSecrets::Hide(QByteArray(r.in)), QByteArray(r.out)) << r.in;
    }
    // Bytes of the upper half pass unchanged.
    EXPECT_EQ(AtCommandSecrets::Hide(QByteArray("\xe9+CPIN=1\x80")), QByteArray("\xe9+CPIN=(CENSORED)"));
}

// A raw command is no message text: with Obfuscate_Msg_Chars on, its Sent
// lines read as written (SMS texts stay masked), while a PIN in it shows in
// no line, the modem's echo included. The modem still gets the PIN.
TEST_F(GsmDialogueTest, RawCommandLinesReadableUnderObfuscationTheirPinHidden)
{
    ctx().Obfuscate_Msg_Chars = 2;
    SimLink link;
    GsmRawSettings s;
    s.PauseChar = QStringLiteral("#");
    s.PauseTimeMs = 100;
    s.ReadBack = [](LineLink& l) { l.WaitForData(1, true, false); };
    link.ClearWaitTriggers();
    link.SetWaitTrigger("OK");
    GsmRawCommand::Send(link, QStringLiteral("AT+CPIN=73194286#AT+CSCA?"), s);
    EXPECT_EQ(link.written, QByteArray("AT+CPIN=73194286AT+CSCA?\r"));
    EXPECT_TRUE(logHas("Sent:AT+CPIN=(CENSORED)")) << logText().toStdString();
    EXPECT_TRUE(logHas("Sent:AT+CSCA?<CR>")) << logText().toStdString();
    EXPECT_TRUE(logHas("Received:")) << logText().toStdString();
    EXPECT_FALSE(logText().contains("73194286")) << logText().toStdString();
    EXPECT_FALSE(logHas("Sent: (CENSORED)")) << "a whole line hidden";
}

// The raw command as the SSH road sends it: a whole command is read back
// once (its own longer read), the marker is found in any letter case, and
// the notice gets the command as queued, also when it went in pieces. The
// serial and TCP roads keep the exact marker and the piece loop's leftover.
TEST_F(GsmDialogueTest, RawCommandVariancesOfTheSshRoad)
{
    struct Row {
        bool ssh;
        const char* message;
        QList<QByteArray> writes;
        int pieceReads, wholeReads;
        const char* notice;
    } rows[] = {
        {true, "AT+CMGF=1", {"AT+CMGF=1\r"}, 0, 1, "AT+CMGF=1\r"},
        {false, "AT+CMGF=1", {"AT+CMGF=1\r"}, 0, 0, "AT+CMGF=1\r"},
        {true, "ATpAT", {"AT", "AT\r"}, 2, 0, "ATpAT\r"},
        {false, "ATpAT", {"ATpAT\r"}, 0, 0, "ATpAT\r"},
        {true, "ATPAT", {"AT", "AT\r"}, 2, 0, "ATPAT\r"},
        {false, "ATPAT", {"AT", "AT\r"}, 2, 0, ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.message) + (r.ssh ? " over ssh" : ""));
        WriteRecorder rec;
        const QList<QByteArray>& writes = rec.writes;
        int pieceReads = 0, wholeReads = 0;
        GsmRawSettings s;
        s.PauseChar = QStringLiteral("P");
        s.ReadBack = [&](LineLink&) { ++pieceReads; };
        if (r.ssh) {
            s.WholeReadBack = [&](LineLink&) { ++wholeReads; };
            s.PauseCharAnyCase = true;
            s.NoticeWholeCommand = true;
        }
        EXPECT_EQ(GsmRawCommand::Send(rec, QString::fromLatin1(r.message), s), QString::fromLatin1(r.notice));
        EXPECT_EQ(writes, r.writes);
        EXPECT_EQ(pieceReads, r.pieceReads);
        EXPECT_EQ(wholeReads, r.wholeReads);
    }
}

// The stored-message listing read: a short one whole to its OK; one of
// about 1 MB that the modem sends at once is cut as it comes, one character
// past the limit kept, and only its whole entries are taken.
TEST_F(GsmDialogueTest, ListingReadHoldsItsLimitAsTheListingComes)
{
    for (const int count : {3, 2000}) {
        SCOPED_TRACE(count);
        SimLink link(SimProfile(QStringLiteral("--cmgf 1")));
        for (int i = 0; i < count; ++i)
            link.model.addSms("+1555", std::string(480, 'a'));
        merged.GSMCMGLString.Value = QStringLiteral("AT+CMGL=\"ALL\"");
        bool cut = false;
        const QString text = GsmReplyReader::ReadListing(link, merged, cut);
        EXPECT_EQ(link.KeepLimit, LineLink::ReceiveBufferLimit);
        const GsmListing listing = GsmListingReader::Parse(text, cut);
        if (count == 3) {
            EXPECT_FALSE(cut);
            EXPECT_TRUE(text.trimmed().endsWith(QLatin1String("OK"))) << text.right(40).toStdString();
            EXPECT_EQ(listing.Entries.size(), 3);
            EXPECT_TRUE(listing.Complete);
        } else {
            EXPECT_TRUE(cut);
            EXPECT_EQ(text.size(), GsmReplyReader::ListingLimit + 1);
            EXPECT_EQ(listing.Entries.size(), text.count(QLatin1String("+CMGL:")) - 1);
            EXPECT_FALSE(listing.Complete);
        }
    }
}

}  // namespace
