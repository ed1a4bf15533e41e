// The connector program stopped by SIGTERM while the post-processing batch
// of a delivered page runs (the response file's batch on the raw TCP road,
// the delivery file's batch on the file road), a batch that would run for
// minutes: the stop's time runs out inside the batch and the program closes.
// The peer had accepted the page before the batch began, so the closing
// keeps the delivery rather than giving the row back, the next start writes
// it, and the page goes out once; the batch ends with its connector.
#include "connector/ConnectorProgram.h"
#include "support/FixtureModes.h"
#include "support/TestSignal.h"

#include <QDir>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

#include <csignal>

namespace {

class StopInPostProcessing : public ConnectorProgram {
protected:
    QString kept() const { return dbDir() + QStringLiteral("zlconnector1.outcomes"); }
    // One page for alice through carrier, to connector 1 alone; its row.
    int queuePage(const QString& carrier)
    {
        db->Execute("INSERT INTO \"users\" (\"user\", \"full_name\", \"carrier\") VALUES ('alice', 'Alice A', ?)", -1,
                    {carrier});
        db->Execute("INSERT INTO \"messages\" (\"user\", \"frm\", \"message\", \"carrier\", \"scheduled\", \"sent\", "
                    "\"lock\", \"dialer\", \"last_try\", \"priority\", \"station\", \"original_recipient\", "
                    "\"last_recipient\") VALUES ('alice', 'ops', 'Server down', ?, TRUE, FALSE, FALSE, 0, "
                    "'2000-01-01 00:00:00', 100, 1, 'alice', 'alice')",
                    -1, {carrier});
        setDialer(1, true, true, carrier);
        return value("SELECT MAX(\"message_id\") FROM \"messages\"").toInt();
    }
    // A batch in folder that says its process id and then runs on for
    // minutes.
    void longBatch(const QString& folder)
    {
        writeFile(folder + "pstproc.bat", "echo $$ > \"$(dirname \"$0\")/../batch.pid\"\nsleep 300\n"
                                          "echo ran-on > \"$(dirname \"$0\")/../batch.after\"\n");
    }
    // The process has ended (gone, or a zombie nobody has reaped yet).
    static bool ended(qint64 pid)
    {
        const QByteArray stat = readFile(QStringLiteral("/proc/%1/stat").arg(pid));
        if (stat.isEmpty())
            return true;
        const qsizetype close = stat.lastIndexOf(')');
        return close > 0 && stat.mid(close + 2, 1) == "Z";
    }
};
ZL_DB_ENGINES(StopInPostProcessing);

TEST_P(StopInPostProcessing, ThePageGoesOnceAndTheBatchEndsWithItsConnector)
{
    struct Road {
        const char* name;
        const char* carrier;
    };
    const Road roads[] = {{"raw TCP, the response file's batch", "rawpeer"}, {"file, the delivery file's batch", "files"}};
    for (const Road& r : roads) {
        SCOPED_TRACE(r.name);
        db->Execute("DELETE FROM \"messages\"");
        db->Execute("DELETE FROM \"users\"");
        db->Execute("DELETE FROM \"carriers\"");
        db->Execute("DELETE FROM \"templates\" WHERE \"type\" = 30");
        QFile::remove(path("Logs/ZLConnector1.log"));
        QFile::remove(path("batch.pid"));
        const QString folder = path(QStringLiteral("out-%1/").arg(QLatin1String(r.carrier)));
        FixtureModes::Folder(folder);
        longBatch(folder);

        // The raw TCP peer takes what comes and stays on the line.
        QTcpServer peer;
        ASSERT_TRUE(peer.listen(QHostAddress::LocalHost, 0));
        std::vector<QTcpSocket*> clients;
        QByteArray received;
        QObject::connect(&peer, &QTcpServer::newConnection, [&] {
            while (QTcpSocket* s = peer.nextPendingConnection()) {
                clients.push_back(s);
                QObject::connect(s, &QTcpSocket::readyRead, [&received, s] { received += s->readAll(); });
            }
        });
        const bool raw = QLatin1String(r.carrier) == QLatin1String("rawpeer");
        if (raw) {
            addCarrier(r.carrier, "tcp", QString::number(peer.serverPort()), "127.0.0.1");
            db->Execute("INSERT INTO \"templates\" (\"type\", \"name\", \"settings\", \"subject\", \"body\") VALUES "
                        "(30, ?, ?, '', '')",
                        -1, {QLatin1String(r.carrier), "RawTcpResponseTimeout = 1\r\nResponsePath = " + folder});
        } else {
            addCarrier(r.carrier, "fil", ".txt", folder);
        }
        const auto pages = [&] {
            return raw ? int(received.count("Server down"))
                       : int(QDir(folder).entryList({QStringLiteral("ZLConnector1*.txt")}, QDir::Files).size());
        };
        const int id = queuePage(r.carrier);

        QProcess* first = startShipped(1);
        ASSERT_TRUE(waitFor([&] { return !readFile(path("batch.pid")).trimmed().isEmpty(); }, 30000))
            << log("ZLConnector1.log").toStdString();
        const qint64 batch = readFile(path("batch.pid")).trimmed().toLongLong();
        ASSERT_GT(batch, 0);
        ASSERT_TRUE(TestSignal::Send(*first, SIGTERM));
        // The stop's own time (about 21 s), not the batch's minutes.
        ASSERT_TRUE(waitFor([&] { return first->state() == QProcess::NotRunning; }, 60000))
            << log("ZLConnector1.log").toStdString();
        EXPECT_TRUE(waitFor([&] { return ended(batch); }, 5000)) << "the batch ran on after its connector";
        EXPECT_EQ(pages(), 1);
        EXPECT_TRUE(QFile::exists(kept())) << log("ZLConnector1.log").toStdString();
        EXPECT_TRUE(log("ZLConnector1.log")
                        .contains(QStringLiteral("Program closing: outcome of message %1 kept until it can be written")
                                      .arg(id)))
            << log("ZLConnector1.log").toStdString();
        EXPECT_FALSE(flag(id, "sent"));
        EXPECT_TRUE(flag(id, "lock"));

        // Started again, the connector writes the kept delivery before it
        // claims anything: the page is not sent a second time.
        QProcess* next = startShipped(1);
        ASSERT_TRUE(waitFor([&] { return flag(id, "sent") && !QFile::exists(kept()); }, 30000))
            << log("ZLConnector1.log").toStdString();
        db->Execute("UPDATE \"dialers\" SET \"run\" = FALSE WHERE \"num\" = 1");
        ASSERT_TRUE(waitFor([&] { return next->state() == QProcess::NotRunning; }, 60000))
            << log("ZLConnector1.log").toStdString();
        EXPECT_EQ(pages(), 1);
        EXPECT_FALSE(flag(id, "error"));
        EXPECT_FALSE(flag(id, "lock"));
        EXPECT_TRUE(log("ZLConnector1.log").contains(QStringLiteral("Kept outcome of message %1 written").arg(id)));
        EXPECT_TRUE(log("ZLConnector1.log").contains(QStringLiteral("SUCCESSFUL Stn:")));
        EXPECT_FALSE(QFile::exists(path("batch.after")));
    }
}

}  // namespace
