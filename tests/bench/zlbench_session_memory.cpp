// The memory one long session costs the shipped zlsnpp: one client sends
// HELP lines (1 MB of them unless told) on one connection and reads every
// reply, and the server's resident size is read from /proc before and at
// the end, while the session is still open. Printed beside a limit: a
// session's log is handed over turn by turn, so the growth stays small
// whatever the session sends.
//
//   build/bench/zlbench_session_memory [--megabytes M]
#include "bench/BenchZlsnpp.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

namespace {

constexpr double kLimitMb = 64.0;

// A field of /proc/<pid>/status in megabytes ("VmRSS", "VmHWM").
double statusMb(qint64 pid, const char* field)
{
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray key = QByteArray(field) + ':';
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return -1;
}

// Sends bytes while reading whatever comes back, so neither side stalls on
// a full socket, then reads on until lines reply lines have come (or ten
// seconds pass without any); returns the reply bytes read.
// Bytes and lines of the replies read.
struct Read {
    qint64 bytes = 0;
    qint64 lines = 0;
};

Read converse(int fd, const QByteArray& bytes, qint64 lines)
{
    qint64 sent = 0, got = 0, seen = 0;
    char buf[65536];
    while (sent < bytes.size() || seen < lines) {
        const short events = short(POLLIN | (sent < bytes.size() ? POLLOUT : 0));
        pollfd p{fd, events, 0};
        if (::poll(&p, 1, 10000) <= 0)
            break;
        if (p.revents & (POLLIN | POLLHUP | POLLERR)) {
            const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0)
                break;
            got += n;
            seen += std::count(buf, buf + n, '\n');
        }
        if ((p.revents & POLLOUT) && sent < bytes.size()) {
            const ssize_t n = ::send(fd, bytes.constData() + sent, size_t(qMin<qint64>(65536, bytes.size() - sent)),
                                     MSG_NOSIGNAL);
            if (n <= 0)
                break;
            sent += n;
        }
    }
    return {got, seen};
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    double megabytes = 1.0;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); i += 2)
        if (args[i] == QLatin1String("--megabytes"))
            megabytes = args[i + 1].toDouble();

    QTemporaryDir dir;
    const QString folder = dir.path() + QStringLiteral("/prog/");
    QProcess server;
    quint16 port = 0;
    if (!BenchZlsnpp::StartZlsnpp(server, folder, {}, port, "zlbench_session_memory"))
        return 1;
    const qint64 pid = server.processId();
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        std::fprintf(stderr, "zlbench_session_memory: no connection\n");
        return 1;
    }
    constexpr int kHelpLines = 9;  // the reply to one HELP
    converse(fd, "HELP\r\n", 1 + kHelpLines);  // the greeting too: the session is under way before the first look
    QThread::msleep(500);
    const double before = statusMb(pid, "VmRSS");
    const int count = int(megabytes * 1024 * 1024 / 6);
    const QByteArray help = QByteArray("HELP\r\n").repeated(count);
    QElapsedTimer clock;
    clock.start();
    const qint64 expected = qint64(count) * kHelpLines;
    const Read read = converse(fd, help, expected);
    const qint64 replies = read.bytes;
    const double after = statusMb(pid, "VmRSS");
    const double peak = statusMb(pid, "VmHWM");
    std::printf("zlsnpp, one session of %.1f MB of HELP lines (%.1f MB of replies read, %.1f s):\n", megabytes,
                double(replies) / 1048576.0, double(clock.elapsed()) / 1000.0);
    std::printf("  resident %.1f MB before, %.1f MB after, peak %.1f MB: growth %.1f MB against a limit of %.1f MB (%s)\n",
                before, after, peak, after - before, kLimitMb, after - before <= kLimitMb ? "within" : "OVER");
    ::close(fd);
    server.terminate();
    server.waitForFinished(30000);
    if (read.lines != expected)
        std::printf("  THE SESSION ANSWERED %lld LINES of %lld\n", static_cast<long long>(read.lines),
                    static_cast<long long>(expected));
    return read.lines == expected ? 0 : 1;
}
