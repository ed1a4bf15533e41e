// The raw serial run in process, on both engines, in real time against the
// raw device double on a socat pty as COM6: pause pieces answered one by one
// and the last answer judged, the response file (in a folder with a blank)
// with its post-processing batch and the response row, an error text's
// permanent failure; a silent device without texts; the message limit's
// reconnection; a port that does not open; and on a dialled line the
// refusal of a text holding the modem's escape sequence while the next
// message goes out.
#include "connector/DialFormDb.h"
#include "connector/EchoFilter.h"

#include "connector/ucp/UcpDelivery.h"
#include "shared/registry/Registry.h"
#include "shared/registry/mdlZLRegistry.h"
#include "shared/serial/modCOMM.h"
#include "support/FixtureModes.h"
#include "support/PtyPair.h"
#include "support/PythonPeer.h"
#include "support/Wait.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

struct Record {
    QString kind;
    QByteArray bytes;
    double t;
};

class SerialRun : public DialFormDb {
protected:
    void SetUp() override
    {
        DialFormDb::SetUp();
        if (HasFatalFailure())
            return;
        if (!PtyPair::available())
            GTEST_SKIP() << "socat missing";
        // The device answers in real time: the run's waits must be real too.
        ctx().pauseHook = nullptr;
        UcpDelivery::RegisterProtocols();
        mdlZLRegistry::CreateKey(mdlZLRegistry::PortsKey, HKEY_LOCAL_MACHINE);
        mdlZLRegistry::SetValue(mdlZLRegistry::PortsKey, QStringLiteral("COM6"), VbValue(path("com6")), REG_SZ);
        db->Execute(QStringLiteral("UPDATE \"dialers\" SET \"port\" = 6, \"direct\" = TRUE, \"init_string\" = '' WHERE \"num\" = 3"));
        db->Execute(QStringLiteral("INSERT INTO \"carriers\" (\"carrier\", \"dial_type\", \"modem_settings\", "
                                   "\"phone_number\", \"failover\", \"retries\", \"message_limit\", \"max_pin_length\", "
                                   "\"maxchars\") VALUES ('SER1', 'ser', '9600,n,8,1', '5550100', '', 0, 0, 0, 160)"));
    }
    void TearDown() override
    {
        modCOMM::CloseAll();
        DialFormDb::TearDown();
    }
    void startDevice(const QStringList& replies)
    {
        ASSERT_TRUE(pair.start(path("com6"), path("far")));
        QStringList args{"--device", path("far"), "--journal", path("dev.jsonl")};
        for (const QString& r : replies)
            args << "--reply" << r;
        ASSERT_TRUE(device.start("raw/rawdev.py", args)) << device.errors().toStdString();
    }
    void settings(const QString& text)
    {
        db->Execute(QStringLiteral("INSERT INTO \"templates\" (\"type\", \"name\", \"settings\", \"subject\", \"body\") "
                                   "VALUES (30, 'SER1', ?, '', '')"),
                    -1, {text});
    }
    QList<Record> journal()
    {
        QList<Record> out;
        for (const QByteArray& line : readFile(path("dev.jsonl")).split('\n')) {
            if (line.isEmpty())
                continue;
            const QJsonObject o = QJsonDocument::fromJson(line).object();
            out << Record{o["kind"].toString(), QByteArray::fromHex(o["hex"].toString().toLatin1()), o["t"].toDouble()};
        }
        return out;
    }
    QList<QByteArray> records()
    {
        QList<QByteArray> out;
        for (const Record& r : journal())
            if (r.kind == "record")
                out << r.bytes;
        return out;
    }
    PtyPair pair;
    PythonPeer device;
};
ZL_DB_ENGINES(SerialRun);

