// A GSM modem in SMS text mode for the connector's tests and benchmark: the
// GsmModel behind a pty (raw from creation, named by a symlink), a TCP port
// (optionally a telnet terminal server with a login prompt in front) or
// standard input and output (the command an SSH server runs).
//
//   gsmsim (--pty LINK | --tcp PORT | --stdio) [--journal FILE]
//          [--inbox-dir DIR] [--sms SENDER=TEXT]... [--baud N]
//          [--telnet] [--login USER:PASSWORD]
//          [--refuse CMD,..] [--support WSCL,MMMGS,MMMGD,SMSM2M,SMS]
//          [--submit ok|cms:N|error|silent|delay:MS,...] [--cds]
//          [--echo 0|1] [--verbose 0|1] [--cmgf 0|1] [--stats FILE]
//
// The journal gets one line per command line, text entry and login, as it
// happens. Files "*.sms" put into the inbox folder (first line the sender,
// the rest the text) become stored SMS and are removed. --stats keeps
// "in N out M", the bytes read from and written to the line so far, in
// FILE (for the benchmark's line-rate limit). With --tcp 0 the
// chosen port is printed as "PORT n"; "READY" follows once it listens.
#include "GsmModel.h"
#include "PeerLine.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Options {
    std::string pty, journal, inboxDir, login, stats;
    int tcp = -1;
    bool stdio = false, telnet = false;
    long baud = 0;
};

using PeerLine::nowMs;
using PeerLine::writeAll;

Options opt;
size_t journalDone = 0;
uint64_t bytesIn = 0, bytesOut = 0;

void writeStats()
{
    if (opt.stats.empty())
        return;
    const std::string tmp = opt.stats + ".tmp";
    {
        std::ofstream f(tmp, std::ios::trunc);
        f << "in " << bytesIn << " out " << bytesOut << '\n';
    }
    std::rename(tmp.c_str(), opt.stats.c_str());
}

void flushJournal(const GsmModel& m)
{
    if (opt.journal.empty())
        return;
    std::ofstream j(opt.journal, std::ios::app);
    for (; journalDone < m.journal.size(); ++journalDone)
        j << m.journal[journalDone] << '\n';
}

void journalLine(GsmModel& m, const std::string& line)
{
    m.journal.push_back(line);
    flushJournal(m);
}

void pollInbox(GsmModel& m)
{
    if (opt.inboxDir.empty())
        return;
    DIR* d = opendir(opt.inboxDir.c_str());
    if (!d)
        return;
    std::vector<std::string> names;
    while (dirent* e = readdir(d)) {
        const std::string n = e->d_name;
        if (n.size() > 4 && n.substr(n.size() - 4) == ".sms")
            names.push_back(n);
    }
    closedir(d);
    std::sort(names.begin(), names.end());
    for (const std::string& n : names) {
        const std::string path = opt.inboxDir + "/" + n;
        std::ifstream f(path, std::ios::binary);
        std::stringstream ss;
        ss << f.rdbuf();
        std::string all = ss.str();
        const size_t nl = all.find('\n');
        const std::string sender = nl == std::string::npos ? all : all.substr(0, nl);
        std::string text = nl == std::string::npos ? std::string() : all.substr(nl + 1);
        if (!text.empty() && text.back() == '\n')
            text.pop_back();
        m.addSms(sender, text);
        unlink(path.c_str());
    }
}

// Writes at the line rate when --baud is given: ten bit times a byte.
bool sendPaced(int fd, const std::string& data)
{
    bytesOut += data.size();
    if (opt.baud <= 0)
        return writeAll(fd, data);
    for (char c : data) {
        if (!writeAll(fd, std::string(1, c)))
            return false;
        const long us = 10L * 1000000L / opt.baud;
        timespec t{us / 1000000, (us % 1000000) * 1000};
        nanosleep(&t, nullptr);
    }
    return true;
}

