// The mail server under load, measured beside plain peers in the same run.
// SMTP in: 16 python3 clients each send 100 mails of 1 KB on one connection
// to the shipped zlmailserver (a local mailbox), then the same clients to
// an aiosmtpd server that writes one file per mail; both rates and the
// ratio (the greeting's fixed wait is outside the timing: the clients
// start the clock after the greeting). Delivery: with
// Max_SMTP_Delivery_Threads 100, MailOut files delivered per second to an
// aiosmtpd sink, against the claim pass's limit of 100 files per 3 s tick.
//
//   build/bench/zlbench_mailserver [mails-per-client]
#include "tests/bench/BenchConnector.h"
#include "support/FixtureModes.h"
#include "support/ports/TestPorts.h"
#include "shared/text/mdlZLCommonScramble.h"

#include <QTcpServer>
#include <QTcpSocket>

#include <cstdio>
#include "support/paths/TestPaths.h"

namespace {

const QString kPython = QStringLiteral("/usr/bin/python3");

const char* kClients = R"(
import smtplib, sys, threading, time
port, n, clients = int(sys.argv[1]), int(sys.argv[2]), 16
body = "Subject: Bench\r\n\r\n" + ("x" * 70 + "\r\n") * 14
ready = threading.Barrier(clients + 1)
done = []
def run():
    s = smtplib.SMTP("127.0.0.1", port, timeout=120)
    s.ehlo("bench.test")
    ready.wait()
    for i in range(n):
        s.sendmail("bench@ext.test", ["user@example.test"], body)
    s.quit()
threads = [threading.Thread(target=run) for _ in range(clients)]
for t in threads: t.start()
ready.wait()
start = time.monotonic()
for t in threads: t.join()
print(clients * n / (time.monotonic() - start))
)";

// One mail per connection, one client after the other: the median of each
// step's time in ms (the greeting's from the connect), of the whole, and of
// the whole after the greeting (the server's wait of 100 ms before its
// greeting is a defined delay, left out of the comparison).
const char* kPhases = R"(
import smtplib, sys, time, statistics
port, n = int(sys.argv[1]), int(sys.argv[2])
body = "Subject: Bench\r\n\r\n" + ("x" * 70 + "\r\n") * 14
names = ["greeting", "EHLO", "MAIL", "RCPT", "DATA", "QUIT"]
ph = {k: [] for k in names}
whole, after = [], []
for i in range(n):
    s = smtplib.SMTP(timeout=60)
    t0 = time.monotonic()
    s.connect("127.0.0.1", port)
    t = [t0, time.monotonic()]
    s.ehlo("bench.test"); t.append(time.monotonic())
    s.mail("bench@ext.test"); t.append(time.monotonic())
    s.rcpt("user@example.test"); t.append(time.monotonic())
    s.data(body); t.append(time.monotonic())
    s.quit(); t.append(time.monotonic())
    for k, a, b in zip(names, t, t[1:]):
        ph[k].append((b - a) * 1000)
    whole.append((t[-1] - t0) * 1000)
    after.append((t[-1] - t[1]) * 1000)
print(" ".join("%s %.1f" % (k, statistics.median(v)) for k, v in ph.items()), "whole %.1f" % statistics.median(whole),
      "after-greeting %.1f" % statistics.median(after))
)";

QByteArray runPhases(quint16 port, int n)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(kPython, {QStringLiteral("-c"), QString::fromLatin1(kPhases), QString::number(port), QString::number(n)});
    p.waitForStarted(10000);
    QElapsedTimer t;
    t.start();
    while (p.state() != QProcess::NotRunning && t.elapsed() < 600000)
        BenchConnector::spin(20);
    return p.readAllStandardOutput().trimmed();
}

double runClients(quint16 port, int n)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(kPython, {QStringLiteral("-c"), QString::fromLatin1(kClients), QString::number(port), QString::number(n)});
    p.waitForStarted(10000);
    QElapsedTimer t;
    t.start();
    while (p.state() != QProcess::NotRunning && t.elapsed() < 600000)
        BenchConnector::spin(20);
    const QList<QByteArray> lines = p.readAllStandardOutput().trimmed().split('\n');
    return lines.isEmpty() ? 0 : lines.last().toDouble();
}

bool startRecorder(QProcess& p, quint16 port, const QString& spool)
{
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(kPython, {ZlTestPaths::SourceDir() + QStringLiteral("/tests/peers/smtp/smtp_recorder.py"),
                      QStringLiteral("--port"), QString::number(port), QStringLiteral("--spool"), spool});
    if (!p.waitForStarted(10000))
        return false;
    QByteArray out;
    for (int i = 0; i < 300 && !out.contains("READY"); ++i) {
        p.waitForReadyRead(50);
        out += p.readAllStandardOutput();
    }
    return out.contains("READY");
}

