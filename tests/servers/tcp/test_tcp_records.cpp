// The raw TCP record server in process on loopback: records by delimiter
// and by the end-of-record wait, the accept text after the file exists, the
// required texts in OR and AND form, the fixed lines, a missing output
// folder (no accept text, a fault), an over-long record, a silent connection
// kept until MaxConnections wants its slot, and the text rules.
#include "servers/common/RecordText.h"
#include "servers/tcp/TmdlZlTcpServer.h"

#include "support/FixtureModes.h"
#include "support/Wait.h"
#include "servers/ServerInProcess.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QTcpSocket>

#include <memory>

namespace {

class TcpRecordTest : public ServerInProcess<TmdlZlTcpServer> {
protected:
    TcpRecordTest() : ServerInProcess(QStringLiteral("zltcp"), false) {}
    // Reads until n bytes came or the deadline passed.
    static QByteArray readBytes(QTcpSocket& s, int n, int ms = 15000)
    {
        QByteArray got;
        QDeadlineTimer deadline(ms);
        while (got.size() < n && !deadline.hasExpired()) {
            if (s.bytesAvailable() == 0 && !s.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime()))))
                if (s.state() != QAbstractSocket::ConnectedState)
                    break;
            got += s.readAll();
        }
        return got;
    }
};

TEST_F(TcpRecordTest, RecordsByDelimiterAndByTheWaitWithRequiredTextsInOrForm)
{
    startServer("StaticRecipient=ops\nAcceptResponse=OK\\013\\010\nRequiredText=FIRE|SMOKE\n"
                "RequiredTextOperator=or\nEndOfRecordTimeout=2000\n");
    auto c = connectClient();
    c->write("FIRE in hall 3\r\nall quiet\r\nSMOKE");
    c->flush();
    EXPECT_EQ(readBytes(*c, 8), QByteArray("OK\r\nOK\r\n"));
    QElapsedTimer t;
    t.start();
    EXPECT_EQ(readBytes(*c, 4), QByteArray("OK\r\n"));
    EXPECT_GE(t.elapsed(), 1000);  // the third came by the wait, not at once
    EXPECT_EQ(dropFiles(), (QStringList{QStringLiteral("ops\r\nFIRE in hall 3\r\n"), QStringLiteral("ops\r\nSMOKE\r\n")}));
    EXPECT_TRUE(logText().contains("- Record Not Accepted, required text missing: all quiet<CR><LF>")) << logText().toStdString();
}

TEST_F(TcpRecordTest, AndFormFixedSenderAndOwnLines)
{
    const struct {
        const char* ini;
        const char* send;
        QStringList files;
    } cases[] = {
        {"RequiredText=FIRE|SMOKE\n", "FIRE only\r\nFIRE and SMOKE\r\nfire SMOKE\r\n",
         {QStringLiteral("FIRE and SMOKE\r\n")}},
        {"StaticRecipient=ops\nStaticSender=panel\n", "ALARM 12\r\n", {QStringLiteral("ops\r\npanel\r\nALARM 12\r\n")}},
        {"EndOfRecordDelimiter=\\003\nStripNonAscii=1\n", "a\r\nb\x01\xc3\xa9\x03\x03",
         {QStringLiteral("a\r\nb\x03")}},
    };
    for (const auto& k : cases) {
        startServer(k.ini);
        QDir(path("out")).removeRecursively();
        FixtureModes::Folder(path("out"));
        {
            auto c = connectClient();
            c->write(k.send);
            c->flush();
            waitFor([&] { return dropFiles().size() >= k.files.size(); }, 5000);
            c->disconnectFromHost();
        }
        // No further file follows the close (the wait ends early if one does).
        waitFor([&] { return dropFiles().size() > k.files.size(); }, 100);
        EXPECT_EQ(dropFiles(), k.files) << k.ini;
        server->Stop();
        server.reset();
    }
}

TEST_F(TcpRecordTest, MissingOutputFolderGetsNoAcceptText)
{
    startServer("AcceptResponse=OK\nRejectResponse=NO\n");
    QDir(path("out")).removeRecursively();
    auto c = connectClient();
    c->write("ALARM\r\n");
    c->flush();
    EXPECT_EQ(readBytes(*c, 10, 5000), QByteArray("NO"));
    EXPECT_TRUE(logText().contains("Fault: ZLTCPListener.DoExecute: Unable to write drop file"));
}

