// GSM throughput of the shipped connector: 200 single-packet SMS claimed
// from the database (SQLite) and delivered by zlconnector3 to gsmsim on a
// pty paced at 9600 baud, then a reply poll that reads and deletes 50
// stored SMS on the same kind of line, then the same 200 SMS over loopback
// TCP unpaced. For the paced legs it prints the rate, the line-rate limit
// of the bytes that crossed the line both ways (bytes x 10 / 9600, counted
// by the simulator) and their ratio.
//
//   build/bench/zlbench_gsm [sms] [replies]
#include "tests/bench/BenchConnector.h"
#include "support/FixtureModes.h"

#include <QFile>
#include <QStringList>

#include <cstdio>

namespace {

constexpr double kBaud = 9600;

bool startSim(QProcess& sim, const QStringList& args, QString* port = nullptr)
{
    sim.start(QCoreApplication::applicationDirPath() + QStringLiteral("/../peers-bin/gsmsim"), args);
    QByteArray out;
    if (!sim.waitForStarted())
        return false;
    for (int i = 0; i < 100 && !out.contains("READY"); ++i) {
        sim.waitForReadyRead(100);
        out += sim.readAllStandardOutput();
    }
    const qsizetype at = out.indexOf("PORT ");
    if (port && at >= 0)
        *port = QString::fromLatin1(out.mid(at + 5, out.indexOf('\n', at) - at - 5)).trimmed();
    return out.contains("READY");
}

void stopSim(QProcess& sim)
{
    sim.kill();
    sim.waitForFinished(3000);
}

// Bytes both ways so far, from the simulator's "in N out M" file.
qint64 lineBytes(const QString& stats)
{
    QFile f(stats);
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> w = f.readAll().simplified().split(' ');
    return w.size() >= 4 ? w[1].toLongLong() + w[3].toLongLong() : 0;
}

void carrier(BenchConnector::Home& home, const QString& key, const QString& dialType, const QString& settings,
             const QString& phone)
{
    home.db().Execute(QStringLiteral("INSERT INTO \"carriers\" (\"carrier\", \"dial_type\", \"modem_settings\", "
                                     "\"phone_number\", \"retries\", \"message_limit\", \"max_pin_length\", "
                                     "\"maxchars\", \"init_string\") VALUES (?, ?, ?, ?, 0, 0, 0, 160, '')"),
                      -1, {key, dialType, settings, phone});
}

// The learned forms, so that no leg measures the discovery.
void knownForms(BenchConnector::Home& home, int connector)
{
    home.db().Execute(QStringLiteral("INSERT INTO \"templates\" (\"type\", \"name\", \"settings\", \"subject\", \"body\") "
                                     "VALUES (20, ?, ?, '', '')"),
                      -1, {QString::number(connector), QStringLiteral("GSMUseCmgf = True\r\nGSMUseCmgs = True\r\n")});
}

QStringList texts(int n)
{
    QStringList out;
    for (int i = 0; i < n; ++i)
        out << QStringLiteral("SMS %1 of the benchmark: server room temperature normal").arg(i + 1);
    return out;
}

void report(const char* name, const char* unit, double rate, qint64 bytes, int count)
{
    if (bytes <= 0) {
        std::printf("%-24s %8.2f %s (unpaced)\n", name, rate, unit);
        return;
    }
    const double limit = count / (bytes * 10.0 / kBaud);
    std::printf("%-24s %8.2f %s   line-rate limit %7.2f %s (%lld bytes)   ratio %5.2f\n", name, rate, unit, limit,
                unit, static_cast<long long>(bytes), limit > 0 ? rate / limit : 0.0);
}

qint32 replyRows(BenchConnector::Home& home)
{
    auto rs = home.db().OpenRecordset(QStringLiteral("SELECT COUNT(*) FROM \"messages\" WHERE \"station\" = 7"));
    return rs->Fields(0).toCLng().value_or(0);
}

// zlconnector3 polling the modem for replies every second: once its first
// poll found the store empty, count SMS are put into the modem; replies per
// second from then to the last row, and the bytes of those polls.
double replies(BenchConnector::Home& home, int count, qint64& bytes)
{
    const QString stats = home.path(QStringLiteral("stats-replies"));
    const QString journal = home.path(QStringLiteral("journal-replies"));
    const QString inbox = home.path(QStringLiteral("inbox"));
    FixtureModes::Folder(inbox);
    QProcess sim;
    const QString link = home.path(QStringLiteral("com6"));
    if (!startSim(sim, {"--pty", link, "--cmgf", "1", "--baud", "9600", "--stats", stats, "--journal", journal,
                        "--inbox-dir", inbox}))
        return 0;
    BenchConnector::reg(mdlZLRegistry::PortsKey, "COM6", link);
    carrier(home, QStringLiteral("RGSM"), QStringLiteral("gsm"), QStringLiteral("9600,n,8,1"), QString());
    home.db().Execute(QStringLiteral("UPDATE \"settings\" SET \"dialers_reply_poll\" = 1"));
    home.db().Execute(QStringLiteral("UPDATE \"dialers\" SET \"run\" = TRUE, \"dedicated\" = FALSE, \"carrier\" = '', "
                                     "\"pause\" = FALSE, \"port\" = 6, \"direct\" = FALSE, \"gsm_replies\" = TRUE, "
                                     "\"reply_recipient\" = 'desk', \"reply_carrier\" = 'RGSM' WHERE \"num\" = 3"));
    QProcess connector;
    connector.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    connector.start(BenchConnector::binDir() + QStringLiteral("/zlconnector3"), {});
    connector.waitForStarted(10000);
    const auto polled = [&] {
        QFile f(journal);
        return f.open(QIODevice::ReadOnly) && f.readAll().contains("cmd AT+CMGL");
    };
    QElapsedTimer wait;
    wait.start();
    while (!polled() && wait.elapsed() < 60000)
        BenchConnector::spin(20);
    const qint64 before = lineBytes(stats);
    for (int i = 0; i < count; ++i) {
        const QString name = inbox + QStringLiteral("/r%1").arg(i, 4, 10, QLatin1Char('0'));
        QFile f(name + QStringLiteral(".tmp"));
        if (f.open(QIODevice::WriteOnly))
            f.write(QStringLiteral("+1555%1\nReply %2 from the field: on my way").arg(i, 6, 10, QLatin1Char('0')).arg(i).toUtf8());
        f.close();
        QFile::rename(name + QStringLiteral(".tmp"), name + QStringLiteral(".sms"));
    }
    QElapsedTimer t;
    t.start();
    while (replyRows(home) < count && t.elapsed() < 600000)
        BenchConnector::spin(20);
    const double seconds = t.elapsed() / 1000.0;
    const bool all = replyRows(home) >= count;
    // The deletions of the last poll end shortly after its last row.
    BenchConnector::spin(500);
    bytes = lineBytes(stats) - before;
    home.db().Execute(QStringLiteral("UPDATE \"dialers\" SET \"run\" = FALSE, \"gsm_replies\" = FALSE WHERE \"num\" = 3"));
    QElapsedTimer ending;
    ending.start();
    while (connector.state() != QProcess::NotRunning && ending.elapsed() < 30000)
        BenchConnector::spin(20);
    if (connector.state() != QProcess::NotRunning) {
        connector.kill();
        connector.waitForFinished(5000);
    }
    stopSim(sim);
    if (!all) {
        std::fprintf(stderr, "replies: %d of %d rows\n", replyRows(home), count);
        return 0;
    }
    return count / seconds;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int sms = argc > 1 ? std::max(2, std::atoi(argv[1])) : 200;
    const int stored = argc > 2 ? std::max(1, std::atoi(argv[2])) : 50;
    BenchConnector::Home home("ZLBenchGsm");
    if (!home.ok())
        return 2;
    home.db().Execute(QStringLiteral("INSERT INTO \"users\" (\"user\", \"full_name\", \"id\", \"maxchars\") VALUES "
                                     "('ops', 'Operations', '+15550001', 0)"));
    int failed = 0;
    {
        QProcess sim;
        const QString link = home.path(QStringLiteral("com5"));
        const QString stats = home.path(QStringLiteral("stats-pty"));
        startSim(sim, {"--pty", link, "--cmgf", "1", "--baud", "9600", "--stats", stats});
        BenchConnector::reg(mdlZLRegistry::PortsKey, "COM5", link);
        carrier(home, QStringLiteral("BGSM"), QStringLiteral("gsm"), QStringLiteral("9600,n,8,1"), QString());
        knownForms(home, 3);
        home.queue(QStringLiteral("BGSM"), QStringLiteral("ops"), texts(sms));
        const double r = home.Deliver(QStringLiteral("BGSM"), sms, false, 3, 5);
        failed += r <= 0;
        // Deliver's rate runs from the first sent row to the last.
        report("SMS, pty 9600 baud", "SMS/s", r, lineBytes(stats) * (sms - 1) / sms, sms - 1);
        stopSim(sim);
    }
    {
        qint64 bytes = 0;
        const double r = replies(home, stored, bytes);
        failed += r <= 0;
        report("replies, pty 9600 baud", "replies/s", r, bytes, stored);
    }
    {
        QProcess sim;
        QString port;
        startSim(sim, {"--tcp", "0", "--cmgf", "1"}, &port);
        carrier(home, QStringLiteral("BGIP"), QStringLiteral("gip"), port, QStringLiteral("127.0.0.1"));
        knownForms(home, 4);
        home.queue(QStringLiteral("BGIP"), QStringLiteral("ops"), texts(sms));
        const double r = home.Deliver(QStringLiteral("BGIP"), sms, false, 4, 0);
        failed += r <= 0;
        report("SMS, TCP unpaced", "SMS/s", r, 0, sms);
        stopSim(sim);
    }
    return failed ? 1 : 0;
}
