// The TAP-over-TCP run in process, on both engines, against a scripted
// terminal on the test's own event loop: a rejected message (RS) with its
// retries past the limit while the next message still goes out; the block
// limit's reconnect inside a message, and a reconnect that fails, which
// leaves the row claimed and ends the claims; connector 1 leaving a line
// that dial-up networking holds; a recipient's maxchars of 0 or below cuts
// nothing; a message whose second packet is never accepted is not delivered.
#include "connector/DialFormDb.h"

#include "connector/tap/TapDelivery.h"

#include <QEventLoop>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

namespace {

// A paging terminal: "ID=" on each CR, ACK and the go-ahead for a login,
// each block answered from blockAnswers (the last repeats). Refuses
// connections past acceptConnections by no longer listening.
class TapTerminal {
public:
    QStringList blockAnswers{"ack"};
    bool refuseLogin = false;  // NAK CR to every login
    int acceptConnections = 100;
    int connections = 0;
    QStringList events;

    TapTerminal()
    {
        server.listen(QHostAddress::LocalHost, 0);
        port = server.serverPort();
        QObject::connect(&server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* s = server.nextPendingConnection()) {
                ++connections;
                events << QStringLiteral("connect");
                if (connections >= acceptConnections)
                    server.close();
                auto buffer = std::make_shared<QByteArray>();
                QObject::connect(s, &QTcpSocket::readyRead, [this, s, buffer] {
                    *buffer += s->readAll();
                    serve(s, *buffer);
                });
                QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            }
        });
    }
    quint16 port = 0;

private:
    QTcpServer server;
    int blocks = 0;

    void serve(QTcpSocket* s, QByteArray& b)
    {
        while (!b.isEmpty()) {
            if (b.startsWith('\r')) {
                b.remove(0, 1);
                s->write("ID=\r");
            } else if (b.startsWith("\x1bPG1")) {
                const qsizetype cr = b.indexOf('\r');
                if (cr < 0)
                    return;
                b.remove(0, cr + 1);
                events << QStringLiteral("login");
                s->write(refuseLogin ? "\x15\r" : "\x06\r\x1b[p\r");
            } else if (b.startsWith('\x02')) {
                qsizetype end = -1;
                for (qsizetype i = 1; i < b.size(); ++i)
                    if (b[i] == '\x03' || b[i] == '\x1f') {
                        end = i;
                        break;
                    }
                if (end < 0 || b.size() < end + 5)
                    return;
                events << QStringLiteral("block ") + QString::fromLatin1(b.mid(1, end - 1));
                b.remove(0, end + 5);
                const QString a = blockAnswers.at(std::min<qsizetype>(blocks++, blockAnswers.size() - 1));
                s->write(a == "rs" ? "\x1e\r" : a == "nak" ? "\x15\r" : "\x06\r");
            } else if (b.startsWith("\x04\r")) {
                b.remove(0, 2);
                events << QStringLiteral("eot");
            } else {
                b.remove(0, 1);
            }
        }
    }
};

class TapRunTest : public DialFormDb {
protected:
    void SetUp() override
    {
        DialFormDb::SetUp();
        if (HasFatalFailure())
            return;
        TapDelivery::RegisterProtocols();
        // Pauses run the event loop briefly: the terminal answers at once,
        // and a refused connection's 150 pauses pass in a moment.
        ctx().pauseHook = [](double seconds) {
            QEventLoop loop;
            QTimer::singleShot(int(std::min(seconds, 0.005) * 1000) + 1, &loop, &QEventLoop::quit);
            loop.exec();
        };
    }
    void addTapCarrier(const QString& key, quint16 port, int limit)
    {
        db->Execute(QStringLiteral("INSERT INTO \"carriers\" (\"carrier\", \"dial_type\", \"modem_settings\", "
                                   "\"phone_number\", \"password\", \"retries\", \"message_limit\", \"max_pin_length\", "
                                   "\"maxchars\") VALUES (?, 'tip', ?, '127.0.0.1', 'pw', 0, ?, 0, 160)"),
                    -1, {key, QString::number(port), limit});
    }
    QString carrierRetries(const QString& key)
    {
        return value(QStringLiteral("SELECT \"retries\" FROM \"carriers\" WHERE \"carrier\" = '%1'").arg(key));
    }
};
ZL_DB_ENGINES(TapRunTest);