// Telnet on the network front: answers nothing, takes options out and
// turns IAC IAC back into one data byte 255.
struct TelnetReader {
    int state = 0;  // 0 data, 1 after IAC, 2 option byte, 3 in SB, 4 IAC in SB
    unsigned char verb = 0;
    bool ttypeAnswered = false, sgaAnswered = false;
    // A terminal server prompts once the client has answered its offers.
    bool negotiated() const { return ttypeAnswered && sgaAnswered; }
    std::string take(const std::string& in)
    {
        std::string out;
        for (unsigned char c : in) {
            switch (state) {
            case 0:
                if (c == 255)
                    state = 1;
                else
                    out += char(c);
                break;
            case 1:
                if (c == 255) {
                    out += char(255);
                    state = 0;
                } else if (c == 250) {
                    state = 3;
                } else if (c >= 251) {
                    verb = c;
                    state = 2;
                } else {
                    state = 0;  // 240-249 carry no option
                }
                break;
            case 2:
                if (c == 24 && (verb == 251 || verb == 252))
                    ttypeAnswered = true;
                if (c == 3 && (verb == 253 || verb == 254))
                    sgaAnswered = true;
                state = 0;
                break;
            case 3:
                if (c == 255)
                    state = 4;
                break;
            case 4:
                state = c == 240 ? 0 : 3;
                break;
            }
        }
        return out;
    }
};

// The console login of a terminal server: "login: " and "Password: ".
struct Console {
    bool open = true;
    int step = 0;  // 0 user, 1 password
    std::string user, line;
    // Bytes for the modem once logged in; writes prompts to fd.
    std::string take(int fd, GsmModel& m, const std::string& in)
    {
        if (open)
            return in;
        std::string rest;
        for (size_t i = 0; i < in.size(); ++i) {
            const char c = in[i];
            if (open) {
                rest += c;
                continue;
            }
            if (c == '\n' || c == '\0')
                continue;
            if (c != '\r') {
                line += c;
                continue;
            }
            const size_t colon = opt.login.find(':');
            if (step == 0) {
                user = line;
                step = 1;
                sendPaced(fd, "\r\nPassword: ");
            } else {
                const bool good = user == opt.login.substr(0, colon) && line == opt.login.substr(colon + 1);
                journalLine(m, good ? "login " + user : "login refused " + user);
                if (good) {
                    open = true;
                    sendPaced(fd, "\r\nWelcome\r\n");
                } else {
                    sendPaced(fd, "\r\nLogin incorrect\r\nlogin: ");
                }
                step = 0;
            }
            line.clear();
        }
        return rest;
    }
};

// One session on in/out until the peer goes (or, for the pty, forever).
void serve(int in, int out, GsmModel& m, bool network)
{
    TelnetReader telnet;
    Console console;
    if (network && opt.telnet) {
        // Offer what a terminal server offers: it echoes and suppresses GA.
        const unsigned char offer[] = {255, 251, 1, 255, 251, 3, 255, 253, 24};
        sendPaced(out, std::string(reinterpret_cast<const char*>(offer), sizeof offer));
    }
    bool prompted = false;
    if (network && !opt.login.empty()) {
        console.open = false;
        if (!opt.telnet) {
            sendPaced(out, "login: ");
            prompted = true;
        }
    }
    char buf[4096];
    int64_t lastInbox = 0;
    for (;;) {
        const int64_t now = nowMs();
        if (now - lastInbox >= 100) {
            pollInbox(m);
            lastInbox = now;
        }
        const int64_t due = m.nextDueMs();
        int timeout = 100;
        if (due >= 0)
            timeout = int(std::max<int64_t>(0, std::min<int64_t>(100, due - now)));
        pollfd p{in, POLLIN, 0};
        const int r = poll(&p, 1, timeout);
        if (r > 0) {
            const ssize_t n = read(in, buf, sizeof buf);
            if (n <= 0) {
                if (network || in == 0)
                    return;
                // A pty whose other side closed: wait for the next opener.
                timespec t{0, 50 * 1000000};
                nanosleep(&t, nullptr);
                continue;
            }
            bytesIn += uint64_t(n);
            std::string data(buf, size_t(n));
            if (network && opt.telnet) {
                data = telnet.take(data);
                if (!console.open && !prompted && telnet.negotiated()) {
                    sendPaced(out, "login: ");
                    prompted = true;
                }
            }
            data = console.take(out, m, data);
            if (!data.empty())
                m.input(data, nowMs());
            flushJournal(m);
        }
        const std::string answer = m.output(nowMs());
        if (!answer.empty() && !sendPaced(out, network && opt.telnet ? [&] {
                std::string doubled;
                for (char c : answer) {
                    doubled += c;
                    if (static_cast<unsigned char>(c) == 255)
                        doubled += c;
                }
                return doubled;
            }()
                                                                     : answer))
            return;
        if (r > 0 || !answer.empty())
            writeStats();
    }
}

}  // namespace