// "12#34" goes out as two pieces 0.3 s apart, each answered; the second
// answer is the one judged and kept. The next message's "NAK" is an error
// text: failed for good, its answer kept too. On a direct line "+++" is text.
TEST_P(SerialRun, PiecesAnswersAndTheResponseKit)
{
    startDevice({"ack 1", "ack 2", "NAK", "ack 3"});
    const QString folder = path("resp ponses");
    FixtureModes::Folder(folder);
    writeFile(folder + "/pstproc.bat", "printf '%s\\n' \"$#\" \"$1\" >> \"$(dirname \"$1\")/args.out\"\n");
    settings("RawSerialSuccessResponse=ACK\r\nRawSerialErrorResponse=nak\r\nRawSerialResponseTimeout=5\r\n"
             "PauseChar=#\r\nPauseTime=300\r\nResponsePath=  " + folder + "\r\nResponseRecipient=ops\r\n");
    const int split = addMessage("SER1", "12#34");
    const int refused = addMessage("SER1", "bad one");
    const int escape = addMessage("SER1", "a+++b");
    sendPass("SER1");

    EXPECT_TRUE(colFlag(split, "sent"));
    EXPECT_FALSE(colFlag(split, "error"));
    EXPECT_TRUE(colFlag(refused, "sent"));
    EXPECT_TRUE(colFlag(refused, "error"));
    EXPECT_TRUE(colFlag(escape, "sent"));
    EXPECT_FALSE(colFlag(escape, "error"));
    ASSERT_TRUE(waitFor([&] { return records().size() >= 4; }, 10000));
    const QList<Record> j = journal();
    EXPECT_EQ(records(), (QList<QByteArray>{"12", "34", "bad one", "a+++b"}));
    EXPECT_GE(j[1].t - j[0].t, 0.3);

    const QStringList files = QDir(folder).entryList({"*.txt"}, QDir::Files, QDir::Name);
    ASSERT_EQ(files.size(), 3);
    QList<QByteArray> answers;
    for (const QString& f : files)
        answers << readFile(folder + "/" + f);
    std::sort(answers.begin(), answers.end());
    EXPECT_EQ(answers, (QList<QByteArray>{"NAK", "ack 2", "ack 3"}));
    // The batch gets the file's path as one argument, blank and all.
    const QStringList args = QString::fromUtf8(readFile(folder + "/args.out")).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(args.size(), 6);
    EXPECT_EQ(args[0], "1");
    EXPECT_TRUE(args[1].startsWith(folder + "/ZLConnector3")) << args[1].toStdString();
    EXPECT_EQ(value("SELECT COUNT(*) FROM \"messages\" WHERE \"station\" = 7 AND \"user\" = 'ops' AND \"frm\" = 'bob' "
                    "AND \"carrier\" = 'SER1' AND \"scheduled\" = FALSE"),
              "3");
    EXPECT_EQ(value("SELECT COUNT(*) FROM \"messages\" WHERE \"station\" = 7 AND \"message\" = 'NAK'"), "1");

    const QString log = ownLog();
    EXPECT_TRUE(log.contains("Connect using RawSerial protocol\r\n"));
    EXPECT_TRUE(log.contains("Connected to carrier\r\n"));
    EXPECT_EQ(log.count("RawSerialSuccessResponse found\r\n"), 2);
    EXPECT_EQ(log.count("RawSerialSuccessResponse not found\r\n"), 1);
    EXPECT_EQ(log.count("RawSerialErrorResponse found\r\n"), 1);
    EXPECT_EQ(log.count("Message sent\r\n"), 2);
    EXPECT_TRUE(log.contains("Permanent failure. Message will not be retried"));
    EXPECT_TRUE(log.contains("Post-processing file: " + folder + "/ZLConnector3"));
    EXPECT_FALSE(log.contains("Hanging up modem"));
    EXPECT_FALSE(log.contains("Attempting to reset"));
    const QString messages = messageLog();
    EXPECT_TRUE(messages.contains("SUCCESSFUL Stn:1 To:bob Frm:alice DB Msg:12#34 Sent Msg:1234"));
    EXPECT_TRUE(messages.contains("FAILED Stn:1 To:bob Frm:alice DB Msg:bad one Sent Msg:bad one"));
}

// Without texts a silent device still takes the message (after the wait),
// and the empty answer is kept as an empty file. With Obfuscate_Msg_Chars
// the debug line of the written text is masked like the outcome lines.
TEST_P(SerialRun, AnEchoingFilterLeavesTheText)
{
    startDevice({""});
    const QString echo = path("echo.txt");
    EchoFilter::Install(path("prog"), echo);
    settings(EchoFilter::TemplateSettings(echo));
    const int id = addMessage("SER1", EchoFilter::Text());
    sendPass("SER1");
    EXPECT_TRUE(colFlag(id, "sent"));
    EXPECT_ECHOED_UNCHANGED(echo, ownLog(), false);
}

TEST_P(SerialRun, SilentDeviceWithoutTexts)
{
    ctx().Obfuscate_Msg_Chars = 1;
    startDevice({""});
    const QString folder = path("resp");
    FixtureModes::Folder(folder);
    settings("ResponsePath=" + folder + "/\r\n");
    const int id = addMessage("SER1", "quiet");
    sendPass("SER1");
    EXPECT_TRUE(colFlag(id, "sent"));
    EXPECT_FALSE(colFlag(id, "error"));
    const QStringList files = QDir(folder).entryList({"*.txt"}, QDir::Files);
    ASSERT_EQ(files.size(), 1);
    EXPECT_EQ(QFileInfo(folder + "/" + files[0]).size(), 0);
    EXPECT_EQ(value("SELECT COUNT(*) FROM \"messages\" WHERE \"station\" = 7"), "0");
    ctx().Obfuscate_Msg_Chars = 0;
    EXPECT_TRUE(ownLog().contains("Sent:q...t\r\n")) << ownLog().toStdString();
    EXPECT_FALSE(ownLog().contains("quiet"));
}

