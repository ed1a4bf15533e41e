// zlbench_monitor: how many datagrams a second the monitor takes without
// loss, beside a plain Python receiver (a counting recv loop with the same
// 4 MiB buffer) in the same run. The sender is this program again, four
// processes pacing sendmmsg batches; never the limit itself. For each
// receiver and each line kind the rate steps up (doubling) until a burst of
// 200,000 datagrams is no longer taken whole, then bisects to 5 %. The
// monitor counts as lossless only when the board shows every datagram:
// zl_good equal to the "good" lines of connectors 1-16, or the rows appended
// to the open Scheduler window equal to the 80-character "general" lines.
// Prints both rates and their ratio (aim: at least 0.5 for the counters).
#include "bench/BenchSmoke.h"
#include "support/ports/TestPorts.h"
#include "support/Wait.h"

#include "monitor/ModuleLogWindow.h"
#include "monitor/MonitorModules.h"
#include "monitor/StatusBoard.h"
#include "monitor/WindowState.h"
#include "monitor/ZLMonitor_Module.h"
#include "monitor/status_monitor.h"
#include "monitor/udp_input_form.h"
#include "shared/registry/Registry.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QUdpSocket>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <vector>

namespace {

const int kBurst = BenchSmoke::Size(200000, 2000);
constexpr int kSenders = 4;

QByteArray LineFor(bool counter, int i)
{
    if (counter)
        return "ZLConnector" + QByteArray::number(1 + i % 16) + "|2026-12-19 10:00:00|good|\r";
    QByteArray text(80, 'x');
    return "ZLSched|2026-12-19 10:00:00|general|" + text + "\r";
}

// --send <port> <rate> <count> <counter>: one paced sender.
int Send(quint16 port, double rate, int count, bool counter)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    constexpr int kBatch = 32;
    const QByteArray line = LineFor(counter, 0);
    std::vector<QByteArray> lines;
    for (int i = 0; i < 16; ++i)
        lines.push_back(LineFor(counter, i));
    mmsghdr msgs[kBatch];
    iovec iov[kBatch];
    timespec start;
    clock_gettime(CLOCK_MONOTONIC, &start);
    int sent = 0;
    while (sent < count) {
        const int n = std::min(kBatch, count - sent);
        for (int i = 0; i < n; ++i) {
            const QByteArray& l = lines[(sent + i) % 16];
            iov[i] = {const_cast<char*>(l.constData()), size_t(l.size())};
            msgs[i] = {};
            msgs[i].msg_hdr.msg_name = &to;
            msgs[i].msg_hdr.msg_namelen = sizeof(to);
            msgs[i].msg_hdr.msg_iov = &iov[i];
            msgs[i].msg_hdr.msg_iovlen = 1;
        }
        const int done = ::sendmmsg(fd, msgs, unsigned(n), 0);
        if (done > 0)
            sent += done;
        // Pace: the next batch leaves when its time has come.
        const double due = sent / rate;
        timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        const double elapsed = (now.tv_sec - start.tv_sec) + (now.tv_nsec - start.tv_nsec) / 1e9;
        if (due > elapsed) {
            const double wait = due - elapsed;
            timespec ts{time_t(wait), long((wait - time_t(wait)) * 1e9)};
            nanosleep(&ts, nullptr);
        }
    }
    ::close(fd);
    return 0;
}

// Sends a burst at rate from four processes and waits for them.
void Burst(quint16 port, double rate, bool counter)
{
    std::vector<std::unique_ptr<QProcess>> senders;
    for (int s = 0; s < kSenders; ++s) {
        auto p = std::make_unique<QProcess>();
        p->start(QCoreApplication::applicationFilePath(),
                 {"--send", QString::number(port), QString::number(rate / kSenders), QString::number(kBurst / kSenders),
                  counter ? "1" : "0"});
        p->waitForStarted(5000);
        senders.push_back(std::move(p));
    }
    waitFor([&] {
        for (auto& p : senders)
            if (p->state() != QProcess::NotRunning)
                return false;
        return true;
    }, 600000);
}

// A receiver under test: reset, then after a burst the count it took.
struct Receiver {
    const char* name;
    quint16 port;
    std::function<void()> reset;
    std::function<qint64()> taken;  // waits until the count settles
};

// The highest rate whose burst is taken whole, to 5 %.
double LosslessRate(Receiver& r, bool counter)
{
    const auto whole = [&](double rate) {
        r.reset();
        Burst(r.port, rate, counter);
        return r.taken() == kBurst;
    };
    double good = 0, bad = 0, rate = 20000;
    while (rate < 5e6) {
        if (whole(rate)) {
            good = rate;
            rate *= 2;
        } else {
            bad = rate;
            break;
        }
    }
    if (bad == 0)
        return good;
    while (good == 0 || (bad - good) / good > 0.05) {
        const double mid = good == 0 ? bad / 2 : (good + bad) / 2;
        if (mid < 1000)
            return 0;
        (whole(mid) ? good : bad) = mid;
    }
    return good;
}