TEST_F(TcpRecordTest, AnOverLongRecordIsAFault)
{
    startServer("");
    auto c = connectClient();
    c->write(QByteArray(16385, 'x') + "\r\n");
    c->flush();
    EXPECT_TRUE(waitFor([&] {
        c->waitForReadyRead(50);
        return c->state() == QAbstractSocket::UnconnectedState;
    }));
    EXPECT_TRUE(dropFiles().isEmpty());
    EXPECT_TRUE(logText().contains("Record longer than 16384 characters"));
}

TEST_F(TcpRecordTest, ASilentConnectionStaysUntilItsSlotIsWanted)
{
    // The defaults: no inactivity limit, no end-of-record wait. The least
    // silence that may make room is shortened here in place of its minute.
    startServer("MaxConnections=2\nStaticRecipient=ops\nAcceptResponse=OK\\013\\010\n");
    server->Listener.RoomSilenceMs = 300;
    const auto closed = [](QTcpSocket& c) {
        c.waitForReadyRead(20);
        return c.state() == QAbstractSocket::UnconnectedState;
    };
    const auto record = [&](QTcpSocket& c, const QByteArray& text) {
        c.write(text + "\r\n");
        c.flush();
        EXPECT_EQ(readBytes(c, 4), QByteArray("OK\r\n")) << text.constData();
    };
    auto quiet = connectClient();
    record(*quiet, "first");
    auto talker = connectClient();
    record(*talker, "FIRE in hall 3");
    // Silent past every limit, and nobody wants the slot: both stay.
    EXPECT_FALSE(waitFor([&] { return closed(*quiet) || closed(*talker); }, 900));
    record(*talker, "SMOKE");

    // A third at the limit takes the slot of the one silent longest.
    auto third = connectClient();
    record(*third, "ALARM");
    EXPECT_TRUE(waitFor([&] { return closed(*quiet); }));
    EXPECT_FALSE(closed(*talker));
    record(*talker, "still here");

    // With every connection lately heard, a newcomer is refused as before.
    server->Listener.RoomSilenceMs = 60000;
    auto fourth = connectClient();
    const QByteArray refusal = "Too Many Active TCP Sessions. Please Try Again Later\r\n";
    EXPECT_EQ(readBytes(*fourth, int(refusal.size())), refusal);
    EXPECT_FALSE(closed(*talker) || closed(*third));

    EXPECT_EQ(dropFiles().size(), 5);
    const QByteArray log = logText();
    EXPECT_EQ(log.count("- Disconnecting to make room for a new connection: no activity for "), 1) << log.constData();
    EXPECT_FALSE(log.contains("- Disconnecting due to no activity for "));
    EXPECT_FALSE(log.contains("- Client closed the connection gracefully"));
}

TEST_F(TcpRecordTest, TextRules)
{
    const QStringList items{QStringLiteral("FIRE"), QStringLiteral("\\013")};
    EXPECT_TRUE(RecordText::PassesRequired(QStringLiteral("FIRE\r"), items, QStringLiteral("AND")));
    EXPECT_FALSE(RecordText::PassesRequired(QStringLiteral("FIRE"), items, QStringLiteral("AND")));
    EXPECT_TRUE(RecordText::PassesRequired(QStringLiteral("x\r"), items, QStringLiteral("OR")));
    EXPECT_FALSE(RecordText::PassesRequired(QStringLiteral("fire"), items, QStringLiteral("OR")));
    EXPECT_FALSE(RecordText::PassesRequired(QStringLiteral("FIRE\r"), items, QStringLiteral("XOR")));
    EXPECT_FALSE(RecordText::ContainsAny(QStringLiteral("abc"), {QString()}));
    EXPECT_EQ(RecordText::StripNonAsciiText(QStringLiteral("a\tb\x01\u00e9\r\n~")), QStringLiteral("a\tb\r\n~"));
}

}  // namespace
