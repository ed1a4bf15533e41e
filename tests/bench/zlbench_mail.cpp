// Mail and SNPP delivery through the shipped connector, side by side with a
// plain client against the same peer in the same run. SMTP: zlconnector2
// relays rows to an aiosmtpd server (one mail per connection), then a
// python3 smtplib client sends as many mails, one per connection, to the
// same server. SNPP: zlconnector2 sends rows as pages on one connection to
// the SNPP simulator served by this program, then a plain socket client
// (python3) sends as many pages with the same commands. Two more references
// run against the same peer: a minimal durable relay (python3: per row one
// SQLite commit, WAL, synchronous=FULL, in the same folder, then the plain
// client's send) and the same relay with two commits a row (a claim and an
// outcome). Each protocol runs in rounds, the connector and its references
// side by side in each, as the machine's load moves: prints the median rates,
// the median and range of the rounds' ratios, and the connector's disk syncs
// and CPU per delivered row beside their limits.
//
//   build/bench/zlbench_mail [mails] [rounds]
#include "tests/bench/BenchConnector.h"
#include "tests/connector/SnppSimulator.h"


#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

using BenchConnector::kPython;
using BenchConnector::kSmtpClient;

// What a python3 script printed: its rate (the last line) and its own CPU
// milliseconds a row (the line before), its start-up left out.
struct ClientRun {
    double rate = 0, cpuMsPerRow = 0;
};

// Runs a python3 script with its arguments while this program's events run
// (the SNPP simulator is served here).
ClientRun runPlainClient(const QString& script, const QStringList& args)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(kPython, QStringList{"-c", script} + args);
    if (!p.waitForStarted(10000))
        return {};
    QElapsedTimer t;
    t.start();
    while (p.state() != QProcess::NotRunning && t.elapsed() < 600000)
        BenchConnector::spin(20);
    const QList<QByteArray> lines = p.readAllStandardOutput().trimmed().split('\n');
    if (lines.size() < 2)
        return {};
    return {lines.last().toDouble(), lines.at(lines.size() - 2).toDouble()};
}

// The SNPP client's steps, shared by the plain client and the relay (s and
// f are the connection and its reader): reply() reads one (multi-line)
// answer, command() sends a line and reads its answer; SNPP_CONNECT opens
// the connection at the indent given and reads the greeting.
#define ZL_SNPP_STEPS \
    "def reply():\n" \
    "    while True:\n" \
    "        line = f.readline()\n" \
    "        if len(line) < 4 or line[3:4] != b\"-\":\n" \
    "            return line\n" \
    "def command(text):\n" \
    "    s.sendall(text + b\"\\r\\n\")\n" \
    "    return reply()\n"
#define ZL_SNPP_CONNECT(indent) \
    indent "s = socket.create_connection((\"127.0.0.1\", port))\n" \
    indent "f = s.makefile(\"rb\")\n" \
    indent "reply()\n"
#define ZL_SNPP_PAGE \
    "    command(b\"PAGE 1234567\")\n" \
    "    command(b\"DATA\")\n" \
    "    command(b\"Bench page\\r\\n.\")\n" \
    "    command(b\"SEND\")\n"

const char* kSnppClient = "import socket, sys, time\n"
                          "port, n = int(sys.argv[1]), int(sys.argv[2])\n" ZL_SNPP_STEPS ZL_SNPP_CONNECT("")
                          "start, cpu = time.monotonic(), time.process_time()\n"
                          "for i in range(n):\n" ZL_SNPP_PAGE
                          "elapsed = time.monotonic() - start\n"
                          "print((time.process_time() - cpu) * 1000 / n)\n"
                          "print(n / elapsed)\n"
                          "command(b\"QUIT\")\n";

