// SNPP submissions a second into the shipped zlsnpp, beside HylaFAX's hfaxd
// measured in the same run by the same clients: 16 clients, each repeating
// one whole submission per connection (greeting, LOGI, "SITE JQUEUE yes",
// PAGE, MESS, SEND, QUIT) until its count or the time limit is reached.
// Only "250" answers to SEND count; hfaxd's NAK'd answers are counted apart.
// zlsnpp runs headless from a folder of its own with Login set (it answers
// SITE with 500). scripts/bench-snpp.sh starts hfaxd and passes its port.
//
//   build/bench/zlbench_snpp [--hfaxd PORT] [--seconds S] [--per-client N]
#include "bench/BenchZlsnpp.h"
#include "support/FixtureModes.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kClients = 16;

// Every client thread adds to the same object, so the counters are atomic and no increment is
// lost. One call of submit adds to exactly one of them, which makes their sum the number of
// submissions tried.
struct Counts {
    std::atomic<long> accepted{0};
    std::atomic<long> nakd{0};
    std::atomic<long> refused{0};  // a greeting other than 220 (the session limit)
    std::atomic<long> other{0};
};

// One blocking SNPP connection with whole-line replies (a "nnn-" line is
// continued).
class Client {
public:
    // Connects to the loopback address only. A failure throws nothing; it is kept in ok_, which
    // the caller must test before it talks.
    explicit Client(quint16 port)
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ok_ = fd_ >= 0 && ::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    }
    // Tests fd_ and not ok_, because a refused connect still leaves an open descriptor to close.
    ~Client()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    bool ok() const { return ok_; }
    // Hands out the next complete line without its line ending. An empty string stands for a
    // timeout, a closed connection or a read error, so callers need no separate error path.
    std::string reply()
    {
        for (;;) {
            // One recv can bring half a line or several lines. Whatever follows the newline stays
            // in buf_ for the next call.
            const size_t lf = buf_.find('\n');
            if (lf != std::string::npos) {
                std::string line = buf_.substr(0, lf);
                buf_.erase(0, lf + 1);
                if (!line.empty() && line.back() == '\r')
                    line.pop_back();
                // "214-More" is skipped and "250 Sent" is returned. The size test keeps the index
                // 3 inside short lines.
                if (line.size() >= 4 && line[3] == '-')
                    continue;
                return line;
            }
            // The 60 seconds apply to each wait for data, not to the whole reply. Without them a
            // silent server would block the thread, and with it the join in load.
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 60000) <= 0)
                return std::string();
            char chunk[4096];
            const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
            if (n <= 0)
                return std::string();
            buf_.append(chunk, size_t(n));
        }
    }
    // MSG_NOSIGNAL turns a write to a closed connection into an error return instead of a SIGPIPE
    // that would end the whole benchmark. A short send counts as a failure too.
    std::string say(const std::string& line)
    {
        const std::string out = line + "\r\n";
        if (::send(fd_, out.data(), out.size(), MSG_NOSIGNAL) != ssize_t(out.size()))
            return std::string();
        return reply();
    }

private:
    int fd_ = -1;
    bool ok_ = false;
    std::string buf_;
};

void submit(quint16 port, int client, int n, Counts& counts)
{
    Client c(port);
    if (!c.ok()) {
        counts.other.fetch_add(1);
        return;
    }
    // rfind with position 0 is a prefix test. An empty reply fails it as well, so a connection
    // that closes before its greeting lands in refused.
    if (c.reply().rfind("220", 0) != 0) {
        counts.refused.fetch_add(1);
        return;
    }
    // The answers to these four lines are not judged, but say waits for each one, so the reply
    // read after SEND really belongs to SEND.
    c.say("LOGI bench");
    c.say("SITE JQUEUE yes");
    c.say("PAGE john");
    c.say("MESS Bench page " + std::to_string(client) + "-" + std::to_string(n));
    const std::string sent = c.say("SEND");
    if (sent.rfind("250", 0) == 0)
        counts.accepted.fetch_add(1);
    else if (sent.find("NAK") != std::string::npos)
        counts.nakd.fetch_add(1);
    else
        counts.other.fetch_add(1);
    c.say("QUIT");
}

