// A paging terminal that speaks the TAP block protocol, for the connector's
// tests: it prompts "ID=" on connection and on every CR, takes the login
// ESC "PG1" password CR and the blocks checksummed over their characters'
// 7-bit values, answers each from a script, and writes one record line per
// event. Optionally the Hayes modem double in front (AT commands, an accept-list of init strings, dialling,
// hang-up; its command lines are recorded as "hayes ..."), a telnet preamble, a parity bit on what it sends and pacing at a baud rate
// (ten bit times a character, both ways).
//
//   tapsim (--tcp PORT | --pty LINK | --device PATH) [--record FILE]
//          [--hayes] [--accept INIT]... [--dial connect|busy|nocarrier]
//          [--no-prompt] [--login ack,nak,...] [--blocks ack,nak,...]
//          [--telnet] [--parity even|odd|mark] [--baud N]
//
// Login answers: ack (ACK CR, then ESC "[p" CR), ackgo (both in one write),
// acknogo (ACK CR only), nak, eot, silent. Block answers: ack, nak, rs, eot
// (ESC EOT CR), acknak (ACK CR NAK CR together), silent. The last answer of
// a list repeats; login answers restart with each connection, block answers
// run over the whole life of the simulator. With --tcp 0 the chosen port is
// printed as "PORT n"; "READY" follows once the simulator listens.
#include "HayesModem.h"
#include "PeerLine.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr char STX = 2, ETX = 3, EOT = 4, ACK = 6, CR = 13, NAK = 21, ESC = 27, RS = 30, US = 31;
constexpr unsigned char IAC = 255, SB = 250, SE = 240;

struct Options {
    int tcpPort = -1;
    std::string ptyLink, device, record;
    bool hayes = false, prompt = true, telnet = false;
    std::vector<std::string> accept;
    std::string dial = "connect";
    std::vector<std::string> login{"ack"}, blocks{"ack"};
    std::string parity;
    long baud = 0;
};

Options opt;
FILE* recordFile = nullptr;
volatile sig_atomic_t quit = 0;

std::vector<std::string> splitList(const std::string& s)
{
    std::vector<std::string> out;
    size_t from = 0;
    while (from <= s.size()) {
        const size_t comma = s.find(',', from);
        out.push_back(s.substr(from, comma == std::string::npos ? std::string::npos : comma - from));
        if (comma == std::string::npos)
            break;
        from = comma + 1;
    }
    return out;
}

std::string hex(const std::string& bytes)
{
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        if (!out.empty())
            out += ' ';
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

void record(const std::string& line)
{
    if (!recordFile)
        return;
    std::fprintf(recordFile, "%s\n", line.c_str());
    std::fflush(recordFile);
}

unsigned char withParity(unsigned char c)
{
    c &= 0x7f;
    if (opt.parity.empty())
        return c;
    if (opt.parity == "mark")
        return c | 0x80;
    int ones = __builtin_popcount(c);
    const bool odd = ones & 1;
    if (opt.parity == "even")
        return odd ? (c | 0x80) : c;
    if (opt.parity == "odd")
        return odd ? c : (c | 0x80);
    return c;
}

// One transport: the accepted socket or the serial line.
struct Session {
    int fd = -1;
    bool serial = false;
    std::unique_ptr<HayesModem> modem;  // in front of the terminal with --hayes
    bool loggedIn = false;
    int connection = 0;
    size_t loginAnswer = 0;
    std::string in;

    void send(const std::string& data)
    {
        std::string out = data;
        for (char& c : out)
            c = char(withParity((unsigned char)c));
        if (opt.baud > 0) {
            // Ten bit times a character, as a line at that rate carries it;
            // each character leaves at its own time on one schedule, so the
            // sleeps' overshoot does not add up over a block.
            const long ns = 10L * 1000000000L / opt.baud;
            timespec at{};
            clock_gettime(CLOCK_MONOTONIC, &at);
            for (char c : out) {
                if (::write(fd, &c, 1) < 0)
                    return;
                at.tv_nsec += ns;
                while (at.tv_nsec >= 1000000000L) {
                    at.tv_nsec -= 1000000000L;
                    ++at.tv_sec;
                }
                while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR) {
                }
            }
            return;
        }
        PeerLine::writeAll(fd, out);
    }

    void startTerminal()
    {
        ++connection;
        loggedIn = false;
        loginAnswer = 0;
        record("connect " + std::to_string(connection));
        if (opt.telnet)
            send(std::string("\xff\xfd\x18\xff\xfd\x20\xff\xfd\x23\xff\xfd\x27\xff\xfb\x01", 15));
        if (opt.prompt)
            send("ID=");
    }
};

size_t blockAnswerIndex = 0;

const std::string& pick(const std::vector<std::string>& list, size_t index)
{
    return list[index < list.size() ? index : list.size() - 1];
}