// message_limit 1: the second message is taken up again on a new
// connection (a direct line: no hang-up or reset between) and the first of it.
TEST_P(SerialRun, MessageLimitReconnectsWithTheMessageInHand)
{
    startDevice({"ack"});
    db->Execute(QStringLiteral("UPDATE \"carriers\" SET \"message_limit\" = 1 WHERE \"carrier\" = 'SER1'"));
    settings("RawSerialSuccessResponse=ack\r\nRawSerialResponseTimeout=5\r\n");
    const int one = addMessage("SER1", "one");
    const int two = addMessage("SER1", "two");
    sendPass("SER1");
    EXPECT_TRUE(colFlag(one, "sent"));
    EXPECT_TRUE(colFlag(two, "sent"));
    EXPECT_FALSE(colFlag(two, "error"));
    ASSERT_TRUE(waitFor([&] { return records().size() >= 2; }, 10000));
    EXPECT_EQ(records(), (QList<QByteArray>{"one", "two"}));
    const QString log = ownLog();
    EXPECT_EQ(log.count("Carrier message limit reached, Reconnecting...\r\n"), 1);
    EXPECT_EQ(log.count("Connected to carrier\r\n"), 2);
    EXPECT_EQ(log.count("Connect using RawSerial protocol\r\n"), 1);
    EXPECT_EQ(log.count("Working on message to: bob"), 2);
}

// A port that does not open is no connection: nothing is claimed and the
// carrier counts a failed run.
TEST_P(SerialRun, PortThatDoesNotOpen)
{
    const int id = addMessage("SER1", "nowhere");
    sendPass("SER1");
    EXPECT_FALSE(colFlag(id, "sent"));
    EXPECT_FALSE(colFlag(id, "lock"));
    EXPECT_EQ(col(id, "retries"), "0");
    EXPECT_EQ(value("SELECT \"retries\" FROM \"carriers\" WHERE \"carrier\" = 'SER1'"), "1");
    const QString log = ownLog();
    EXPECT_TRUE(log.contains("Unable to open COM6 - port in use or doesn't exist\r\n")) << log.toStdString();
    EXPECT_TRUE(log.contains("Unable to connect\r\n"));
    EXPECT_FALSE(messageLog().contains("SUCCESSFUL"));
}

// On a dialled line "+++" would drop the modem to command mode and the rest
// would run as commands: that message fails for good unwritten, the next one
// goes out on the same call.
TEST_P(SerialRun, DialledLineRefusesTheModemEscape)
{
    startDevice({"ok"});
    db->Execute(QStringLiteral("UPDATE \"dialers\" SET \"direct\" = FALSE WHERE \"num\" = 3"));
    const int escape = addMessage("SER1", "x +++ ATH0");
    const int plain = addMessage("SER1", "plain");
    sendPass("SER1");
    EXPECT_TRUE(colFlag(escape, "sent"));
    EXPECT_TRUE(colFlag(escape, "error"));
    EXPECT_TRUE(colFlag(plain, "sent"));
    EXPECT_FALSE(colFlag(plain, "error"));
    ASSERT_TRUE(waitFor([&] { return !records().isEmpty(); }, 10000));
    EXPECT_EQ(records(), (QList<QByteArray>{"plain"}));
    QList<QByteArray> lines;
    for (const Record& r : journal())
        if (r.kind == "line")
            lines << r.bytes;
    ASSERT_GE(lines.size(), 2);
    EXPECT_EQ(lines[0], "AT\r");
    EXPECT_EQ(lines[1], "ATDT5550100\r");
    const QString log = ownLog();
    EXPECT_TRUE(log.contains("Message holds the modem escape sequence\r\n"));
    EXPECT_TRUE(log.contains("Permanent failure. Message will not be retried"));
    EXPECT_TRUE(log.contains("Attempting to reset connection\r\n"));
    EXPECT_TRUE(log.contains("Connection reset\r\n"));
    EXPECT_TRUE(log.contains("Hanging up modem"));
    EXPECT_FALSE(log.contains("Sent:x +++"));
}

// A message without a recipient row writes no record; its FAILED line
// carries the stored text alone.
TEST_P(SerialRun, AMessageWithoutARecipientRowWritesNothing)
{
    startDevice({"ack 1"});
    const int lost = addMessage("SER1", "lost", 0, "", "nobody");
    sendPass("SER1");
    EXPECT_TRUE(colFlag(lost, "error"));
    EXPECT_TRUE(records().isEmpty());
    EXPECT_TRUE(messageLog().contains("FAILED Stn:1 To:nobody Frm:alice Msg:lost\r\n")) << messageLog().toStdString();
}

}  // namespace
