// UCP and raw serial throughput of the shipped connector on a direct line:
// 200 single-packet UCP pages to the UCP centre double and 200 raw serial
// records to the raw device double, each claimed from the database (SQLite)
// and delivered by zlconnector2 over a socat pty pair that the doubles pace
// at 9600 baud, then both again unpaced. Prints pages per second from the
// first delivered page to the last, the line-rate limit for the same bytes
// both ways (bytes x 10 / 9600), their ratio, and the unpaced rate.
//
//   build/bench/zlbench_ucp [pages]
#include "tests/bench/BenchConnector.h"

#include <QFileInfo>
#include <QStringList>

#include <cstdio>
#include "support/paths/TestPaths.h"

namespace {

constexpr double kBaud = 9600;

// A socat pty pair: the connector's end as COM7, the far end for a double.
class Line {
public:
    explicit Line(BenchConnector::Home& home) : ours_(home.path("com7")), far_(home.path("far"))
    {
        socat_.start(QStringLiteral("/usr/bin/socat"),
                     {QStringLiteral("pty,raw,echo=0,link=") + ours_, QStringLiteral("pty,raw,echo=0,link=") + far_});
        socat_.waitForStarted();
        for (int i = 0; i < 100 && !(QFileInfo::exists(ours_) && QFileInfo::exists(far_)); ++i)
            BenchConnector::spin(50);
        BenchConnector::reg(mdlZLRegistry::PortsKey, "COM7", ours_);
    }
    ~Line()
    {
        socat_.terminate();
        if (!socat_.waitForFinished(3000))
            socat_.kill();
    }
    QString far() const { return far_; }

private:
    QString ours_, far_;
    QProcess socat_;
};

// A Python double under tests/peers, ready once it says so; ended by
// closing its input.
class Double {
public:
    Double(const QString& script, const QStringList& args)
    {
        p_.start(QStringLiteral("/usr/bin/python3"),
                 QStringList{ZlTestPaths::SourceDir() + QStringLiteral("/tests/peers/") + script} + args);
        QByteArray out;
        for (int i = 0; i < 100 && p_.waitForStarted() && !out.contains("READY"); ++i) {
            p_.waitForReadyRead(100);
            out += p_.readAllStandardOutput();
        }
    }
    ~Double()
    {
        p_.closeWriteChannel();
        if (!p_.waitForFinished(3000))
            p_.kill();
        p_.waitForFinished(1000);
    }

private:
    QProcess p_;
};

QString baudArg(bool paced) { return paced ? QStringLiteral("9600") : QStringLiteral("0"); }

// The UCP leg: frames of TRN/LEN/O/01/AdC/OAdC//3/hex(text)/CS in STX..ETX
// out, a positive answer back; pages per second.
double ucpLeg(BenchConnector::Home& home, const QString& carrier, bool paced, int pages, qint64& lineBytes)
{
    Line line(home);
    Double centre(QStringLiteral("ucpsim/ucpsim.py"),
                  {"--device", line.far(), "--journal", home.path(carrier + ".jsonl"), "--baud", baudArg(paced)});
    home.db().Execute(QStringLiteral("INSERT INTO \"carriers\" (\"carrier\", \"dial_type\", \"modem_settings\", "
                                     "\"phone_number\", \"password\", \"retries\", \"message_limit\", "
                                     "\"max_pin_length\", \"maxchars\") VALUES (?, 'ucp', '9600,n,8,1', '', '', 0, 0, 0, 0)"),
                      -1, {carrier});
    QStringList texts;
    lineBytes = 0;
    for (int i = 0; i < pages; ++i) {
        texts << QStringLiteral("Page %1 of the benchmark").arg(i + 1);
        // STX, "nn/nnnnn/O/01/" 14, AdC 7, "/" OAdC (none: "desk" has no
        // digits) "/" AC "/3/", hex, "/", CS 2, ETX.
        lineBytes += 1 + 14 + 7 + 5 + 2 * texts.last().size() + 1 + 2 + 1;
        // The answer: STX "nn/nnnnn/R/01/A/" 16, AdC 7, ":" SCTS 12, "/", CS 2, ETX.
        lineBytes += 1 + 16 + 7 + 1 + 12 + 1 + 2 + 1;
    }
    home.queue(carrier, QStringLiteral("ops"), texts);
    return home.Deliver(carrier, pages, true);
}

// The raw serial leg: each record as it stands out, "ack" back.
double serialLeg(BenchConnector::Home& home, const QString& carrier, bool paced, int pages, qint64& lineBytes)
{
    Line line(home);
    Double device(QStringLiteral("raw/rawdev.py"), {"--port", "0", "--device", line.far(), "--journal",
                                                    home.path(carrier + ".jsonl"), "--reply", "ack", "--gap", "0.005",
                                                    "--baud", baudArg(paced)});
    home.db().Execute(QStringLiteral("INSERT INTO \"carriers\" (\"carrier\", \"dial_type\", \"modem_settings\", "
                                     "\"phone_number\", \"retries\", \"message_limit\", \"max_pin_length\", \"maxchars\") "
                                     "VALUES (?, 'ser', '9600,n,8,1', '', 0, 0, 0, 0)"),
                      -1, {carrier});
    home.db().Execute(QStringLiteral("INSERT INTO \"templates\" (\"type\", \"name\", \"settings\", \"subject\", \"body\") "
                                     "VALUES (30, ?, 'RawSerialSuccessResponse=ack', '', '')"),
                      -1, {carrier});
    QStringList texts;
    lineBytes = 0;
    for (int i = 0; i < pages; ++i) {
        texts << QStringLiteral("Record %1 of the benchmark").arg(i + 1);
        lineBytes += texts.last().size() + 3;
    }
    home.queue(carrier, QStringLiteral("ops"), texts);
    return home.Deliver(carrier, pages, true);
}

void report(const char* name, double rate, qint64 lineBytes, int pages, double unpaced)
{
    const double limit = pages / (lineBytes * 10.0 / kBaud);
    std::printf("%-22s %7.1f pages/s   line-rate limit %6.1f pages/s   ratio %5.2f   unpaced %7.1f pages/s\n", name,
                rate, limit, limit > 0 ? rate / limit : 0.0, unpaced);
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int pages = argc > 1 ? std::max(2, std::atoi(argv[1])) : 200;
    if (!QFileInfo::exists(QStringLiteral("/usr/bin/socat"))) {
        std::fprintf(stderr, "socat missing\n");
        return 2;
    }
    BenchConnector::Home home("ZLBenchUcp");
    if (!home.ok())
        return 2;
    home.db().Execute(QStringLiteral("INSERT INTO \"users\" (\"user\", \"full_name\", \"id\", \"maxchars\") VALUES "
                                     "('ops', 'Operations', '0612345', 160)"));
    qint64 bytes = 0, ignored = 0;
    const double ucp = ucpLeg(home, QStringLiteral("BUCP"), true, pages, bytes);
    const double ucpFast = ucpLeg(home, QStringLiteral("BUCPFAST"), false, pages, ignored);
    report("UCP, pty 9600 baud", ucp, bytes, pages, ucpFast);
    const double raw = serialLeg(home, QStringLiteral("BSER"), true, pages, bytes);
    const double rawFast = serialLeg(home, QStringLiteral("BSERFAST"), false, pages, ignored);
    report("raw serial, pty 9600", raw, bytes, pages, rawFast);
    // Each record's answer is read on for the 0.1 s after its match that
    // the run defines: at most 10 records a second on any line.
    const double limit = pages / (bytes * 10.0 / kBaud);
    const double lessPause = BenchConnector::LessPause(raw, 100);
    std::printf("raw serial: each record waits the read-after-match pause of 0.1 s; less it %.1f pages/s, ratio to the "
                "line rate %.2f\n",
                lessPause, limit > 0 ? lessPause / limit : 0.0);
    return (ucp > 0 && ucpFast > 0 && raw > 0 && rawFast > 0) ? 0 : 1;
}