// Waits until value stops changing for half a second.
qint64 Settled(const std::function<qint64()>& value)
{
    qint64 last = -1;
    QElapsedTimer still;
    still.start();
    while (still.elapsed() < 500) {
        spinEvents(50);
        const qint64 v = value();
        if (v != last) {
            last = v;
            still.restart();
        }
    }
    return last;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 6 && QByteArray(argv[1]) == "--send")
        return Send(quint16(atoi(argv[2])), atof(argv[3]), atoi(argv[4]), QByteArray(argv[5]) == "1");
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    qputenv("ZEPHLINK_HOME", home.path().toUtf8());
    qputenv("HOME", home.path().toUtf8());
    QApplication app(argc, argv);
    using namespace ZLMonitor_Module;

    const quint16 monitorPort = ZlTestPorts::FreePort();
    Registry::ForRoot(HKEY_CURRENT_USER)->CreateKey(MonitorKey);
    Registry::ForRoot(HKEY_CURRENT_USER)->SetValue(MonitorKey, RegValue::Dword("ZLM_Port", monitorPort));
    SetStartValues();
    zlmonitor::status_monitor board;
    board.Load();
    board.show();
    const int sched = zlmonitor::LogWindowIndex("scheduler_monitor");

    // The plain receiver: a counting recv loop that prints its count on each
    // line of standard input ("r" resets it).
    const quint16 plainPort = ZlTestPorts::FreePort();
    QProcess plain;
    plain.start("python3", {"-c", QStringLiteral(
        "import socket, select, sys\n"
        "s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)\n"
        "s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4 * 1024 * 1024)\n"
        "s.bind(('127.0.0.1', %1))\n"
        "n = 0\n"
        "while True:\n"
        "    r, _, _ = select.select([s, sys.stdin], [], [])\n"
        "    if s in r:\n"
        "        s.recv(65536)\n"
        "        n += 1\n"
        "    if sys.stdin in r:\n"
        "        c = sys.stdin.readline()\n"
        "        if not c: break\n"
        "        if c.startswith('r'): n = 0\n"
        "        else: print(n, flush=True)\n").arg(plainPort)});
    plain.waitForStarted(5000);
    const auto plainCount = [&]() -> qint64 {
        plain.write("c\n");
        plain.waitForReadyRead(5000);
        return plain.readLine().trimmed().toLongLong();
    };

    Receiver monitorCounters{"zlmonitor", monitorPort,
                             [&] { board.reset_counters_Click(); },
                             [&] { return Settled([&] { return board.box("zl_good")->text().toLongLong(); }); }};
    Receiver monitorRows{"zlmonitor", monitorPort,
                         [&] {
                             if (auto* w = board.logWindow(sched))
                                 w->appended = 0;
                         },
                         [&] {
                             return Settled([&] {
                                 auto* w = board.logWindow(sched);
                                 return w ? w->appended : 0;
                             });
                         }};
    Receiver plainReceiver{"python recv", plainPort, [&] { plain.write("r\n"); },
                           [&] { return Settled(plainCount); }};

    std::printf("zlbench_monitor: bursts of %d datagrams from %d paced sendmmsg senders\n", kBurst, kSenders);
    if (BenchSmoke::On()) {
        // One gentle burst to each: the board must show every datagram.
        bool whole = true;
        for (Receiver* r : {&monitorCounters, &monitorRows, &plainReceiver}) {
            r->reset();
            Burst(r->port, 10000, r != &monitorRows);
            const qint64 taken = r->taken();
            std::printf("%s took %lld of %d%s\n", r->name, static_cast<long long>(taken), kBurst,
                        taken == kBurst ? "" : "  LOST OR DOUBLED DATAGRAMS");
            whole &= taken == kBurst;
        }
        plain.closeWriteChannel();
        plain.waitForFinished(3000);
        std::fflush(stdout);
        _exit(whole ? 0 : 1);
    }
    for (bool counter : {true, false}) {
        const char* kind = counter ? "\"good\" counter lines" : "80-character \"general\" lines";
        const double m = LosslessRate(counter ? monitorCounters : monitorRows, counter);
        const double p = LosslessRate(plainReceiver, counter);
        std::printf("%s: zlmonitor %.0f/s lossless, plain receiver %.0f/s, ratio %.2f%s\n", kind, m, p,
                    p > 0 ? m / p : 0.0, counter ? " (aim: at least 0.50)" : "");
        std::fflush(stdout);
    }
    plain.closeWriteChannel();
    plain.waitForFinished(3000);
    _exit(0);
}
