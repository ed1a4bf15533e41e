// Raw and web carriers' delivery rates from the shipped zlconnector2 on
// SQLite, each beside a plain client measured in the same run against the
// same peer: HTTP POSTs a second to httprec beside a bare HttpClient loop,
// raw TCP records a second (success list "ack") to rawdev beside a bare
// socket client, and UDP rows a second beside a quarter of the single-row
// commit rate of the same database file. Ratios above 1 are the better.
// What bounds the two raw roads is printed with them: a raw record waits
// the 0.1 s read-after-match pause the run defines (taken out of its time
// for the comparison), and each delivered row of either costs one durable
// commit, so both stand beside the bare client that also makes one durable
// commit (WAL, synchronous=FULL, the same folder) a record.
//
//   build/bench/zlbench_network [--rows N]
#include "BenchConnector.h"
#include "support/ports/TestPorts.h"

#include "connector/line/HttpClient.h"

#include <QTcpServer>
#include <QTcpSocket>

#include <QUdpSocket>

#include <cstring>
#include "support/paths/TestPaths.h"

namespace {

using BenchConnector::DurableCommits;
using BenchConnector::Home;

// A Python peer of tests/peers, ended by closing its stdin.
struct Peer {
    QProcess p;
    quint16 port = ZlTestPorts::FreePort();
    bool start(const QString& script, const QStringList& args)
    {
        p.start(QStringLiteral("/usr/bin/python3"),
                QStringList{(ZlTestPaths::SourceDir() + QStringLiteral("/tests/peers/")) + script, "--port", QString::number(port)} +
                    args);
        if (!p.waitForStarted(10000))
            return false;
        QByteArray out;
        for (int i = 0; i < 200 && !out.contains("READY"); ++i) {
            p.waitForReadyRead(50);
            out += p.readAllStandardOutput();
        }
        return out.contains("READY");
    }
    ~Peer()
    {
        p.closeWriteChannel();
        if (!p.waitForFinished(5000))
            p.kill();
    }
};

void carrier(Home& h, const QString& key, const QString& port, const QString& endpoint, const QString& settings,
             const QString& body, const char* type)
{
    h.db().Execute(QStringLiteral("INSERT INTO \"carriers\" (\"carrier\", \"dial_type\", \"modem_settings\", "
                                  "\"phone_number\", \"failover\", \"retries\", \"message_limit\", \"max_pin_length\", "
                                  "\"maxchars\") VALUES (?, ?, ?, ?, '', 0, 0, 0, 160)"),
                   -1, {key, QString::fromLatin1(type), port, endpoint});
    h.db().Execute(QStringLiteral("INSERT INTO \"templates\" (\"type\", \"name\", \"settings\", \"subject\", \"body\") "
                                  "VALUES (30, ?, ?, '', ?)"),
                   -1, {key, settings, body});
}

QStringList texts(int n)
{
    QStringList t;
    for (int i = 0; i < n; ++i)
        t << QStringLiteral("bench page %1").arg(i);
    return t;
}

void line(const char* what, double measured, const char* against, double plain)
{
    std::printf("%-28s %10.1f /s   %-28s %10.1f /s   ratio %.3f\n", what, measured, against, plain,
                plain > 0 ? measured / plain : 0.0);
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int rows = 300;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--rows") == 0)
            rows = std::atoi(argv[i + 1]);
    Home home("zlbench_network");
    if (!home.ok())
        return 1;
    home.db().Execute("INSERT INTO \"users\" (\"user\", \"full_name\", \"id\", \"maxchars\") VALUES ('bob', 'Bob', '5', 0)");
    bool ok = true;  // every road delivered all its rows

    {  // HTTP POST
        Peer peer;
        const QString script = home.path("script.json");
        QFile f(script);
        f.open(QIODevice::WriteOnly);
        f.write(R"([{"status": 200, "body": "RESULT=OK"}])");
        f.close();
        if (!peer.start("http/httprec.py", {"--journal", home.path("journal.jsonl"), "--script", script}))
            return 1;
        carrier(home, "web", QString::number(peer.port), "127.0.0.1/hook", "HttpSuccessResponse = RESULT\\061OK",
                "|msg|%Message%|", "pst");
        home.queue("web", "bob", texts(rows));
        const double viaConnector = home.Deliver("web", rows);
        ok &= viaConnector > 0;
        HttpClient client;
        QElapsedTimer t;
        t.start();
        for (int i = 0; i < rows; ++i)
            client.Send("POST", QUrl(QStringLiteral("http://127.0.0.1:%1/hook").arg(peer.port)),
                        {{"Content-Type", "application/x-www-form-urlencoded"}}, "msg=bench");
        line("HTTP POST via zlconnector", viaConnector, "bare HttpClient loop", rows / (t.elapsed() / 1000.0));
    }
    {  // raw TCP
        Peer peer;
        if (!peer.start("raw/rawdev.py", {"--journal", home.path("dev.jsonl"), "--reply", "ack"}))
            return 1;
        carrier(home, "raw", QString::number(peer.port), "127.0.0.1", "RawTcpSuccessResponse = ack", "", "tcp");
        home.queue("raw", "bob", texts(rows));
        BenchConnector::DeliveryCost cost;
        const double viaConnector = home.Deliver("raw", rows, false, 2, 7, &cost);
        ok &= viaConnector > 0;
        QTcpSocket s;
        s.connectToHost(QHostAddress::LocalHost, peer.port);
        s.waitForConnected(5000);
        DurableCommits durable(home.path("durable-tcp.db"));
        auto exchange = [&](bool commit) {
            QElapsedTimer t;
            t.start();
            for (int i = 0; i < rows; ++i) {
                s.write("bench page");
                s.waitForBytesWritten(5000);
                QByteArray got;
                while (!got.contains("ack") && s.waitForReadyRead(5000))
                    got += s.readAll();
                if (commit)
                    durable.commit();
            }
            return rows / (t.elapsed() / 1000.0);
        };
        const double bare = exchange(false);
        const double bareDurable = exchange(true);
        std::printf("raw TCP: each record waits the run's read-after-match pause of 0.1 s: at most 10 records/s\n");
        line("raw TCP via zlconnector", viaConnector, "bare socket client", bare);
        line("raw TCP less the 0.1 s pause", BenchConnector::LessPause(viaConnector, 100), "bare + 1 durable commit", bareDurable);
        BenchConnector::PrintCost("raw TCP", cost);
    }
    {  // UDP against the database's own pace
        Peer peer;
        if (!peer.start("raw/rawdev.py", {"--udp", "--journal", home.path("udp.jsonl")}))
            return 1;
        carrier(home, "udp", QString::number(peer.port), "127.0.0.1", "TcpProtocol = udp", "", "tcp");
        home.queue("udp", "bob", texts(rows));
        BenchConnector::DeliveryCost cost;
        const double viaConnector = home.Deliver("udp", rows, false, 2, 7, &cost);
        ok &= viaConnector > 0;
        QElapsedTimer t;
        t.start();
        for (int i = 0; i < rows; ++i)
            home.db().Execute(QStringLiteral("UPDATE \"control\" SET \"zephlink_run\" = \"zephlink_run\""));
        const double commits = rows / (t.elapsed() / 1000.0);
        line("UDP rows via zlconnector", viaConnector, "1/4 single-row commits", commits / 4);
        QUdpSocket u;
        DurableCommits durable(home.path("durable-udp.db"));
        t.restart();
        for (int i = 0; i < rows; ++i) {
            u.writeDatagram("bench page", QHostAddress::LocalHost, peer.port);
            durable.commit();
        }
        std::printf("UDP: each delivered row costs one durable commit of its outcome\n");
        line("UDP rows via zlconnector", viaConnector, "datagram + 1 durable commit", rows / (t.elapsed() / 1000.0));
        BenchConnector::PrintCost("UDP", cost);
    }
    return ok ? 0 : 1;
}
