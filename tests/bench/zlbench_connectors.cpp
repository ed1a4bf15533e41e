// Several connectors on one carrier: 1, 4, 8 and 16 zlconnector processes
// dedicated to one SMTP carrier relay 400 rows to one aiosmtpd sink (one
// mail per connection), on SQLite and on PostgreSQL (its own throw-away
// cluster through scripts/pg-throwaway.sh), beside as many plain python3
// smtplib clients sending the same number of mails to the same sink in
// parallel. Prints rows per second, the ratio to one connector and to the
// plain clients, the plain clients' own ratio to one client (what the sink
// and the machine allow), and how the rows spread over the connectors. Exit 1 when a
// leg did not deliver every row, 2 when a setup step failed.
//
//   build/bench/zlbench_connectors [rows] [counts, e.g. 1,8]
#include "tests/bench/BenchConnector.h"
#include "tests/bench/BenchPostgres.h"


#include <algorithm>
#include <cstdio>

namespace {

using BenchConnector::kPython;

// k plain clients at once, rows/k mails each: their rates added.
double plainClients(quint16 port, int rows, int k)
{
    std::vector<std::unique_ptr<QProcess>> procs;
    for (int i = 0; i < k; ++i) {
        auto p = std::make_unique<QProcess>();
        p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p->start(kPython, {"-c", QString::fromLatin1(BenchConnector::kSmtpClient), QString::number(port), QString::number(rows / k)});
        procs.push_back(std::move(p));
    }
    double sum = 0;
    for (auto& p : procs) {
        p->waitForFinished(600000);
        sum += p->readAllStandardOutput().trimmed().split('\n').last().toDouble();
    }
    return sum;
}

// One engine's legs; false when a leg lost rows.
bool legs(const char* engine, const QString& pgInfo, quint16 port, int rows, const QList<int>& counts)
{
    bool ok = true;
    double one = 0, plainOne = 0;
    for (int k : counts) {
        const QString info =
            pgInfo.isEmpty() ? QString() : BenchPostgres::FreshDatabase(pgInfo, QStringLiteral("zlconn%1").arg(k));
        BenchConnector::Home home("ZLBenchConnectors", info);
        if (!home.ok())
            std::exit(2);
        home.RecipientSetUp();
        home.MailCarrier(port);
        QStringList texts;
        for (int i = 0; i < rows; ++i)
            texts << QStringLiteral("Mail %1 of the benchmark").arg(i + 1);
        home.queue(QStringLiteral("BMAIL"), QStringLiteral("ops"), texts);
        QList<int> numbers;
        for (int n = 1; n <= k; ++n)
            numbers << n;
        const double rate = home.DeliverWith(QStringLiteral("BMAIL"), rows, numbers);
        ok &= rate > 0;
        if (k == 1)
            one = rate;
        const double plain = plainClients(port, rows, k);
        if (k == 1)
            plainOne = plain;
        const QList<int> spread = home.SentBy(QStringLiteral("BMAIL"), numbers);
        const auto [lo, hi] = std::minmax_element(spread.begin(), spread.end());
        // The plain clients' own gain over one client is what the shared
        // sink and the machine allow: the bound of the connectors' "x one".
        std::printf("%-10s %2d connectors %7.1f rows/s  x one %5.2f  plain clients %7.1f (x one %5.2f)  ratio %5.2f  "
                    "rows each %d..%d\n",
                    engine, k, rate, one > 0 ? rate / one : 0.0, plain, plainOne > 0 ? plain / plainOne : 0.0,
                    plain > 0 ? rate / plain : 0.0, *lo, *hi);
        std::fflush(stdout);
    }
    return ok;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int rows = argc > 1 ? std::max(16, std::atoi(argv[1])) : 400;
    QList<int> counts;
    for (const QString& n : QString::fromLocal8Bit(argc > 2 ? argv[2] : "1,4,8,16").split(QLatin1Char(',')))
        if (n.toInt() > 0)
            counts << std::min(16, n.toInt());
    if (!BenchConnector::NeedAiosmtpd())
        return 2;
    QProcess smtp;
    const quint16 port = BenchConnector::StartSmtpSink(smtp, {QStringLiteral("aiosmtpd.handlers.Sink")});
    std::printf("targets: SQLite 8 connectors >= 3 x one or >= 0.8 of the plain clients; PostgreSQL 16 >= 0.7 of "
                "the plain clients\n");
    bool ok = legs("SQLite", QString(), port, rows, counts);
    QTemporaryDir state(QStringLiteral("/tmp/zlbcs-XXXXXX"));
    const QString info = BenchPostgres::StartSaying(state.path() + QStringLiteral("/pg"));
    if (info.isEmpty())
        return 2;
    ok &= legs("PostgreSQL", info, port, rows, counts);
    BenchPostgres::stop(state.path() + QStringLiteral("/pg"));
    smtp.kill();
    smtp.waitForFinished(3000);
    return ok ? 0 : 1;
}