TEST_P(TapRunTest, RejectedMessageGoesPastTheLimitAndTheNextFollows)
{
    TapTerminal t;
    t.blockAnswers = {"rs", "ack"};
    addTapCarrier("T1", t.port, 0);
    const int rejected = addMessage("T1", "first");
    const int next = addMessage("T1", "second");
    sendPass("T1");
    EXPECT_TRUE(colFlag(rejected, "sent"));
    EXPECT_TRUE(colFlag(rejected, "error"));
    EXPECT_EQ(col(rejected, "retries"), QString::number(form->RetryLimit + 1));
    EXPECT_TRUE(colFlag(next, "sent"));
    EXPECT_FALSE(colFlag(next, "error"));
    EXPECT_EQ(t.connections, 1);
    EXPECT_EQ(t.events, QStringList({"connect", "login", "block 555\rfirst\r", "block 555\rsecond\r", "eot"}));
    const QString own = ownLog();
    EXPECT_TRUE(own.contains("Bad ID or message content. Message aborted"));
    EXPECT_TRUE(own.contains("Permanent failure. Message will not be retried"));
    EXPECT_FALSE(own.contains("Message not accepted"));
    EXPECT_TRUE(messageLog().contains("FAILED Stn:1 To:bob Frm:alice DB Msg:first Sent Msg:first"));
    EXPECT_EQ(carrierRetries("T1"), "0");
}

// message_limit 1 with a message of two packets: the second goes out over a
// new connection, without its pager id only when it is a middle block.
TEST_P(TapRunTest, BlockLimitReconnectsInsideTheMessage)
{
    TapTerminal t;
    addTapCarrier("T1", t.port, 1);
    db->Execute(QStringLiteral("UPDATE \"users\" SET \"maxchars\" = 400 WHERE \"user\" = 'bob'"));
    const int id = addMessage("T1", QString(100, 'a') + ' ' + QString(100, 'b'));
    sendPass("T1");
    EXPECT_TRUE(colFlag(id, "sent"));
    EXPECT_FALSE(colFlag(id, "error"));
    EXPECT_EQ(t.connections, 2);
    ASSERT_EQ(t.events.size(), 8) << t.events.join('|').toStdString();
    EXPECT_EQ(t.events.mid(0, 2), QStringList({"connect", "login"}));
    EXPECT_TRUE(t.events[2].startsWith("block 555\r1of2:"));
    EXPECT_EQ(t.events.mid(3, 3), QStringList({"eot", "connect", "login"}));
    EXPECT_TRUE(t.events[6].startsWith("block 555\r2of2:"));
    EXPECT_EQ(t.events[7], "eot");
    EXPECT_EQ(ownLog().count("Carrier message limit reached, Reconnecting..."), 1);
    EXPECT_EQ(ownLog().count("Disconnected from server"), 2);
}

// The reconnect is refused: the message keeps its claim for the minute
// release, gets no outcome, no further row is claimed, and the run counts
// as a failed connection.
TEST_P(TapRunTest, FailedReconnectLeavesTheRowClaimed)
{
    TapTerminal t;
    t.acceptConnections = 1;
    addTapCarrier("T1", t.port, 1);
    db->Execute(QStringLiteral("UPDATE \"users\" SET \"maxchars\" = 400 WHERE \"user\" = 'bob'"));
    const int id = addMessage("T1", QString(100, 'a') + ' ' + QString(100, 'b'));
    const int later = addMessage("T1", "later");
    sendPass("T1");
    EXPECT_FALSE(colFlag(id, "sent"));
    EXPECT_TRUE(colFlag(id, "lock"));
    EXPECT_EQ(col(id, "dialer"), "3");
    EXPECT_EQ(col(id, "retries"), "0");
    EXPECT_FALSE(colFlag(later, "lock"));
    EXPECT_FALSE(colFlag(later, "sent"));
    EXPECT_EQ(t.connections, 1);
    EXPECT_FALSE(messageLog().contains("SUCCESSFUL"));
    EXPECT_FALSE(messageLog().contains("FAILED"));
    EXPECT_FALSE(ownLog().contains("No more pending messages"));
    EXPECT_EQ(carrierRetries("T1"), "1");
}

// retries 3 and a terminal that refuses every login: the carrier's count
// goes 1, 2, 3, then the fourth run marks the pending rows bad and leaves 0;
// a row another connector holds stays with it.
TEST_P(TapRunTest, ARecipientLimitOfZeroOrBelowCutsNothing)
{
    for (const int maxchars : {0, -5}) {
        TapTerminal t;
        addTapCarrier("T1", t.port, 0);
        db->Execute(QStringLiteral("UPDATE \"users\" SET \"maxchars\" = ? WHERE \"user\" = 'bob'"), -1, {maxchars});
        const int id = addMessage("T1", "the whole text");
        sendPass("T1");
        EXPECT_TRUE(colFlag(id, "sent")) << maxchars;
        EXPECT_TRUE(t.events.contains("block 555\rthe whole text\r")) << t.events.join('|').toStdString();
        db->Execute(QStringLiteral("DELETE FROM \"carriers\""));
    }
}