int countFiles(const QString& dir, const QString& pattern)
{
    return int(QDir(dir).entryList({pattern}, QDir::Files).size());
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int n = argc > 1 ? std::atoi(argv[1]) : 100;
    BenchConnector::Home home("ZLBench");
    if (!home.ok())
        return 2;
    using namespace mdlZLRegistry;
    const QString db = home.path(QStringLiteral("Database/"));
    for (const char* sub : {"Database/MailIn", "Database/MailBoxes/user"})
        FixtureModes::Folder(home.path(QLatin1String(sub)));
    FixtureModes::File(db + QStringLiteral("MailBoxes/user/password"),
                       mdlZLCommon::Scramble(QStringLiteral("secret")).toLatin1() + "\r\n");
    const quint16 smtpPort = ZlTestPorts::FreePort();
    const quint16 sinkPort = ZlTestPorts::FreePort();
    mdlZLRegistry::SetValue(ProductKey, QStringLiteral("SMTP_Port"), VbValue(qint32(smtpPort)), REG_DWORD);
    mdlZLRegistry::SetValue(ProductKey, QStringLiteral("POP_Port"), VbValue(qint32(0)), REG_DWORD);
    mdlZLRegistry::SetValue(ProductKey, QStringLiteral("SMTP_Delivery_Port"), VbValue(qint32(sinkPort)), REG_DWORD);
    mdlZLRegistry::SetValue(ProductKey, QStringLiteral("Max_SMTP_Delivery_Threads"), VbValue(qint32(100)), REG_DWORD);
    mdlZLRegistry::SetValue(ProductKey, QStringLiteral("Max_SMTP_Listener_Threads"), VbValue(qint32(20)), REG_DWORD);
    home.db().Execute(QStringLiteral("UPDATE \"settings\" SET \"domain\" = 'example.test', \"relay_mail\" = TRUE, "
                                     "\"smtp_relay\" = '127.0.0.1', \"log_level\" = 1, \"log_to_disk\" = TRUE, "
                                     "\"postmaster\" = ''"));
    home.db().Execute(QStringLiteral("UPDATE \"control\" SET \"roverid_run\" = TRUE, \"roverid_pause\" = FALSE"));
    home.db().CloseDb();

    QProcess sink;
    const QString spool = home.path(QStringLiteral("spool"));
    if (!startRecorder(sink, sinkPort, spool)) {
        std::fprintf(stderr, "aiosmtpd sink did not start\n");
        return 2;
    }
    QProcess server;
    server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    server.start(BenchConnector::binDir() + QStringLiteral("/zlmailserver"), {});
    server.waitForStarted(10000);
    QElapsedTimer wait;
    wait.start();
    bool up = false;
    while (!up && wait.elapsed() < 60000) {
        QTcpSocket probe;
        probe.connectToHost(QStringLiteral("127.0.0.1"), smtpPort);
        up = probe.waitForConnected(200);
        if (!up)
            BenchConnector::spin(100);
    }
    if (!up) {
        std::fprintf(stderr, "zlmailserver did not listen\n");
        return 2;
    }
    const int phases = BenchSmoke::Size(40, 5);
    const QByteArray ours = runPhases(smtpPort, phases), theirs = runPhases(sinkPort, phases);
    const auto afterGreeting = [](const QByteArray& line) { return line.mid(line.lastIndexOf(' ') + 1).toDouble(); };
    std::printf("One mail a connection, median ms per step:\n  zlmailserver %s\n  aiosmtpd     %s\n"
                "  after the greeting (its 100 ms wait left out): aiosmtpd / zlmailserver %.2f\n",
                ours.constData(), theirs.constData(),
                afterGreeting(ours) > 0 ? afterGreeting(theirs) / afterGreeting(ours) : 0.0);
    const double served = runClients(smtpPort, n);
    const double plain = runClients(sinkPort, n);
    std::printf("SMTP in, 16 clients x %d mails of 1 KB: zlmailserver %.1f mails/s, aiosmtpd (one file each) %.1f "
                "mails/s, ratio %.2f\n",
                n, served, plain, plain > 0 ? served / plain : 0.0);

    // Delivery: relay files for the sink.
    const int files = BenchSmoke::Size(1000, 50);
    const QString out = db + QStringLiteral("MailOut/");
    const int before = countFiles(spool, QStringLiteral("*.json"));
    for (int i = 0; i < files; ++i) {
        // Closed to the group whatever the umask, as the server writes its
        // own: the delivery passes over a MailOut file its group may write.
        FixtureModes::File(out + QStringLiteral("b%1.tmp").arg(i),
                           "X-TSTo: <ops@ext.test>\r\nFrom: desk@example.test\r\nTo: ops@ext.test\r\nSubject: b\r\n\r\nbody\r\n");
        QFile::rename(out + QStringLiteral("b%1.tmp").arg(i), out + QStringLiteral("b%1.msg").arg(i));
    }
    QElapsedTimer t;
    t.start();
    while (countFiles(spool, QStringLiteral("*.json")) - before < files && t.elapsed() < 600000)
        BenchConnector::spin(50);
    const double seconds = t.elapsed() / 1000.0;
    const int delivered = countFiles(spool, QStringLiteral("*.json")) - before;
    const double rate = delivered / seconds;
    std::printf("Delivery, Max_SMTP_Delivery_Threads 100: %.1f files/s to aiosmtpd; the tick's limit %.1f files/s; "
                "ratio %.2f\n",
                rate, 100 / 3.0, rate / (100 / 3.0));
    server.terminate();
    server.waitForFinished(120000);
    sink.closeWriteChannel();
    sink.kill();
    sink.waitForFinished(5000);
    if (delivered != files)
        std::printf("THE SINK HOLDS %d MAILS of %d\n", delivered, files);
    return delivered == files ? 0 : 1;
}
