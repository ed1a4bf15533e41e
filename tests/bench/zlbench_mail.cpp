// Mail and SNPP delivery through the shipped connector, side by side with a
// plain client against the same peer in the same run. SMTP: zlconnector2
// relays rows to an aiosmtpd server (one mail per connection), then a
// python3 smtplib client sends as many mails, one per connection, to the
// same server. SNPP: zlconnector2 sends rows as pages on one connection to
// the SNPP simulator served by this program, then a plain socket client
// (python3) sends as many pages with the same commands. Prints both rates
// and the ratio connector / plain client.
//
//   build/bench/zlbench_mail [mails]
#include "tests/bench/BenchConnector.h"
#include "tests/connector/SnppSimulator.h"

#include <QTcpServer>

#include <cstdio>

namespace {

const QString kPython = QStringLiteral("/usr/bin/python3");

quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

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

const char* kSmtpClient = R"(
import smtplib, sys, time
port, n = int(sys.argv[1]), int(sys.argv[2])
msg = "Subject: Alert\r\nFrom: <desk@example.test>\r\nTo: <ops@example.test>\r\n\r\nBench mail\r\n"
start = time.monotonic()
for i in range(n):
    with smtplib.SMTP("127.0.0.1", port) as s:
        s.ehlo("mail.example.test")
        s.sendmail("desk@example.test", ["ops@example.test"], msg)
print(n / (time.monotonic() - start))
)";

const char* kSnppClient = R"(
import socket, sys, time
port, n = int(sys.argv[1]), int(sys.argv[2])
s = socket.create_connection(("127.0.0.1", port))
f = s.makefile("rb")
def reply():
    while True:
        line = f.readline()
        if len(line) < 4 or line[3:4] != b"-":
            return line
def command(text):
    s.sendall(text + b"\r\n")
    return reply()
reply()
start = time.monotonic()
for i in range(n):
    command(b"PAGE 1234567")
    command(b"DATA")
    command(b"Bench page\r\n.")
    command(b"SEND")
print(n / (time.monotonic() - start))
command(b"QUIT")
)";

bool haveAiosmtpd() { return QProcess::execute(kPython, {"-c", "import aiosmtpd"}) == 0; }

void report(const char* name, const char* unit, double connector, double plain)
{
    std::printf("%-5s connector %8.1f %s   plain client %8.1f %s   ratio %5.2f\n", name, connector, unit, plain, unit,
                plain > 0 ? connector / plain : 0.0);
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
    db.Execute(QStringLiteral("INSERT INTO \"users\" (\"user\", \"full_name\", \"emailto\", \"id\", \"maxchars\") "
                              "VALUES ('ops', 'Operations', 'ops@example.test', '1234567', 160)"));
    // No operator delay between commands: the plain clients have none.
    db.Execute(QStringLiteral("INSERT INTO \"templates\" (\"type\", \"name\", \"settings\", \"subject\", \"body\") "
                              "VALUES (0, 'global', 'InternetDomain = example.test\r\nInterCommandDelay = 0', '', '')"));
    int failed = 0;

    if (haveAiosmtpd()) {
        const quint16 port = freePort();
        QProcess smtp;
        smtp.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        smtp.start(kPython, {"-m", "aiosmtpd", "-n", "-c", "aiosmtpd.handlers.Sink", "-l",
                             QStringLiteral("127.0.0.1:%1").arg(port)});
        smtp.waitForStarted(10000);
        QTcpSocket probe;
        for (int i = 0; i < 200; ++i) {
            probe.connectToHost(QStringLiteral("127.0.0.1"), port);
            if (probe.waitForConnected(100))
                break;
            BenchConnector::spin(50);
        }
        probe.abort();
        db.Execute(QStringLiteral("INSERT INTO \"carriers\" (\"carrier\", \"dial_type\", \"modem_settings\", "
                                  "\"relay_mail\", \"relay_server\", \"message_limit\", \"max_pin_length\", "
                                  "\"maxchars\", \"phone_number\") VALUES ('BMAIL', 'eml', ?, TRUE, '127.0.0.1', 0, 0, "
                                  "0, '')"),
                   -1, {QString::number(port)});
        home.queue(QStringLiteral("BMAIL"), QStringLiteral("ops"), texts("Mail", n));
        const double connector = home.Deliver(QStringLiteral("BMAIL"), n);
        const double plain = runPlainClient(QString::fromLatin1(kSmtpClient), {QString::number(port), QString::number(n)});
        failed += connector <= 0 || plain <= 0;
        report("SMTP", "mails/s", connector, plain);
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
        const double connector = home.Deliver(QStringLiteral("BSNPP"), n);
        const double plain =
            runPlainClient(QString::fromLatin1(kSnppClient), {QString::number(snpp.port()), QString::number(n)});
        failed += connector <= 0 || plain <= 0;
        report("SNPP", "pages/s", connector, plain);
    }
    return failed ? 1 : 0;
}