// The durable relay: argv port, rows, commits per row (1 or 2), database
// file, protocol ("smtp" or "snpp"). Each commit is its own autocommit
// statement, synced (FULL) before the next step.
const char* kRelay = "import smtplib, socket, sqlite3, sys, time\n"
                     "port, n, commits, path, proto = int(sys.argv[1]), int(sys.argv[2]), int(sys.argv[3]), "
                     "sys.argv[4], sys.argv[5]\n"
                     "db = sqlite3.connect(path, isolation_level=None)\n"
                     "db.execute(\"PRAGMA journal_mode=WAL\")\n"
                     "db.execute(\"PRAGMA synchronous=FULL\")\n"
                     "db.execute(\"CREATE TABLE IF NOT EXISTS q (id INTEGER PRIMARY KEY, lock INTEGER, sent INTEGER)\")\n"
                     "db.execute(\"DELETE FROM q\")\n"
                     "db.execute(\"BEGIN\")\n"
                     "for i in range(n):\n"
                     "    db.execute(\"INSERT INTO q (lock, sent) VALUES (0, 0)\")\n"
                     "db.execute(\"COMMIT\")\n"
                     "msg = \"Subject: Alert\\r\\nFrom: <desk@example.test>\\r\\nTo: <ops@example.test>\\r\\n\\r\\nBench mail\\r\\n\"\n"
                     ZL_SNPP_STEPS
                     "if proto == \"snpp\":\n" ZL_SNPP_CONNECT("    ")
                     "def send():\n"
                     "    if proto == \"smtp\":\n"
                     "        with smtplib.SMTP(\"127.0.0.1\", port) as c:\n"
                     "            c.ehlo(\"mail.example.test\")\n"
                     "            c.sendmail(\"desk@example.test\", [\"ops@example.test\"], msg)\n"
                     "        return\n" ZL_SNPP_PAGE
                     "ids = [r[0] for r in db.execute(\"SELECT id FROM q ORDER BY id\")]\n"
                     "start, cpu = time.monotonic(), time.process_time()\n"
                     "for i in ids:\n"
                     "    if commits == 2:\n"
                     "        db.execute(\"UPDATE q SET lock = 1 WHERE id = ? AND lock = 0\", (i,))\n"
                     "    send()\n"
                     "    db.execute(\"UPDATE q SET sent = 1, lock = 0 WHERE id = ?\", (i,))\n"
                     "elapsed = time.monotonic() - start\n"
                     "print((time.process_time() - cpu) * 1000 / n)\n"
                     "print(n / elapsed)\n"
                     "if proto == \"snpp\":\n"
                     "    command(b\"QUIT\")\n";

struct References {
    double plain = 0, relay1 = 0, relay2 = 0;
    double plainCpu = 0, relay1Cpu = 0;  // their own CPU milliseconds a row
};

double ratio(double a, double b) { return b > 0 ? a / b : 0.0; }

// One round: the connector and its references, measured one after the other.
struct Round {
    double connector = 0;
    References refs;
    BenchConnector::DeliveryCost cost;
};

double median(QList<double> v)
{
    if (v.isEmpty())
        return 0;
    std::sort(v.begin(), v.end());
    const qsizetype m = v.size() / 2;
    return v.size() % 2 ? v[m] : (v[m - 1] + v[m]) / 2;
}

// The median of what pick gives for each round, and its range.
struct Spread {
    double median = 0, low = 0, high = 0;
};
Spread spread(const QList<Round>& rounds, const std::function<double(const Round&)>& pick)
{
    QList<double> v;
    for (const Round& r : rounds)
        v << pick(r);
    if (v.isEmpty())
        return {};
    return {median(v), *std::min_element(v.begin(), v.end()), *std::max_element(v.begin(), v.end())};
}

void printRatio(const char* name, const char* to, const Spread& s, double target)
{
    std::printf("%-5s ratio to %-16s %5.2f (rounds %.2f-%.2f)", name, to, s.median, s.low, s.high);
    if (target > 0)
        std::printf("   target %.1f", target);
    std::printf("\n");
}

// The figures of one protocol and the targets each is held to.
void report(const char* name, const char* unit, const QList<Round>& rounds, double plainTarget, double relayTarget)
{
    std::printf("%-5s connector %8.1f %s   plain client %8.1f   relay 1 commit %8.1f   relay 2 commits %8.1f "
                "(medians of %d rounds)\n",
                name, spread(rounds, [](const Round& r) { return r.connector; }).median, unit,
                spread(rounds, [](const Round& r) { return r.refs.plain; }).median,
                spread(rounds, [](const Round& r) { return r.refs.relay1; }).median,
                spread(rounds, [](const Round& r) { return r.refs.relay2; }).median, int(rounds.size()));
    printRatio(name, "plain", spread(rounds, [](const Round& r) { return ratio(r.connector, r.refs.plain); }),
               plainTarget);
    printRatio(name, "relay 1 commit", spread(rounds, [](const Round& r) { return ratio(r.connector, r.refs.relay1); }),
               relayTarget);
    printRatio(name, "relay 2 commits",
               spread(rounds, [](const Round& r) { return ratio(r.connector, r.refs.relay2); }), 0);
    std::printf("%-5s syncs per row %5.2f (limit 1.2)   connector CPU per row %5.2f ms (limit 2.5)\n", name,
                spread(rounds, [](const Round& r) { return r.cost.syncsPerRow; }).median,
                spread(rounds, [](const Round& r) { return r.cost.cpuMsPerRow; }).median);
    // What bounds the ratio to the relay: the same peer and the same commit,
    // so the difference of the two programs' own CPU a row.
    std::printf("%-5s own CPU per row: plain client %5.2f ms   relay 1 commit %5.2f ms   connector %5.2f ms\n", name,
                spread(rounds, [](const Round& r) { return r.refs.plainCpu; }).median,
                spread(rounds, [](const Round& r) { return r.refs.relay1Cpu; }).median,
                spread(rounds, [](const Round& r) { return r.cost.cpuMsPerRow; }).median);
    std::fflush(stdout);
}