struct Result {
    double perSecond = 0;
    long accepted = 0, nakd = 0, refused = 0, other = 0;
    double seconds = 0;
};

Result load(quint16 port, int seconds, int perClient)
{
    Counts counts;
    QElapsedTimer clock;
    clock.start();
    std::vector<std::thread> threads;
    for (int t = 0; t < kClients; ++t)
        threads.emplace_back([&, t] {
            // The clock is looked at only between submissions. One that began just before the
            // limit still runs to its end, so the run can last longer than the seconds asked for.
            for (int n = 0; n < perClient && clock.elapsed() < qint64(seconds) * 1000; ++n)
                submit(port, t, n, counts);
        });
    for (auto& th : threads)
        th.join();
    Result r;
    // Read after the joins, so the rate is divided by the time that the last submissions really
    // took.
    r.seconds = clock.elapsed() / 1000.0;
    r.accepted = counts.accepted.load();
    r.nakd = counts.nakd.load();
    r.refused = counts.refused.load();
    r.other = counts.other.load();
    r.perSecond = r.seconds > 0 ? r.accepted / r.seconds : 0;
    return r;
}

void print(const char* name, const Result& r)
{
    std::printf("%-8s %10.1f submissions/s  (%ld accepted, %ld NAK'd, %ld refused at the greeting, %ld other, %.1f s)\n",
                name, r.perSecond, r.accepted, r.nakd, r.refused, r.other, r.seconds);
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    quint16 hfaxd = 0;
    int seconds = 10;
    int perClient = 500;
    const QStringList args = app.arguments();
    // Options are read in pairs: "--seconds 5 --per-client 20" is seen at i = 1 and i = 3. A last
    // option without a value is ignored, and so is an unknown name along with its value.
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--hfaxd"))
            hfaxd = quint16(args[i + 1].toUInt());
        else if (args[i] == QLatin1String("--seconds"))
            seconds = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--per-client"))
            perClient = args[i + 1].toInt();
    }

    QTemporaryDir dir;
    const QString folder = dir.path() + QStringLiteral("/prog/");
    FixtureModes::Folder(folder);
    // The file must know "john", the name that submit pages.
    FixtureModes::File(folder + QStringLiteral("PinInfo.txt"), "\"john\",\"john\",\"ZL_Recipient\"\n");
    QProcess server;
    quint16 port = 0;
    if (!BenchZlsnpp::StartZlsnpp(server, folder, "Login=bench\nSilentRejections=0\n", port, "zlbench_snpp"))
        return 1;
    std::printf("%d clients, at most %d submissions each, at most %d s per server\n", kClients, perClient, seconds);
    const Result ours = load(port, seconds, perClient);
    // The server is stopped before the folder is read, so the files are not counted while it is
    // still writing them.
    server.terminate();
    server.waitForFinished(30000);
    print("zlsnpp", ours);
    const qsizetype files = QDir(folder + QStringLiteral("out")).entryList({QStringLiteral("*.asc")}, QDir::Files).size();
    std::printf("zlsnpp   %lld drop files for %ld accepted submissions\n", static_cast<long long>(files), ours.accepted);
    // Every accepted submission left its one drop file, and nothing went astray.
    const bool ok = ours.accepted > 0 && files == ours.accepted && ours.other == 0;
    if (!ok)
        std::printf("zlsnpp   LOST OR DOUBLED SUBMISSIONS\n");

    // The exit code depends on zlsnpp alone; the hfaxd figures below are only printed.
    if (hfaxd == 0) {
        std::printf("hfaxd    not measured (run scripts/bench-snpp.sh, or pass --hfaxd PORT)\n");
        return ok ? 0 : 1;
    }
    const Result theirs = load(hfaxd, seconds, perClient);
    print("hfaxd", theirs);
    if (theirs.perSecond > 0)
        std::printf("ratio zlsnpp/hfaxd: %.2f\n", ours.perSecond / theirs.perSecond);
    else
        std::printf("ratio zlsnpp/hfaxd: hfaxd accepted nothing\n");
    return ok ? 0 : 1;
}