TEST_P(TapRunTest, AMessageIsDeliveredOnlyWhenEveryPacketWasAccepted)
{
    // The first packet is taken, the second's block is refused every time.
    TapTerminal t;
    t.blockAnswers = {"ack", "nak"};
    addTapCarrier("T1", t.port, 0);
    db->Execute(QStringLiteral("UPDATE \"users\" SET \"maxchars\" = 400 WHERE \"user\" = 'bob'"));
    const int id = addMessage("T1", QString(100, 'a') + ' ' + QString(100, 'b'));
    sendPass("T1");
    EXPECT_FALSE(colFlag(id, "sent"));
    EXPECT_EQ(col(id, "retries"), "1");
    EXPECT_FALSE(colFlag(id, "lock"));
    EXPECT_TRUE(t.events.join('|').contains("block 555\r2of2:")) << t.events.join('|').toStdString();
    EXPECT_FALSE(messageLog().contains("SUCCESSFUL"));
}

TEST_P(TapRunTest, RefusedLoginsCountUpToTheCarrierLimit)
{
    TapTerminal t;
    t.refuseLogin = true;
    form->RetryLimit = 3;
    addTapCarrier("T1", t.port, 0);
    const int pending = addMessage("T1", "pending");
    const int held = addMessage("T1", "held", 0, QString(), QStringLiteral("bob"), 5, true);
    for (const char* expected : {"1", "2", "3", "0"}) {
        sendPass("T1");
        EXPECT_EQ(carrierRetries("T1"), expected);
        EXPECT_FALSE(ownLog().contains("No more pending messages"));
    }
    EXPECT_EQ(t.events.count("eot"), 0);  // nothing goes to a terminal that refused
    EXPECT_TRUE(colFlag(pending, "sent"));
    EXPECT_TRUE(colFlag(pending, "error"));
    EXPECT_FALSE(colFlag(held, "sent"));
    EXPECT_TRUE(colFlag(held, "lock"));
    EXPECT_EQ(col(held, "dialer"), "5");
    EXPECT_EQ(ownLog().count("Carrier retry limit reached. Marking pending messages as bad"), 1);
    EXPECT_TRUE(messageLog().contains("FAILED Stn:1 To:bob Frm:alice Msg:pending"));
}

TEST_P(TapRunTest, ConnectorOneLeavesALineThatDialUpHolds)
{
    mdlDial::ConnectorNumber = 1;
    db->Execute(QStringLiteral("UPDATE \"control\" SET \"dialer1_in_use\" = TRUE"));
    form->Dialer1InUse = form->UseDun = form->CoordinateDun = true;
    db->Execute(QStringLiteral("INSERT INTO \"carriers\" (\"carrier\", \"dial_type\", \"modem_settings\", \"retries\") "
                               "VALUES ('M1', 'tap', '1200,e,7,1', 0)"));
    const int id = addMessage("M1");
    const QString before = ownLog();
    form->CurrentCarrier = QStringLiteral("M1");
    form->SendTAP();
    mdlZLErrorLogging::FlushLogQueues();
    EXPECT_EQ(ownLog(), before);
    EXPECT_FALSE(colFlag(id, "lock"));
    EXPECT_FALSE(form->PortOpen);
    EXPECT_TRUE(flagOf("SELECT \"dialer1_in_use\" FROM \"control\""));
    EXPECT_EQ(value("SELECT \"retries\" FROM \"carriers\" WHERE \"carrier\" = 'M1'"), "0");
}

// A message without a recipient row sends no block; its FAILED line carries
// the stored text alone.
TEST_P(TapRunTest, AMessageWithoutARecipientRowSendsNothing)
{
    TapTerminal t;
    addTapCarrier("T1", t.port, 0);
    const int lost = addMessage("T1", "lost", 0, "", "nobody");
    sendPass("T1");
    EXPECT_TRUE(colFlag(lost, "error"));
    EXPECT_TRUE(t.events.filter("block").isEmpty()) << t.events.join(' ').toStdString();
    EXPECT_TRUE(messageLog().contains("FAILED Stn:1 To:nobody Frm:alice Msg:lost\r\n")) << messageLog().toStdString();
}

}  // namespace
