// The raw text delivery over SSH in process, on both engines, over the
// scripted client in virtual time: the verdict table of the response texts,
// macro values quoted for the shell in one pass, pieces at PauseChar, the
// connection lost before the answer, init strings, the message limit's
// reconnect, the response file, batch and row, the outcome order and texts
// of the failovers, and the pause between messages after every road.
#include "connector/DialFormDb.h"
#include "connector/EchoFilter.h"
#include "support/FixtureModes.h"
#include "support/ScriptedSshClient.h"

#include "connector/gsm/GsmDelivery.h"
#include "connector/ssh/SshDelivery.h"
#include "shared/db/mdlDatabaseTemplates.h"

namespace {

class SshRun : public DialFormDb {
protected:
    std::shared_ptr<ScriptedSshClient> ssh = std::make_shared<ScriptedSshClient>();
    // What the far shell prints for each complete line it gets.
    std::function<QByteArray(const QByteArray&)> shell = [](const QByteArray&) { return QByteArray("$ "); };
    int connects = 0;

    void SetUp() override
    {
        DialFormDb::SetUp();
        if (HasFatalFailure())
            return;
        SshDelivery::RegisterProtocols();
        SshDelivery::NewClient = [this] {
            ++connects;
            ssh->channelOpen = true;
            return std::static_pointer_cast<SshClient>(ssh);
        };
        SshDelivery::NewLineClock = [this] { return ssh->clock(); };
        ssh->answer = [this](const QByteArray& in) { return in.endsWith('\r') ? shell(in) : QByteArray(); };
        ssh->answerDelay = 0.15;
    }
    void TearDown() override
    {
        SshDelivery::NewClient = nullptr;
        SshDelivery::NewLineClock = nullptr;
        DialFormDb::TearDown();
    }
    void addSshCarrier(const QString& key, const QString& settings, const QString& body = QString(),
                       const QString& failover = QString(), int limit = 0, int retries = 0)
    {
        db->Execute(QStringLiteral("INSERT INTO \"carriers\" (\"carrier\", \"dial_type\", \"modem_settings\", "
                                   "\"phone_number\", \"username\", \"password\", \"failover\", \"retries\", "
                                   "\"message_limit\", \"max_pin_length\", \"maxchars\") "
                                   "VALUES (?, 'tcp', '22', 'shell.test', 'pager', 'pw', ?, ?, ?, 0, 0)"),
                    -1, {key, failover, retries, limit});
        db->Execute(QStringLiteral("INSERT INTO \"templates\" (\"type\", \"name\", \"settings\", \"subject\", \"body\") "
                                   "VALUES (30, ?, ?, '', ?)"),
                    -1, {key, settings, body});
    }
    int count(const QString& text) const { return ownLog().count(text); }
    // The GSM carrier "GS" behind the shell, its template's text mode and
    // submission form set, with extra template lines before them.
    void addGsmSshCarrier(const QString& extraSettings)
    {
        db->Execute("INSERT INTO \"carriers\" (\"carrier\", \"dial_type\", \"modem_settings\", \"phone_number\", "
                    "\"username\", \"password\", \"failover\", \"retries\", \"message_limit\", \"max_pin_length\", "
                    "\"maxchars\") VALUES ('GS', 'gip', '22', 'shell.test', 'pager', 'pw', '', 0, 0, 0, 160)");
        mdlDatabase::SaveTemplate(30, "GS", extraSettings + "GSMUseCmgf = True\r\nGSMUseCmgs = True\r\n", "", "", *db);
    }
};
ZL_DB_ENGINES(SshRun);

TEST_P(SshRun, JudgesTheAnswerByTheResponseTexts)
{
    struct Case {
        const char* settings;
        const char* answer;
        const char* outcome;  // "sent", "retry", "failed"
        const char* line;     // a line the judgement writes, or ""
    } cases[] = {
        {"", "", "sent", ""},
        {"RawTcpSuccessResponse=DONE42|ok2", "all OK2 here", "sent", "RawTcpSuccessResponse found"},
        {"RawTcpSuccessResponse=DONE42", "nope", "retry", "RawTcpSuccessResponse not found"},
        {"RawTcpSuccessResponse=DONE42||OK2", "OK2", "retry", "RawTcpSuccessResponse not found"},
        {"RawTcpSuccessResponse=", "DONE42", "retry", "RawTcpSuccessResponse not found"},
        {"RawTcpSuccessResponse=DONE42\r\nRawTcpErrorResponse=FAIL", "FAIL", "failed", "RawTcpErrorResponse found"},
        {"RawTcpSuccessResponse=DONE42\r\nRawTcpErrorResponse=FAIL", "FAIL DONE42", "sent", "RawTcpSuccessResponse found"},
        {"RawTcpErrorResponse=FAIL", "fine", "retry", ""},
        {"RawTcpErrorResponse=FAIL", "fail", "failed", "RawTcpErrorResponse found"},
        {"RawTcpSuccessResponse=a1|a2|a3|a4|a5|a6|a7|a8|a9|a10|a11\r\nRawTcpErrorResponse=FAIL", "FAIL", "retry",
         "Too many response texts; only the first 11 are used"},
    };
    int n = 0;
    for (const Case& c : cases) {
        const QString key = QStringLiteral("S%1").arg(n++);
        SCOPED_TRACE(key.toStdString());
        const QByteArray answer = c.answer;
        shell = [answer](const QByteArray&) { return answer; };
        addSshCarrier(key, QString::fromLatin1(c.settings) + "\r\nRawTcpResponseTimeout=2", "echo %Message%\r");
        const int before = count(QString::fromLatin1(c.line));
        const int id = addMessage(key, "page");
        sendPass(key);
        const QString outcome = colFlag(id, "sent") ? (colFlag(id, "error") ? "failed" : "sent") : "retry";
        EXPECT_EQ(outcome, QString::fromLatin1(c.outcome)) << ownLog().toStdString();
        if (*c.line) {
            EXPECT_EQ(count(QString::fromLatin1(c.line)), before + 1);
        }
        EXPECT_FALSE(colFlag(id, "lock"));
    }
    EXPECT_TRUE(ownLog().contains("Connect using RawTCP SSH protocol\r\n"));
    EXPECT_TRUE(ownLog().contains("Host shell.test:22\r\n"));
    EXPECT_TRUE(ownLog().contains("RawTCP SSH Session Started\r\n"));
    EXPECT_TRUE(ownLog().contains("Disconnected from host\r\n"));
    EXPECT_FALSE(ownLog().contains("Disconnected from server"));
}

TEST_P(SshRun, QuotesEveryValueForTheShellInOnePass)
{
    addSshCarrier("Q", "RawTcpSuccessResponse=DONE42\r\nPauseChar=#\r\nPauseTime=500",
                  "printf '%s\\n' %Message% >> \"$HOME/pages.txt\" && echo %Sender%\r");
    shell = [](const QByteArray&) { return QByteArray("DONE42\r\n$ "); };
    db->Execute("UPDATE \"users\" SET \"id\" = '$(id)' WHERE \"user\" = 'bob'");
    const int id = addMessage("Q", QString::fromUtf8("it's $(touch owned) `id`; \"q\" \\ x %Sender% %RecipientId% \x01 end"));
    db->Execute("UPDATE \"messages\" SET \"frm\" = '$(touch owned)'");
    sendPass("Q");
    EXPECT_TRUE(colFlag(id, "sent")) << ownLog().toStdString();
    EXPECT_EQ(ssh->writes.last(),
              QByteArray("printf '%s\\n' 'it'\\''s $(touch owned) `id`; \"q\" \\ x %Sender% %RecipientId%   end' >> "
                         "\"$HOME/pages.txt\" && echo '$(touch owned)'\r"));

    // Pieces at each PauseChar, PauseTime after each, no empty piece.
    ssh->writes.clear();
    const int id2 = addMessage("Q", "a");
    db->Execute("UPDATE \"templates\" SET \"body\" = '#one##two#' WHERE \"name\" = 'Q'");
    shell = [](const QByteArray&) { return QByteArray(); };
    ssh->answer = [](const QByteArray& in) { return in == "two" ? QByteArray("DONE42") : QByteArray(); };
    const qint64 start = ssh->nowMs;
    sendPass("Q");
    EXPECT_EQ(ssh->writes, QList<QByteArray>({"one", "two"}));
    EXPECT_GE(ssh->nowMs - start, 4 * 500);
    EXPECT_TRUE(colFlag(id2, "sent")) << ownLog().toStdString();
}

TEST_P(SshRun, AnEchoingFilterLeavesTheText)
{
    const QString echo = path("echo.txt");
    EchoFilter::Install(path("prog"), echo);
    addSshCarrier("F", "RawTcpSuccessResponse=DONE42\r\n" + EchoFilter::TemplateSettings(echo), "echo %Message%\r");
    shell = [](const QByteArray&) { return QByteArray("DONE42\r\n$ "); };
    const int id = addMessage("F", EchoFilter::Text());
    sendPass("F");
    EXPECT_TRUE(colFlag(id, "sent")) << ownLog().toStdString();
    // The filter is handed the formatted command, exactly as it goes out.
    EXPECT_EQ(ssh->writes.last(), QByteArray("echo '") + EchoFilter::TextBytes() + QByteArray("'\r"));
    EXPECT_EQ(EchoFilter::Seen(echo), ssh->writes.last());
    EXPECT_FALSE(ownLog().contains("Message updated by filter")) << ownLog().toStdString();
}

TEST_P(SshRun, WhatWasNotSentIsAFailedAttemptEvenWithoutResponseTexts)
{
    form->RetryLimit = 5;
    addSshCarrier("L", "", "echo %Message%\r");
    // The shell closes its channel as soon as the text came.
    ssh->onWrite = [this](const QByteArray& in) {
        if (in.startsWith("echo 'page'"))
            ssh->channelOpen = false;
    };
    const int id = addMessage("L", "page");
    sendPass("L");
    EXPECT_FALSE(colFlag(id, "sent"));
    EXPECT_EQ(col(id, "retries"), "1");
    EXPECT_EQ(count("Connection lost\r\n"), 1);
    EXPECT_TRUE(ownLog().contains("Failed Attempt Stn:1 To:bob Frm:alice"));

    // A shell that ends during the wait, without a word (no echo, no prompt).
    shell = [](const QByteArray&) { return QByteArray(); };
    db->Execute("UPDATE \"messages\" SET \"last_try\" = '2000-01-01 00:00:00'");
    ssh->onWrite = [this](const QByteArray& in) {
        if (in.startsWith("echo 'page'"))
            ssh->closeAtMs = ssh->nowMs + 300;
    };
    sendPass("L");
    EXPECT_FALSE(colFlag(id, "sent"));
    EXPECT_EQ(col(id, "retries"), "2");
    EXPECT_EQ(count("Connection lost\r\n"), 2);

    ssh->onWrite = nullptr;
    ssh->sendFails = true;
    db->Execute("UPDATE \"messages\" SET \"last_try\" = '2000-01-01 00:00:00'");
    sendPass("L");
    EXPECT_FALSE(colFlag(id, "sent"));
    EXPECT_EQ(col(id, "retries"), "3");
    EXPECT_EQ(count("Unable to send to host"), 1);
    EXPECT_EQ(count("Connection lost\r\n"), 3);
}

TEST_P(SshRun, InitStringsAndTheMessageLimitReconnect)
{
    addSshCarrier("M", "RawTcpSuccessResponse=DONE42", "echo %Message%\r", QString(), 2);
    db->Execute("UPDATE \"carriers\" SET \"init_string\" = 'stty -echo' WHERE \"carrier\" = 'M'");
    db->Execute("UPDATE \"dialers\" SET \"init_string\" = 'export LANG=C' WHERE \"num\" = 3");
    shell = [](const QByteArray& in) {
        return in.startsWith("stty") ? QByteArray("ERROR\r\n") : in.startsWith("export") ? QByteArray("OK\r\n")
                                                                                          : QByteArray("DONE42\r\n");
    };
    const int a = addMessage("M", "one"), b = addMessage("M", "two"), c = addMessage("M", "three");
    sendPass("M");
    for (int id : {a, b, c}) {
        EXPECT_TRUE(colFlag(id, "sent")) << ownLog().toStdString();
        EXPECT_FALSE(colFlag(id, "lock"));
    }
    EXPECT_EQ(count("Carrier message limit reached, Reconnecting...\r\n"), 1);
    EXPECT_EQ(count("RawTCP SSH Session Started\r\n"), 2);
    EXPECT_EQ(count("connector init string sent\r\n"), 2);
    EXPECT_EQ(count("Unable to send carrier init string\r\n"), 2);
    EXPECT_EQ(ssh->journal.filter("connect ").size(), 2);
    EXPECT_EQ(col(a, "dialer"), "3");
}

TEST_P(SshRun, KeepsTheAnswerInAFileARowAndTheBatch)
{
    const QString folder = path("responses dir");
    FixtureModes::Folder(folder);
    writeFile(folder + "/PSTPROC.BAT", "printf '%s|' \"$#\" \"$1\" >> \"$(dirname \"$1\")/batch.log\"\n");
    addSshCarrier("R", "RawTcpSuccessResponse=DONE42\r\nResponsePath=" + folder + "\r\nResponseRecipient=ops",
                  "echo %Message%\r");
    shell = [](const QByteArray&) { return QByteArray("queued \xe9 DONE42\r\n"); };
    const int id = addMessage("R", "page");
    sendPass("R");
    EXPECT_TRUE(colFlag(id, "sent"));
    const QStringList files = QDir(folder).entryList({"ZLConnector3*.txt"}, QDir::Files);
    ASSERT_EQ(files.size(), 1);
    EXPECT_EQ(readFile(folder + "/" + files[0]), "queued \xe9 DONE42\r\n");
    EXPECT_EQ(readFile(folder + "/batch.log"), ("1|" + folder + "/" + files[0] + "|").toUtf8());
    EXPECT_TRUE(ownLog().contains("Post-processing file: " + folder + "/" + files[0]));
    EXPECT_EQ(value("SELECT COUNT(*) FROM \"messages\" WHERE \"station\" = 7 AND \"user\" = 'ops' AND \"frm\" = 'bob' "
                    "AND \"last_recipient\" = 'bob' AND \"carrier\" = 'R' AND \"scheduled\" = FALSE"),
              "1");
    EXPECT_EQ(value("SELECT \"message\" FROM \"messages\" WHERE \"station\" = 7"), QString::fromUtf8("queued \u00e9 DONE42\r\n"));
    EXPECT_TRUE(ownLog().contains("Response sent to Recipient: ops"));
}

TEST_P(SshRun, FailoverTextsAndTheirOrder)
{
    // At the limit with a recipient failover: the limit and FAILED lines first.
    db->Execute("UPDATE \"users\" SET \"failover\" = 'carol' WHERE \"user\" = 'bob'");
    addSshCarrier("F", "RawTcpSuccessResponse=DONE42");
    const int id = addMessage("F", "page", 2);
    sendPass("F");
    EXPECT_EQ(col(id, "user"), "carol");
    const QString log = messageLog() + ownLog();
    const qsizetype failed = ownLog().indexOf("FAILED Stn:1 To:bob"), moved = ownLog().indexOf("Failover: message redirected to carol recipient.");
    EXPECT_GE(failed, 0) << ownLog().toStdString();
    EXPECT_GT(moved, failed);
    EXPECT_LT(ownLog().indexOf("Message retry limit reached"), failed);

    // A carrier failover moves the message without a FAILED line.
    addSshCarrier("G", "RawTcpSuccessResponse=DONE42", QString(), "G2");
    const int id2 = addMessage("G", "page", 2);
    sendPass("G");
    EXPECT_EQ(col(id2, "carrier"), "G2");
    EXPECT_TRUE(ownLog().contains("Failover: message redirected to G2 carrier.\r\n"));
    EXPECT_FALSE(ownLog().contains("FAILED Stn:1 To:bob Frm:alice DB Msg:page Sent Msg:page\r\n" "Failover: message redirected to G2"));
    // A message's failover lines are the monitor's and the disk log's only.
    EXPECT_FALSE(messageLog().contains("Failover: message redirected to")) << messageLog().toStdString();

    // A carrier at its own limit fails over every row, with no notice.
    addSshCarrier("H", "", QString(), "H2", 0, 2);
    ssh->connectResult = 0;
    const int id3 = addMessage("H", "page");
    const int noticesBefore = int(notices().size());
    sendPass("H");
    EXPECT_TRUE(messageLog().contains("Carrier failover: messages redirected from: H to: H2"));
    EXPECT_TRUE(ownLog().contains("Unable to connect to carrier\r\n"));
    EXPECT_EQ(col(id3, "carrier"), "H2");
    EXPECT_EQ(int(notices().size()), noticesBefore);
}

// Raw AT commands of the GSM road over SSH: the shell's answer to a command
// sent whole is read (for up to 5 s) before the row is done, a marker in
// the other letter case still cuts the command, and the success notice
// carries the command as queued, also when it went out in pieces.
TEST_P(SshRun, RawAtCommandsOfTheGsmRoad)
{
    GsmDelivery::RegisterProtocols();
    shell = [](const QByteArray& line) { return line.startsWith("AT+CSCA") ? QByteArray() : QByteArray("OK\r\n"); };
    ssh->onWrite = [this](const QByteArray& d) {
        if (d == "AT+CSCA=1\r")
            ssh->arriveAfter(3, "+CSCA: SEEN\r\n");
    };
    addGsmSshCarrier("PauseChar = P\r\nPauseTime = 100\r\n");
    const int whole = addMessage("GS", "AT+CSCA=1");
    const int pieces = addMessage("GS", "ATpZ");
    db->Execute("UPDATE \"messages\" SET \"station\" = 0, \"frm\" = 'SendATCommand'");
    sendPass("GS");
    EXPECT_TRUE(colFlag(whole, "sent"));
    EXPECT_TRUE(colFlag(pieces, "sent"));
    EXPECT_TRUE(ssh->writes.contains("AT+CSCA=1\r"));
    const qsizetype at = ssh->writes.indexOf("AT");
    ASSERT_GE(at, 0) << QByteArrayList(ssh->writes).join('|').toStdString();
    EXPECT_EQ(ssh->writes.value(at + 1), "Z\r");
    const QString log = plainLog();
    const qsizetype answer = log.indexOf("+CSCA: SEEN"), done = log.indexOf("SUCCESSFUL Stn:0 To:bob Frm:SendATCommand Msg:AT+CSCA=1");
    EXPECT_GE(answer, 0) << log.toStdString();
    EXPECT_LT(answer, done);
    const QStringList n = notices();
    EXPECT_TRUE(n.contains("success:%ErrorMessage%|AT+CSCA=1")) << n.join('\n').toStdString();
    EXPECT_TRUE(n.contains("success:%ErrorMessage%|ATpZ")) << n.join('\n').toStdString();
}

// A raw command after a message that the filter aborted, the first of its
// run: nothing was sent, yet that message's merge is the one in force, so
// the recipient template's marker cuts the command and its pause passes on
// the line's clock between the two pieces.
TEST_P(SshRun, ARawCommandAfterAnAbortedMessageTakesThatMessagesMerge)
{
    GsmDelivery::RegisterProtocols();
    QList<QPair<qint64, QByteArray>> timedWrites;
    ssh->onWrite = [&](const QByteArray& d) { timedWrites.append({ssh->nowMs, d}); };
    ssh->answer = [](const QByteArray& in) { return in.endsWith('\r') ? QByteArray("\r\nOK\r\n") : QByteArray(); };
    writeFile(path("prog/zlfilter"), "#!/bin/sh\nfor a; do w=\"$a\"; done\nprintf '~~~ABORT~~~' > \"$w\"\n");
    QFile::setPermissions(path("prog/zlfilter"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    writeFile(path("abort.txt"), "abort");
    addGsmSshCarrier("");
    mdlDatabase::SaveTemplate(40, "bob",
                              "PauseChar = #\r\nPauseTime = 4000\r\nFilter = " + path("abort.txt") +
                                  "\r\nUseFilterDll = False\r\n",
                              "", "", *db);
    const int aborted = addMessage("GS", "Door open");
    const int command = addMessage("GS", "AT+CSCA?#AT");
    db->Execute("UPDATE \"messages\" SET \"frm\" = 'SendATCommand', \"station\" = 0 WHERE \"message_id\" = ?", -1,
                {command});
    sendPass("GS");
    EXPECT_EQ(col(aborted, "message"), "ABORTED Door open");
    EXPECT_TRUE(colFlag(command, "sent"));
    EXPECT_FALSE(ssh->writes.contains("AT+CSCA?#AT\r")) << QByteArrayList(ssh->writes).join('|').toStdString();
    qsizetype first = 0;
    while (first < timedWrites.size() && timedWrites[first].second != "AT+CSCA?")
        ++first;
    ASSERT_LT(first + 1, timedWrites.size()) << QByteArrayList(ssh->writes).join('|').toStdString();
    EXPECT_EQ(timedWrites[first + 1].second, "AT\r");
    EXPECT_GE(timedWrites[first + 1].first - timedWrites[first].first, 4000);
}

// The carrier template's InterMessageDelay comes after every road of the
// claim loop, on the line's clock, before the next message goes out: after
// an SMS, a raw command, a refused raw command and a row whose recipient is
// missing on the GSM road, after a missing recipient on the raw text road;
// each the first row of its run, before any message was formatted.
TEST_P(SshRun, PausesBeforeTheNextMessageAfterEveryRoad)
{
    GsmDelivery::RegisterProtocols();
    QList<QPair<qint64, QByteArray>> timedWrites;
    ssh->onWrite = [&](const QByteArray& d) { timedWrites.append({ssh->nowMs, d}); };
    // A modem, or a shell: every line is answered OK, an SMS text with its
    // reference.
    ssh->answer = [](const QByteArray& in) {
        if (in.endsWith('\x1a'))
            return QByteArray("\r\n+CMGS: 7\r\n\r\nOK\r\n");
        return in.endsWith('\r') ? QByteArray("\r\nOK\r\n") : QByteArray();
    };
    addGsmSshCarrier("InterMessageDelay = 8000\r\n");
    // The raw text road writes its carrier's init string when it connects.
    addSshCarrier("RS", "InterMessageDelay = 8000", "echo %Message%\r");
    db->Execute("UPDATE \"carriers\" SET \"init_string\" = 'stty -echo' WHERE \"carrier\" = 'RS'");
    const struct {
        const char* road;
        const char* carrier;
        const char* entry;  // how the next message's first line begins
        const char* user;
        const char* frm;
        int station;
    } cases[] = {
        {"an SMS", "GS", "AT+CMGS=", "bob", "alice", 1},
        {"a raw command", "GS", "AT+CMGS=", "bob", "SendATCommand", 0},
        {"a refused raw command", "GS", "AT+CMGS=", "bob", "SendATCommand", 2},
        {"a missing recipient", "GS", "AT+CMGS=", "nobody", "alice", 1},
        {"a missing recipient of the raw text road", "RS", "echo ", "nobody", "alice", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.road);
        const QString carrier = QLatin1String(c.carrier);
        const int first = addMessage(carrier, "AT+CFUN=1,1", 0, QString(), QLatin1String(c.user));
        db->Execute("UPDATE \"messages\" SET \"frm\" = ?, \"station\" = ? WHERE \"message_id\" = ?", -1,
                    {QLatin1String(c.frm), c.station, first});
        const int next = addMessage(carrier, "Door open");
        timedWrites.clear();
        sendPass(carrier);
        EXPECT_TRUE(colFlag(first, "sent"));
        EXPECT_TRUE(colFlag(next, "sent")) << ownLog().toStdString();
        // The next message's first line (the pass's last entry) and the line
        // written before it.
        qsizetype at = timedWrites.size() - 1;
        while (at > 0 && !timedWrites[at].second.startsWith(c.entry))
            --at;
        ASSERT_GT(at, 0);
        EXPECT_GE(timedWrites[at].first - timedWrites[at - 1].first, 8000)
            << timedWrites[at - 1].second.toStdString() << " then " << timedWrites[at].second.toStdString();
    }
}

// With Obfuscate_Msg_Chars on, a raw command of the SSH road is sent as a
// command, not as message text: its Sent line reads as written, and only
// its SUCCESSFUL line is masked. A SIM PIN in it shows in no line of the
// own log, the message log or the monitor, nor in the notice, though the
// shell echoes it.
TEST_P(SshRun, RawAtCommandsUnderObfuscationHideOnlyTheirPin)
{
    GsmDelivery::RegisterProtocols();
    catchMonitor();
    ctx().Obfuscate_Msg_Chars = 2;
    shell = [](const QByteArray& line) { return line + "\r\nOK\r\n"; };
    addGsmSshCarrier("");
    const int plain = addMessage("GS", "AT+CSCA?");
    const int pin = addMessage("GS", "AT+CPIN=73194286");
    db->Execute("UPDATE \"messages\" SET \"station\" = 0, \"frm\" = 'SendATCommand'");
    sendPass("GS");
    EXPECT_TRUE(colFlag(plain, "sent"));
    EXPECT_TRUE(colFlag(pin, "sent"));
    EXPECT_TRUE(ssh->writes.contains("AT+CPIN=73194286\r"));
    const QString own = plainLog();
    EXPECT_TRUE(own.contains("\nSent:AT+CSCA?<CR>\n")) << own.toStdString();
    EXPECT_TRUE(own.contains("\nSent:AT+CPIN=(CENSORED)<CR>\n")) << own.toStdString();
    EXPECT_TRUE(own.contains("AT+CPIN=(CENSORED)<CR><CR><LF>OK")) << "the echo in a Received line";
    // The masked form of the command with its PIN hidden, so that the mask's
    // last characters are not the PIN's.
    const QString maskedPin = "AT" + QString(14, u'.') + "D)";
    for (const QString& lines : {own, messageLog()}) {
        EXPECT_TRUE(lines.contains("SUCCESSFUL Stn:0 To:bob Frm:SendATCommand Msg:AT....A?")) << lines.toStdString();
        EXPECT_TRUE(lines.contains("SUCCESSFUL Stn:0 To:bob Frm:SendATCommand Msg:" + maskedPin)) << lines.toStdString();
        EXPECT_FALSE(lines.contains("73194286")) << lines.toStdString();
    }
    const QStringList n = notices();
    // The notice's command ends with its CR: one more character masked.
    EXPECT_TRUE(n.contains("success:%ErrorMessage%|AT" + QString(15, u'.') + ")")) << n.join('\n').toStdString();
    EXPECT_FALSE(n.join('\n').contains("73194286"));
    ASSERT_TRUE(waitFor([&] { return monitorCount() > 0; }, 3000));
    for (const QByteArray& d : monitor->received())
        EXPECT_FALSE(d.contains("73194286")) << d.toStdString();
}

}  // namespace
