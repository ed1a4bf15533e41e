// TAP delivery throughput of the shipped connector: 200 single-block pages
// claimed from the database (SQLite) and delivered by zlconnector2 to the
// paging-terminal simulator, over loopback TCP and over a direct pty line
// with the simulator pacing at 9600 baud, then over TCP unpaced. Prints
// pages per second from the first delivered page to the last, the line-rate
// limit for those pages (bytes both ways x 10 / 9600) and their ratio.
//
//   build/bench/zlbench_tap_connector [pages]
#include "tests/bench/BenchConnector.h"

#include <QStringList>

#include <cstdio>

namespace {

constexpr double kBaud = 9600;

QByteArray startSim(QProcess& sim, const QStringList& args)
{
    sim.start(QCoreApplication::applicationDirPath() + QStringLiteral("/../peers-bin/tapsim"), args);
    QByteArray out;
    if (!sim.waitForStarted())
        return out;
    for (int i = 0; i < 100 && !out.contains("READY"); ++i) {
        sim.waitForReadyRead(100);
        out += sim.readAllStandardOutput();
    }
    return out;
}

QString portOf(const QByteArray& out)
{
    const qsizetype at = out.indexOf("PORT ");
    return QString::fromLatin1(out.mid(at + 5, out.indexOf('\n', at) - at - 5)).trimmed();
}

// One leg: the carrier's rows, delivered; pages per second.
double leg(BenchConnector::Home& home, const QString& carrier, const QString& dialType, const QString& settings,
           bool direct, int pages, qint64& lineBytes)
{
    home.db().Execute(QStringLiteral("INSERT INTO \"carriers\" (\"carrier\", \"dial_type\", \"modem_settings\", "
                                     "\"phone_number\", \"password\", \"retries\", \"message_limit\", "
                                     "\"max_pin_length\", \"maxchars\") VALUES "
                                     "(?, ?, ?, '127.0.0.1', 'secret', 0, 0, 0, 240)"),
                      -1, {carrier, dialType, settings});
    lineBytes = 0;
    QStringList texts;
    for (int i = 0; i < pages; ++i) {
        texts << QStringLiteral("Page %1 of the benchmark").arg(i + 1);
        // STX, id CR, text, CR ETX, checksum, CR out; ACK CR back.
        lineBytes += 1 + 8 + texts.last().size() + 2 + 3 + 1 + 2;
    }
    home.queue(carrier, QStringLiteral("ops"), texts);
    return home.Deliver(carrier, pages, direct);
}

void report(const char* name, double rate, qint64 lineBytes, int pages, bool paced)
{
    if (!paced) {
        std::printf("%-18s %8.1f pages/s (unpaced)\n", name, rate);
        return;
    }
    const double limit = pages / (lineBytes * 10.0 / kBaud);
    std::printf("%-18s %8.1f pages/s   line-rate limit %6.1f pages/s   ratio %5.2f\n", name, rate, limit,
                limit > 0 ? rate / limit : 0.0);
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int pages = argc > 1 ? std::max(2, std::atoi(argv[1])) : 200;
    BenchConnector::Home home("ZLBenchTap");
    if (!home.ok())
        return 2;
    home.db().Execute(QStringLiteral("INSERT INTO \"users\" (\"user\", \"full_name\", \"id\", \"maxchars\") VALUES "
                                     "('ops', 'Operations', '1234567', 160)"));
    int failed = 0;
    qint64 bytes = 0;
    {
        QProcess sim;
        const QByteArray out = startSim(sim, {"--tcp", "0", "--baud", "9600"});
        const double r = leg(home, QStringLiteral("BTCP"), QStringLiteral("tip"), portOf(out), false, pages, bytes);
        failed += r <= 0;
        report("TCP, 9600 baud", r, bytes, pages, true);
        sim.kill();
        sim.waitForFinished(3000);
    }
    {
        QProcess sim;
        const QString link = home.path(QStringLiteral("com7"));
        startSim(sim, {"--pty", link, "--baud", "9600"});
        BenchConnector::reg(mdlZLRegistry::PortsKey, "COM7", link);
        const double r = leg(home, QStringLiteral("BPTY"), QStringLiteral("tap"), QStringLiteral("9600,n,8,1"), true,
                             pages, bytes);
        failed += r <= 0;
        report("pty, 9600 baud", r, bytes, pages, true);
        sim.kill();
        sim.waitForFinished(3000);
    }
    {
        QProcess sim;
        const QByteArray out = startSim(sim, {"--tcp", "0"});
        const double r = leg(home, QStringLiteral("BFAST"), QStringLiteral("tip"), portOf(out), false, pages, bytes);
        failed += r <= 0;
        report("TCP, unpaced", r, bytes, pages, false);
        sim.kill();
        sim.waitForFinished(3000);
    }
    return failed ? 1 : 0;
}