void answerLogin(Session& s)
{
    const std::string& a = pick(opt.login, s.loginAnswer++);
    if (a == "ack") {
        s.send(std::string{ACK, CR});
        usleep(50000);
        s.send(std::string{ESC, '[', 'p', CR});
        s.loggedIn = true;
    } else if (a == "ackgo") {
        s.send(std::string{ACK, CR, ESC, '[', 'p', CR});
        s.loggedIn = true;
    } else if (a == "acknogo") {
        s.send(std::string{ACK, CR});
    } else if (a == "nak") {
        s.send(std::string{NAK, CR});
    } else if (a == "eot") {
        s.send(std::string{EOT, CR});
    }
}

void answerBlock(Session& s)
{
    const std::string& a = pick(opt.blocks, blockAnswerIndex++);
    if (a == "ack")
        s.send(std::string{ACK, CR});
    else if (a == "nak")
        s.send(std::string{NAK, CR});
    else if (a == "rs")
        s.send(std::string{RS, CR});
    else if (a == "eot")
        s.send(std::string{ESC, EOT, CR});
    else if (a == "acknak")
        s.send(std::string{ACK, CR, NAK, CR});
}

// A terminal on a 7-bit line sums the characters' 7-bit values: bit 8 is
// parity, or noise, never part of a character.
std::string checksum(const std::string& block)
{
    unsigned sum = 0;
    for (unsigned char c : block)
        sum += c & 0x7f;
    sum &= 0xfff;
    return {char('0' + ((sum >> 8) & 15)), char('0' + ((sum >> 4) & 15)), char('0' + (sum & 15))};
}

// Takes telnet commands out of what arrived and records them.
void stripTelnet(std::string& data)
{
    std::string clean, commands;
    for (size_t i = 0; i < data.size();) {
        const unsigned char c = (unsigned char)data[i];
        if (c != IAC) {
            clean += data[i++];
            continue;
        }
        if (i + 1 < data.size() && (unsigned char)data[i + 1] == SB) {
            const size_t end = data.find(std::string{char(IAC), char(SE)}, i + 2);
            const size_t stop = end == std::string::npos ? data.size() : end + 2;
            commands += data.substr(i, stop - i);
            i = stop;
            continue;
        }
        const size_t stop = std::min(data.size(), i + 3);
        commands += data.substr(i, stop - i);
        i = stop;
    }
    if (!commands.empty())
        record("telnet " + hex(commands));
    data = clean;
}

// Works through what the terminal holds; returns when it needs more.
void terminalInput(Session& s)
{
    for (;;) {
        std::string& in = s.in;
        if (in.empty())
            return;
        const char c = in[0];
        if (c == EOT) {
            if (in.size() < 2)
                return;
            record("eot");
            in.erase(0, in[1] == CR ? 2 : 1);
            if (s.modem) {
                s.modem->farHungUp(false);  // the terminal ended the call
                return;
            }
            continue;
        }
        if (!s.loggedIn && c == CR) {
            record("cr");
            in.erase(0, 1);
            s.send("ID=");
            continue;
        }
        if (c == ESC) {
            const size_t end = in.find(CR);
            if (end == std::string::npos)
                return;
            record("login " + hex(in.substr(0, end + 1)));
            in.erase(0, end + 1);
            answerLogin(s);
            continue;
        }
        if (c == STX) {
            // The block ends at ETX or US, three checksum characters and CR;
            // the first such end whose checksum holds, else the first ETX.
            size_t found = std::string::npos;
            bool good = false;
            for (size_t k = 1; k + 4 < in.size(); ++k) {
                if ((in[k] != ETX && in[k] != US) || in[k + 4] != CR)
                    continue;
                if (checksum(in.substr(0, k + 1)) == in.substr(k + 1, 3)) {
                    found = k;
                    good = true;
                    break;
                }
                if (in[k] == ETX && found == std::string::npos)
                    found = k;
            }
            if (found == std::string::npos)
                return;
            record("block " + hex(in.substr(0, found + 5)) + (good ? " ok" : " bad"));
            in.erase(0, found + 5);
            answerBlock(s);
            continue;
        }
        in.erase(0, 1);  // line noise between blocks
    }
}

void toTerminal(Session& s, std::string data)
{
    if (opt.telnet)
        stripTelnet(data);
    s.in += data;
    terminalInput(s);
    if (s.modem && !s.modem->inCall() && !s.in.empty()) {
        // What followed the terminal's end is for the modem again.
        std::string rest;
        rest.swap(s.in);
        s.modem->fromComputer(rest, PeerLine::nowMs());
    }
}

// The terminal as the far end of the modem's calls.
class TerminalFarEnd : public HayesFarEnd {
public:
    explicit TerminalFarEnd(Session& s) : s_(s) {}
    bool callStarted(const std::string&) override { return true; }
    void connected() override
    {
        s_.in.clear();
        s_.startTerminal();
    }
    void fromModem(const std::string& bytes) override { toTerminal(s_, bytes); }
    void callEnded() override {}

private:
    Session& s_;
};

void input(Session& s, std::string data)
{
    // What came in took its time on a line of that rate too.
    if (opt.baud > 0)
        usleep(useconds_t(10L * 1000000L / opt.baud * long(data.size())));
    if (!opt.parity.empty())
        for (char& c : data)
            c = char((unsigned char)c & 0x7f);
    if (s.modem)
        s.modem->fromComputer(data, PeerLine::nowMs());
    else
        toTerminal(s, data);
}

