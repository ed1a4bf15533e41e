// The UDP record server in process on loopback: records cut across and
// within datagrams, the leftover taken by the end-of-record timer under a
// day-number name, the buffer cap, required items compared as written.
#include "servers/udp/TmdlZlUdpServer.h"

#include "support/FixtureModes.h"
#include "support/Wait.h"
#include "servers/ServerInProcess.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QLocale>
#include <QRegularExpression>
#include <QUdpSocket>

#include <memory>

namespace {

class UdpRecordTest : public ServerInProcess<TmdlZlUdpServer> {
protected:
    UdpRecordTest() : ServerInProcess(QStringLiteral("zludp"), false) {}
    void send(const QByteArray& datagram)
    {
        QUdpSocket s;
        s.writeDatagram(datagram, QHostAddress::LocalHost, server->Listener.Receiver.BoundPort());
        s.waitForBytesWritten(1000);
    }
    QStringList names() const { return QDir(path("out")).entryList({QStringLiteral("*.asc")}, QDir::Files, QDir::Name); }
    QString text(const QString& name) const { return QString::fromUtf8(readFile(path("out/") + name)); }
};

TEST_F(UdpRecordTest, RecordsAcrossDatagramsAndTheLeftoverByTheTimer)
{
    startServer("StaticRecipient=ops\nEndOfRecordTimeout=2000\n");
    send("ALA");
    send("RM\r\nR2");
    ASSERT_TRUE(waitFor([&] { return names().size() == 1; }));
    QElapsedTimer t;
    t.start();
    EXPECT_EQ(text(names().first()), QStringLiteral("ops\r\nALARM\r\n"));
    ASSERT_TRUE(waitFor([&] { return names().size() == 2; }));
    EXPECT_GE(t.elapsed(), 1000);
    QString timed;
    for (const QString& n : names())
        if (text(n) == QStringLiteral("ops\r\nR2\r\n"))
            timed = n;
    // The timer's record is named by the day number: "1-46010.4...<n>.asc".
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^1-\\d{5}\\.\\d+\\.asc$")).match(timed).hasMatch()) << timed.toStdString();
}

TEST_F(UdpRecordTest, CutsEmptyRecordsRawRequiredItemsAndTheCap)
{
    const struct {
        const char* ini;
        QByteArray datagram;
        int files;
    } cases[] = {
        {"", "R1\r\nR2\r\nR3", 2},                     // R3 waits for a delimiter (no timer)
        {"", "\r\nR4\r\n", 1},                          // an empty record first
        {"RequiredText=\\013\n", "a\rb\r\n", 0},        // compared as written, not as a CR
        {"RequiredText=\\013\n", "x\\013y\r\n", 1},
        {"", QByteArray(16384, 'x'), 1},                // the buffer never grows past the cap
    };
    for (const auto& c : cases) {
        startServer(c.ini);
        QDir(path("out")).removeRecursively();
        FixtureModes::Folder(path("out"));
        send(c.datagram);
        waitFor([&] { return names().size() >= c.files && server->Listener.UniqueNumber.GetValue() > 1; }, 3000);
        // No further file follows (the wait ends early if one does).
        waitFor([&] { return names().size() > c.files; }, 200);
        EXPECT_EQ(names().size(), c.files) << c.ini << c.datagram.left(20).toStdString();
        server->Stop();
        server.reset();
    }
}

TEST_F(UdpRecordTest, DayNumberText)
{
    EXPECT_EQ(TZlUdpListener::DayNumberText(QDateTime(QDate(1899, 12, 31), QTime(12, 0))), QStringLiteral("1.5"));
    EXPECT_EQ(TZlUdpListener::DayNumberText(QDateTime(QDate(2026, 12, 19), QTime(0, 0))), QStringLiteral("46375"));
    // A locale with a decimal comma writes its comma, and no group separator.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(TZlUdpListener::DayNumberText(QDateTime(QDate(2026, 12, 19), QTime(18, 0))), QStringLiteral("46375,75"));
    QLocale::setDefault(QLocale::c());
}

}  // namespace