int main(int argc, char** argv)
{
    std::signal(SIGPIPE, SIG_IGN);
    std::vector<std::string> args(argv + 1, argv + argc);
    GsmModel::Profile profile = GsmModel::Profile::FromArgs(args);
    std::vector<std::pair<std::string, std::string>> stored;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto next = [&]() -> std::string {
            if (i + 1 >= args.size()) {
                std::fprintf(stderr, "gsmsim: %s needs a value\n", a.c_str());
                std::exit(2);
            }
            return args[++i];
        };
        if (a == "--pty")
            opt.pty = next();
        else if (a == "--tcp")
            opt.tcp = std::atoi(next().c_str());
        else if (a == "--stdio")
            opt.stdio = true;
        else if (a == "--journal")
            opt.journal = next();
        else if (a == "--inbox-dir")
            opt.inboxDir = next();
        else if (a == "--stats")
            opt.stats = next();
        else if (a == "--baud")
            opt.baud = std::atol(next().c_str());
        else if (a == "--telnet")
            opt.telnet = true;
        else if (a == "--login")
            opt.login = next();
        else if (a == "--sms") {
            const std::string v = next();
            const size_t eq = v.find('=');
            stored.push_back({v.substr(0, eq), eq == std::string::npos ? std::string() : v.substr(eq + 1)});
        } else {
            std::fprintf(stderr, "gsmsim: unknown argument %s\n", a.c_str());
            return 2;
        }
    }
    GsmModel model(profile);
    for (const auto& s : stored)
        model.addSms(s.first, s.second);
    if (opt.stdio) {
        // Behind an SSH server's pty the line discipline would turn CR into
        // LF and echo on its own: the modem sees the bytes raw.
        if (isatty(0)) {
            termios t{};
            if (tcgetattr(0, &t) == 0) {
                cfmakeraw(&t);
                tcsetattr(0, TCSANOW, &t);
            }
        }
        serve(0, 1, model, false);
        return 0;
    }
    if (!opt.pty.empty()) {
        int master = -1, slave = -1;
        termios t{};
        cfmakeraw(&t);
        // Raw from creation: no echo or line discipline ever sees the bytes.
        if (openpty(&master, &slave, nullptr, &t, nullptr) != 0) {
            std::perror("gsmsim: openpty");
            return 1;
        }
        unlink(opt.pty.c_str());
        if (symlink(ttyname(slave), opt.pty.c_str()) != 0) {
            std::perror("gsmsim: symlink");
            return 1;
        }
        std::printf("READY\n");
        std::fflush(stdout);
        // The slave stays open here so that the master never reads EOF
        // between two openers.
        serve(master, master, model, false);
        return 0;
    }
    if (opt.tcp < 0) {
        std::fprintf(stderr, "gsmsim: one of --pty, --tcp, --stdio\n");
        return 2;
    }
    const int ls = socket(AF_INET, SOCK_STREAM, 0);
    const int one = 1;
    setsockopt(ls, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(uint16_t(opt.tcp));
    if (bind(ls, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(ls, 4) != 0) {
        std::perror("gsmsim: listen");
        return 1;
    }
    socklen_t len = sizeof a;
    getsockname(ls, reinterpret_cast<sockaddr*>(&a), &len);
    std::printf("PORT %d\nREADY\n", int(ntohs(a.sin_port)));
    std::fflush(stdout);
    for (;;) {
        const int fd = accept(ls, nullptr, nullptr);
        if (fd < 0)
            continue;
        journalLine(model, "connect");
        serve(fd, fd, model, true);
        close(fd);
        journalLine(model, "disconnect");
    }
}
