// A Hayes modem on a serial line for the connector's modem tests: the line
// is a pty of its own (--pty LINK) or an existing device (--device PATH, one
// end of a socat pair); behind it, while a call is up, a far end: another pty
// a peer opens (--far-pty LINK), an existing device (--far-device PATH), a
// TCP peer on loopback that a call connects to (--far-tcp PORT), or nothing
// (a voice call, or a data call whose bytes are only journalled).
//
//   hayes (--pty LINK | --device PATH) --journal FILE [--accept INIT]...
//         [--dial connect,busy,nocarrier,nodialtone,noanswer,error,silent]
//         [--connect TEXT] [--guard MS] [--dial-ms MS] [--echo] [--numeric]
//         [--split] [--parity-bit]
//         [--far-pty LINK | --far-device PATH | --far-tcp PORT]
//
// --dial-ms: a dial's result comes that long after its command (a voice
// call's OK once the tones are out). --numeric: result codes as digits from
// the start (V0). --split: every answer in two writes a moment apart.
// --parity-bit: the eighth bit set on every byte sent to the computer. Signals: SIGUSR1 rings the line (an incoming call, ATA answers), SIGUSR2
// hangs up from the far side (NO CARRIER), SIGHUP drops DTR. "READY" on
// standard output once the lines exist; ends on SIGTERM. The journal holds
// one JSON line per event: {"kind": "rx"|"data", "hex": ...} for bytes from
// the computer (as they came, and those passed on in a call), {"kind":
// "command"|"reply"|"state", "text": ...} for command lines, result codes
// and changes of state.
#include "HayesModem.h"
#include "PeerLine.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

volatile sig_atomic_t quit = 0, rings = 0, farHangups = 0, dtrDrops = 0;
FILE* journalFile = nullptr;

void journal(const std::string& kind, const std::string& text)
{
    if (!journalFile)
        return;
    const bool bytes = kind == "rx" || kind == "data";
    std::fprintf(journalFile, "{\"kind\": %s, \"%s\": %s}\n", PeerLine::jsonQuote(kind).c_str(),
                 bytes ? "hex" : "text", PeerLine::jsonQuote(text).c_str());
    std::fflush(journalFile);
}

// A far end on a file descriptor that stays (a pty or a device): the call
// only opens the gate.
class FdFarEnd : public HayesFarEnd {
public:
    int fd = -1;
    bool callStarted(const std::string&) override { return true; }
    void fromModem(const std::string& bytes) override
    {
        if (fd >= 0)
            PeerLine::writeAll(fd, bytes);
    }
    void callEnded() override {}
};

