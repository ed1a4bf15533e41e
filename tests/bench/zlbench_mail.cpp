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
// outcome). Prints the rates, the ratios of the connector to each, and the
// connector's disk syncs and CPU per delivered row beside their limits.
//
//   build/bench/zlbench_mail [mails]
#include "tests/bench/BenchConnector.h"
#include "tests/connector/SnppSimulator.h"


#include <cstdio>

namespace {

using BenchConnector::kPython;
using BenchConnector::kSmtpClient;

// Runs a python3 script with its arguments while this program's events run
// (the SNPP simulator is served here); its last output line as a number.
double runPlainClient(const QString& script, const QStringList& args)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(kPython, QStringList{"-c", script} + args);
    if (!p.waitForStarted(10000))
        return 0;
    QElapsedTimer t;
    t.start();
    while (p.state() != QProcess::NotRunning && t.elapsed() < 600000)
        BenchConnector::spin(20);
    const QList<QByteArray> lines = p.readAllStandardOutput().trimmed().split('\n');
    return lines.isEmpty() ? 0 : lines.last().toDouble();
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
                          "start = time.monotonic()\n"
                          "for i in range(n):\n" ZL_SNPP_PAGE
                          "print(n / (time.monotonic() - start))\n"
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
                     "start = time.monotonic()\n"
                     "for i in ids:\n"
                     "    if commits == 2:\n"
                     "        db.execute(\"UPDATE q SET lock = 1 WHERE id = ? AND lock = 0\", (i,))\n"
                     "    send()\n"
                     "    db.execute(\"UPDATE q SET sent = 1, lock = 0 WHERE id = ?\", (i,))\n"
                     "print(n / (time.monotonic() - start))\n"
                     "if proto == \"snpp\":\n"
                     "    command(b\"QUIT\")\n";

bool haveAiosmtpd() { return QProcess::execute(kPython, {"-c", "import aiosmtpd"}) == 0; }

struct References {
    double plain = 0, relay1 = 0, relay2 = 0;
};

double ratio(double a, double b) { return b > 0 ? a / b : 0.0; }

// The figures of one protocol and the targets each is held to.
void report(const char* name, const char* unit, double connector, const References& r,
            const BenchConnector::DeliveryCost& cost, double plainTarget, double relayTarget)
{
    std::printf("%-5s connector %8.1f %s   plain client %8.1f   relay 1 commit %8.1f   relay 2 commits %8.1f\n", name,
                connector, unit, r.plain, r.relay1, r.relay2);
    std::printf("%-5s ratio to plain %5.2f%s   to relay 1 commit %5.2f (target %.1f)   to relay 2 commits %5.2f\n", name,
                ratio(connector, r.plain),
                plainTarget > 0 ? qPrintable(QStringLiteral(" (target %1)").arg(plainTarget, 0, 'f', 1)) : "",
                ratio(connector, r.relay1), relayTarget, ratio(connector, r.relay2));
    std::printf("%-5s syncs per row %5.2f (limit 1.2)   connector CPU per row %5.2f ms (limit 2.5)\n", name,
                cost.syncsPerRow, cost.cpuMsPerRow);
}

References references(const char* proto, const char* plainScript, quint16 port, int n, const QString& dir)
{
    References r;
    r.plain = runPlainClient(QString::fromLatin1(plainScript), {QString::number(port), QString::number(n)});
    for (int commits : {1, 2}) {
        const double rate = runPlainClient(QString::fromLatin1(kRelay),
                                           {QString::number(port), QString::number(n), QString::number(commits),
                                            dir + QStringLiteral("relay.db"), QLatin1String(proto)});
        (commits == 1 ? r.relay1 : r.relay2) = rate;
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

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int n = argc > 1 ? std::max(2, std::atoi(argv[1])) : 200;
    BenchConnector::Home home("ZLBenchMail");
    if (!home.ok())
        return 2;
    DBObject& db = home.db();
    home.RecipientSetUp();
    int failed = 0;

    if (haveAiosmtpd()) {
        QProcess smtp;
        const quint16 port = BenchConnector::StartSmtpSink(smtp, {QStringLiteral("aiosmtpd.handlers.Sink")});
        home.MailCarrier(port);
        home.queue(QStringLiteral("BMAIL"), QStringLiteral("ops"), texts("Mail", n));
        BenchConnector::DeliveryCost cost;
        const double connector = home.Deliver(QStringLiteral("BMAIL"), n, false, 2, 7, &cost);
        const References r = references("smtp", kSmtpClient, port, n, home.path(QStringLiteral("Database/")));
        failed += connector <= 0 || r.plain <= 0;
        report("SMTP", "mails/s", connector, r, cost, 0.6, 0.9);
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
        home.queue(QStringLiteral("BSNPP"), QStringLiteral("ops"), texts("Page", n));
        BenchConnector::DeliveryCost cost;
        const double connector = home.Deliver(QStringLiteral("BSNPP"), n, false, 2, 7, &cost);
        const References r = references("snpp", kSnppClient, snpp.port(), n, home.path(QStringLiteral("Database/")));
        failed += connector <= 0 || r.plain <= 0;
        report("SNPP", "pages/s", connector, r, cost, 0, 0.9);
    }
    return failed ? 1 : 0;
}