References references(const char* proto, const char* plainScript, quint16 port, int n, const QString& dir)
{
    References r;
    const ClientRun plain =
        runPlainClient(QString::fromLatin1(plainScript), {QString::number(port), QString::number(n)});
    r.plain = plain.rate;
    r.plainCpu = plain.cpuMsPerRow;
    for (int commits : {1, 2}) {
        const ClientRun relay = runPlainClient(QString::fromLatin1(kRelay),
                                               {QString::number(port), QString::number(n), QString::number(commits),
                                                dir + QStringLiteral("relay.db"), QLatin1String(proto)});
        if (commits == 1) {
            r.relay1 = relay.rate;
            r.relay1Cpu = relay.cpuMsPerRow;
        } else {
            r.relay2 = relay.rate;
        }
    }
    return r;
}

QStringList texts(const char* what, int n)
{
    QStringList out;
    for (int i = 0; i < n; ++i)
        out << QStringLiteral("%1 %2 of the benchmark").arg(QLatin1String(what)).arg(i + 1);
    return out;
}

// Rounds of the connector delivering n rows of carrier, each followed by
// its references against the same peer; the round's rows are removed after
// it, so every round starts from the same queue.
QList<Round> rounds(BenchConnector::Home& home, const QString& carrier, const char* what, int n, int count,
                    const std::function<References()>& references)
{
    QList<Round> out;
    for (int i = 0; i < count; ++i) {
        home.queue(carrier, QStringLiteral("ops"), texts(what, n));
        Round r;
        r.connector = home.Deliver(carrier, n, false, 2, 7, &r.cost);
        r.refs = references();
        home.db().Execute(QStringLiteral("DELETE FROM \"messages\" WHERE \"carrier\" = ?"), -1, {carrier});
        if (r.connector <= 0 || r.refs.plain <= 0)
            return {};
        out << r;
    }
    return out;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int n = argc > 1 ? std::max(2, std::atoi(argv[1])) : 200;
    const int count = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    BenchConnector::Home home("ZLBenchMail");
    if (!home.ok())
        return 2;
    DBObject& db = home.db();
    home.RecipientSetUp();
    const QString dir = home.path(QStringLiteral("Database/"));
    int failed = 0;

    if (BenchConnector::HaveAiosmtpd()) {
        QProcess smtp;
        const quint16 port = BenchConnector::StartSmtpSink(smtp, {QStringLiteral("aiosmtpd.handlers.Sink")});
        home.MailCarrier(port);
        const QList<Round> r = rounds(home, QStringLiteral("BMAIL"), "Mail", n, count,
                                      [&] { return references("smtp", kSmtpClient, port, n, dir); });
        failed += r.isEmpty();
        if (!r.isEmpty())
            report("SMTP", "mails/s", r, 0.6, 0.9);
        smtp.kill();
        smtp.waitForFinished(3000);
    } else {
        std::fprintf(stderr, "python3-aiosmtpd is not installed (scripts/install-deps.sh): SMTP leg skipped\n");
        failed += 1;
    }

    {
        SnppSimulator snpp;
        db.Execute(QStringLiteral("INSERT INTO \"carriers\" (\"carrier\", \"dial_type\", \"modem_settings\", "
                                  "\"phone_number\", \"message_limit\", \"max_pin_length\", \"maxchars\") VALUES "
                                  "('BSNPP', 'snp', ?, '127.0.0.1', 0, 0, 0)"),
                   -1, {QString::number(snpp.port())});
        const QList<Round> r = rounds(home, QStringLiteral("BSNPP"), "Page", n, count,
                                      [&] { return references("snpp", kSnppClient, snpp.port(), n, dir); });
        failed += r.isEmpty();
        if (!r.isEmpty())
            report("SNPP", "pages/s", r, 0, 0.9);
    }
    return failed ? 1 : 0;
}
