// TAP line throughput: 200 single-block pages through the TAP line layer to
// the paging-terminal simulator, over loopback TCP and over a pty, with the
// simulator pacing both directions at 9600 baud; then the unpaced TCP rate.
// Prints pages per second, the line-rate limit for those pages (bytes both
// ways x 10 / 9600), their ratio, and the unpaced rate.
//
//   build/bench/zlbench_tap [pages]
#include "connector/line/ModemLine.h"
#include "connector/tap/TapLogin.h"
#include "connector/tap/TapTransmit.h"
#include "connector/line/TcpConnect.h"
#include "connector/line/TcpControl.h"
#include "connector/line/TcpLine.h"
#include "shared/process/ProcessContext.h"
#include "shared/serial/modCOMM.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>

namespace {

// Used both as the simulator's --baud value and as the divisor of the line limit, so pacing and
// limit cannot drift apart.
constexpr double kBaud = 9600;

// The default values stand for a leg that never got going: zero pages, which main counts as a
// failure.
struct Result {
    int pages = 0;
    double seconds = 0;
    qint64 lineBytes = 0;  // blocks out, answers back
};

// Resolved from the executable's folder, not the working directory, so it needs the
// QCoreApplication to exist first.
QString simPath() { return QCoreApplication::applicationDirPath() + QStringLiteral("/../peers-bin/tapsim"); }

// Collects the simulator's output until READY shows up, in at most 100 waits of up to 100 ms. It
// returns whatever was read, empty if the process did not start, so callers must look for the text
// they need.
QByteArray startSim(QProcess& sim, const QStringList& args)
{
    sim.start(simPath(), args);
    QByteArray out;
    if (!sim.waitForStarted())
        return out;
    for (int i = 0; i < 100 && !out.contains("READY"); ++i) {
        sim.waitForReadyRead(100);
        out += sim.readAllStandardOutput();
    }
    return out;
}

Result sendPages(LineLink& line, int pages)
{
    Result r;
    TapTransmission t(line);
    QElapsedTimer clock;
    // Started after the caller's login, so connection and login time stay out of the rate.
    clock.start();
    for (int i = 0; i < pages; ++i) {
        t.StartMessage();
        const QByteArray text = "Page " + QByteArray::number(i + 1) + " of the benchmark";
        // Page 1 is 23 characters, far under 240, which is why counting only the first packet
        // below is enough.
        const QList<QByteArray> packets = TapBlocks::DividePackets(text, 240, QByteArray());
        t.SendPackets(packets, "1234567", 7);
        // A page that is not done ends the leg; the short count makes main return 1.
        if (!t.MessageDone)
            break;
        r.lineBytes += TapBlocks::BuildBlock("1234567", packets.first(), true, true).size() + 2;
        ++r.pages;
    }
    r.seconds = double(clock.nsecsElapsed()) / 1e9;
    return r;
}

void report(const char* name, const Result& r)
{
    const double rate = r.seconds > 0 ? r.pages / r.seconds : 0;
    // Ten bits a byte on the wire: start, eight data, stop. If a page took 48 bytes both ways,
    // that is 0.05 s, a limit of 20 pages/s.
    const double limitSeconds = double(r.lineBytes) * 10.0 / kBaud;
    const double limitRate = limitSeconds > 0 ? r.pages / limitSeconds : 0;
    std::printf("%-22s %4d pages in %7.2f s: %6.2f pages/s; line limit %6.2f pages/s; ratio %.3f\n", name, r.pages,
                r.seconds, rate, limitRate, limitRate > 0 ? rate / limitRate : 0);
}

Result overTcp(int pages, bool paced)
{
    QProcess sim;
    // Port 0 leaves the choice to the simulator, whose PORT line is then read back.
    QStringList args{"--tcp", "0"};
    if (paced)
        args << "--baud" << QString::number(int(kBaud));
    const QByteArray out = startSim(sim, args);
    const qsizetype at = out.indexOf("PORT ");
    Result r;
    if (at >= 0) {
        TcpControl tc;
        TcpLine line(tc);
        TcpSetUpSettings s;
        s.PhoneNumber = QStringLiteral("127.0.0.1");
        // For "PORT 4321" and a newline, with at = 0, the newline is at 9 and the length 9 - 0 - 5
        // = 4 gives "4321".
        s.ModemSettings = QString::fromLatin1(out.mid(at + 5, out.indexOf('\n', at) - at - 5));
        // Login is tried only on a connected line and pages only after login; Release runs in
        // every case.
        if (TcpConnect::SetUp(line, s) && TapLogin(line, TapLoginSettings{QStringLiteral("secret"), false, -1}))
            r = sendPages(line, pages);
        TcpConnect::Release(line);
    }
    sim.terminate();
    sim.waitForFinished(3000);
    return r;
}

Result overPty(int pages, const QString& folder)
{
    QProcess sim;
    const QString link = folder + QStringLiteral("/com9");
    Result r;
    // The link must exist before CommOpen opens it, so wait for READY first.
    if (!startSim(sim, {"--pty", link, "--baud", QString::number(int(kBaud))}).contains("READY"))
        return r;
    qint16 port = 9;
    bool open = modCOMM::CommOpen(9, link, QStringLiteral("baud=9600 parity=n data=8 stop=1")) == 0;
    ModemLine line(port, open);
    if (open && TapLogin(line, TapLoginSettings{QStringLiteral("secret"), true, -1}))
        r = sendPages(line, pages);
    modCOMM::CloseAll();
    sim.terminate();
    sim.waitForFinished(3000);
    return r;
}

}  // namespace

int main(int argc, char** argv)
{
    QTemporaryDir home;
    // Set before anything else runs, so the program's home is the temporary folder, which is
    // deleted when main returns.
    qputenv("ZEPHLINK_HOME", home.path().toLocal8Bit());
    QCoreApplication app(argc, argv);
    const int pages = argc > 1 ? QByteArray(argv[1]).toInt() : 200;
    if (!QFileInfo::exists(simPath())) {
        std::fprintf(stderr, "zlbench_tap: %s missing\n", qPrintable(simPath()));
        return 2;
    }
    ctx().log_level = 2;
    // The legs run one after the other, each with its own simulator, so neither slows the other.
    const Result tcp = overTcp(pages, true), pty = overPty(pages, home.path());
    report("TCP, 9600 baud", tcp);
    report("pty, 9600 baud", pty);
    const Result unpaced = overTcp(pages, false);
    std::printf("%-22s %4d pages in %7.2f s: %6.2f pages/s\n", "TCP, unpaced", unpaced.pages, unpaced.seconds,
                unpaced.seconds > 0 ? unpaced.pages / unpaced.seconds : 0);
    // Every leg took every page.
    const bool all = tcp.pages == pages && pty.pages == pages && unpaced.pages == pages;
    if (!all)
        std::printf("NOT EVERY PAGE WAS TAKEN\n");
    return all ? 0 : 1;
}