void onSignal(int) { quit = 1; }

int serveSerial(int fd)
{
    Session s;
    s.fd = fd;
    s.serial = true;
    TerminalFarEnd terminal(s);
    if (opt.hayes) {
        HayesOptions h;
        h.accept = opt.accept;
        h.dial = {opt.dial};
        s.modem = std::make_unique<HayesModem>(
            h, [&s](const std::string& bytes) { s.send(bytes); },
            [](const std::string& kind, const std::string& text) {
                if (kind == "command")
                    record("hayes " + text);
            },
            &terminal);
    }
    std::printf("READY\n");
    std::fflush(stdout);
    if (!opt.hayes)
        s.startTerminal();
    while (!quit) {
        pollfd p{fd, POLLIN, 0};
        const long long due = s.modem ? s.modem->nextDeadline() : -1;
        const int wait = due < 0 ? 200 : int(std::max(0LL, std::min(200LL, due - PeerLine::nowMs())));
        const int ready = poll(&p, 1, wait);
        if (s.modem)
            s.modem->tick(PeerLine::nowMs());
        if (ready <= 0)
            continue;
        char buf[4096];
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n > 0)
            input(s, std::string(buf, size_t(n)));
        else if (n < 0 && errno != EAGAIN && errno != EINTR && errno != EIO)
            break;
        else if (n <= 0)
            usleep(20000);  // no writer on the far side for now
    }
    return 0;
}

int serveTcp()
{
    const int ls = socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    setsockopt(ls, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(uint16_t(opt.tcpPort));
    if (bind(ls, (sockaddr*)&a, sizeof a) != 0 || listen(ls, 4) != 0) {
        std::perror("tapsim: listen");
        return 2;
    }
    socklen_t len = sizeof a;
    getsockname(ls, (sockaddr*)&a, &len);
    std::printf("PORT %d\nREADY\n", ntohs(a.sin_port));
    std::fflush(stdout);
    Session s;
    while (!quit) {
        pollfd p{ls, POLLIN, 0};
        if (poll(&p, 1, 200) <= 0)
            continue;
        const int fd = accept(ls, nullptr, nullptr);
        // Paced bytes go out one by one as a line would carry them; Nagle's
        // algorithm would hold each behind the acknowledgement of the last.
        const int one = 1;
        if (fd >= 0)
            setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        if (fd < 0)
            continue;
        s.fd = fd;
        s.in.clear();
        s.startTerminal();
        while (!quit) {
            pollfd q{fd, POLLIN, 0};
            if (poll(&q, 1, 200) <= 0)
                continue;
            char buf[4096];
            const ssize_t n = ::read(fd, buf, sizeof buf);
            if (n <= 0)
                break;
            input(s, std::string(buf, size_t(n)));
        }
        record("close " + std::to_string(s.connection));
        ::close(fd);
    }
    ::close(ls);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto next = [&]() -> std::string {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "tapsim: %s needs a value\n", a.c_str());
                std::exit(2);
            }
            return argv[++i];
        };
        if (a == "--tcp") opt.tcpPort = std::atoi(next().c_str());
        else if (a == "--pty") opt.ptyLink = next();
        else if (a == "--device") opt.device = next();
        else if (a == "--record") opt.record = next();
        else if (a == "--hayes") opt.hayes = true;
        else if (a == "--accept") opt.accept.push_back(next());
        else if (a == "--dial") opt.dial = next();
        else if (a == "--no-prompt") opt.prompt = false;
        else if (a == "--login") opt.login = splitList(next());
        else if (a == "--blocks") opt.blocks = splitList(next());
        else if (a == "--telnet") opt.telnet = true;
        else if (a == "--parity") opt.parity = next();
        else if (a == "--baud") opt.baud = std::atol(next().c_str());
        else {
            std::fprintf(stderr, "tapsim: unknown option %s\n", a.c_str());
            return 2;
        }
    }
    std::signal(SIGTERM, onSignal);
    std::signal(SIGINT, onSignal);
    std::signal(SIGPIPE, SIG_IGN);
    if (!opt.record.empty())
        recordFile = std::fopen(opt.record.c_str(), "a");

    if (opt.tcpPort >= 0)
        return serveTcp();
    if (!opt.ptyLink.empty()) {
        const int master = PeerLine::openLinkedPty(opt.ptyLink, "tapsim");
        if (master < 0)
            return 2;
        const int rc = serveSerial(master);
        ::unlink(opt.ptyLink.c_str());
        return rc;
    }
    if (!opt.device.empty()) {
        const int fd = ::open(opt.device.c_str(), O_RDWR | O_NOCTTY);
        if (fd < 0) {
            std::perror("tapsim: open");
            return 2;
        }
        PeerLine::makeRaw(fd);
        return serveSerial(fd);
    }
    std::fprintf(stderr, "tapsim: --tcp, --pty or --device needed\n");
    return 2;
}