// A far end that a call connects to and a hang-up closes.
class TcpFarEnd : public FdFarEnd {
public:
    int port = 0;
    bool callStarted(const std::string&) override
    {
        fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(uint16_t(port));
        if (fd >= 0 && ::connect(fd, (sockaddr*)&a, sizeof a) == 0)
            return true;
        callEnded();
        return false;
    }
    void callEnded() override
    {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
};

void onSignal(int s)
{
    if (s == SIGUSR1)
        rings = rings + 1;
    else if (s == SIGUSR2)
        farHangups = farHangups + 1;
    else if (s == SIGHUP)
        dtrDrops = dtrDrops + 1;
    else
        quit = 1;
}

int run(int line, HayesModem& modem, FdFarEnd* far)
{
    std::printf("READY\n");
    std::fflush(stdout);
    char buf[4096];
    while (!quit) {
        while (rings > 0) {
            rings = rings - 1;
            modem.ring();
        }
        while (farHangups > 0) {
            farHangups = farHangups - 1;
            if (far)
                far->callEnded();
            modem.farHungUp();
        }
        while (dtrDrops > 0) {
            dtrDrops = dtrDrops - 1;
            modem.dtrDropped();
        }
        const long long deadline = modem.nextDeadline();
        const long long wait = deadline < 0 ? 200 : std::max(0LL, std::min(200LL, deadline - PeerLine::nowMs()));
        pollfd p[2] = {{line, POLLIN, 0}, {far ? far->fd : -1, POLLIN, 0}};
        const int n = poll(p, 2, int(wait));
        modem.tick(PeerLine::nowMs());
        if (n <= 0)
            continue;
        if (p[0].revents & POLLIN) {
            const ssize_t got = ::read(line, buf, sizeof buf);
            if (got > 0)
                modem.fromComputer(std::string(buf, size_t(got)), PeerLine::nowMs());
        } else if (p[0].revents & (POLLHUP | POLLERR)) {
            usleep(20000);  // no opener on the computer's side for now
        }
        if (far && far->fd >= 0 && (p[1].revents & (POLLIN | POLLHUP))) {
            const ssize_t got = ::read(far->fd, buf, sizeof buf);
            if (got > 0) {
                modem.fromFar(std::string(buf, size_t(got)));
            } else if (got == 0 || (errno != EAGAIN && errno != EINTR && errno != EIO)) {
                far->callEnded();  // the far peer closed: the carrier is gone
                modem.farHungUp();
            } else {
                usleep(20000);
            }
        }
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    HayesOptions opt;
    std::string pty, device, journalPath, farPty, farDevice;
    int farTcp = -1;
    bool split = false, parityBit = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto next = [&]() -> std::string {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "hayes: %s needs a value\n", a.c_str());
                std::exit(2);
            }
            return argv[++i];
        };
        if (a == "--pty") pty = next();
        else if (a == "--device") device = next();
        else if (a == "--journal") journalPath = next();
        else if (a == "--accept") opt.accept.push_back(next());
        else if (a == "--dial") {
            opt.dial.clear();
            const std::string list = next();
            for (size_t from = 0; from <= list.size();) {
                const size_t comma = std::min(list.find(',', from), list.size());
                opt.dial.push_back(list.substr(from, comma - from));
                from = comma + 1;
            }
        }
        else if (a == "--connect") opt.connectText = next();
        else if (a == "--guard") opt.guardMs = std::atol(next().c_str());
        else if (a == "--dial-ms") opt.dialMs = std::atol(next().c_str());
        else if (a == "--echo") opt.echo = true;
        else if (a == "--numeric") opt.numeric = true;
        else if (a == "--split") split = true;
        else if (a == "--parity-bit") parityBit = true;
        else if (a == "--far-pty") farPty = next();
        else if (a == "--far-device") farDevice = next();
        else if (a == "--far-tcp") farTcp = std::atoi(next().c_str());
        else {
            std::fprintf(stderr, "hayes: unknown option %s\n", a.c_str());
            return 2;
        }
    }
    struct sigaction sa{};
    sa.sa_handler = onSignal;  // no SA_RESTART: a signal wakes the poll
    for (int s : {SIGTERM, SIGINT, SIGUSR1, SIGUSR2, SIGHUP})
        sigaction(s, &sa, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
    if (!journalPath.empty())
        journalFile = std::fopen(journalPath.c_str(), "a");

    int line = -1;
    if (!pty.empty())
        line = PeerLine::openLinkedPty(pty, "hayes");
    else if (!device.empty() && (line = ::open(device.c_str(), O_RDWR | O_NOCTTY)) >= 0)
        PeerLine::makeRaw(line);
    if (line < 0) {
        std::fprintf(stderr, "hayes: --pty or a device that opens is needed\n");
        return 2;
    }

    std::unique_ptr<FdFarEnd> far;
    if (farTcp >= 0) {
        auto tcp = std::make_unique<TcpFarEnd>();
        tcp->port = farTcp;
        far = std::move(tcp);
    } else if (!farPty.empty() || !farDevice.empty()) {
        far = std::make_unique<FdFarEnd>();
        far->fd = !farPty.empty() ? PeerLine::openLinkedPty(farPty, "hayes") : ::open(farDevice.c_str(), O_RDWR | O_NOCTTY);
        if (far->fd < 0) {
            std::fprintf(stderr, "hayes: the far end does not open\n");
            return 2;
        }
        PeerLine::makeRaw(far->fd);
    }
    const auto toComputer = [line, split, parityBit](const std::string& text) {
        std::string s = text;
        if (parityBit)
            for (char& c : s)
                c = char(static_cast<unsigned char>(c) | 0x80);
        if (!split || s.size() < 2) {
            PeerLine::writeAll(line, s);
            return;
        }
        // A line that delivers an answer in pieces, as slow modems do.
        const size_t half = s.size() / 2;
        PeerLine::writeAll(line, s.substr(0, half));
        usleep(150000);
        PeerLine::writeAll(line, s.substr(half));
    };
    HayesModem modem(opt, toComputer, journal, far.get());
    const int rc = run(line, modem, far.get());
    if (!pty.empty())
        ::unlink(pty.c_str());
    if (!farPty.empty())
        ::unlink(farPty.c_str());
    return rc;
}
