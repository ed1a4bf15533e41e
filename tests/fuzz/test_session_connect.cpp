// The session targets' loopback connect on a busy machine: a server whose
// queue of connections is full drops the first SYN, the kernel sends it
// again a second later, and a signal that comes meanwhile (libFuzzer's own
// timer, for one) interrupts the connect(2) while the kernel goes on with
// it. The helper must end with the connection, not with a finding.
#include "fuzz/FuzzSession.h"

#include <gtest/gtest.h>

#include <netinet/tcp.h>
#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

std::atomic<int> caught{0};
void Caught(int) { ++caught; }

// The listener's accept queue (a listening socket's TCP_INFO): how many
// connections wait in it, and whether the kernel drops the next SYN.
struct Queue {
    unsigned waiting = 0;
    bool full = false;
};
Queue QueueOf(int listener)
{
    tcp_info info{};
    socklen_t size = sizeof info;
    if (::getsockopt(listener, IPPROTO_TCP, TCP_INFO, &info, &size) != 0)
        return {};
    return {info.tcpi_unacked, info.tcpi_unacked > info.tcpi_sacked};
}

// Whether a socket of this machine stands in SYN_SENT towards 127.0.0.1:port.
bool SynSentTo(quint16 port)
{
    char remote[32];
    std::snprintf(remote, sizeof remote, "0100007F:%04X", unsigned(port));
    std::ifstream table("/proc/net/tcp");
    std::string line;
    std::getline(table, line);  // the heading
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local, rem, state;
        fields >> slot >> local >> rem >> state;
        if (rem == remote && state == "02")
            return true;
    }
    return false;
}

// Re-reads a state until it holds or end passes.
bool Until(const std::function<bool()>& holds, std::chrono::steady_clock::time_point end)
{
    while (!holds()) {
        if (std::chrono::steady_clock::now() >= end)
            return holds();
        std::this_thread::yield();
    }
    return true;
}

}  // namespace

TEST(FuzzSession, AConnectASignalInterruptsEndsConnected)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof at;
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
    ASSERT_EQ(::listen(listener, 0), 0);
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&at), &size), 0);
    const quint16 port = ntohs(at.sin_port);

    // The queue filled, each filler counted in it before the next goes, so
    // that none of them is the one whose SYN is dropped.
    std::vector<int> fillers;
    while (!QueueOf(listener).full) {
        ASSERT_LT(fillers.size(), 64u);
        const unsigned before = QueueOf(listener).waiting;
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        ASSERT_GE(fd, 0);
        fillers.push_back(fd);
        const int rc = ::connect(fd, reinterpret_cast<sockaddr*>(&at), sizeof at);
        ASSERT_TRUE(rc == 0 || errno == EINPROGRESS) << std::strerror(errno);
        ASSERT_TRUE(Until([&] { return QueueOf(listener).waiting > before; }, end));
    }

    struct sigaction action {};
    struct sigaction old {};
    action.sa_handler = Caught;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: the connect comes back with EINTR
    ASSERT_EQ(::sigaction(SIGUSR1, &action, &old), 0);
    caught = 0;
    const pthread_t self = ::pthread_self();
    bool sawSynSent = false;
    std::thread helper([&] {
        // Once the connect's SYN is out (and dropped), the signal; then the
        // queue is emptied, so that the kernel's next SYN is taken.
        sawSynSent = Until([&] { return SynSentTo(port); }, end);
        ::pthread_kill(self, SIGUSR1);
        for (std::size_t i = 0; i < fillers.size(); ++i) {
            const int served = ::accept(listener, nullptr, nullptr);
            if (served >= 0)
                ::close(served);
        }
    });
    const int fd = fuzz::ConnectLoopback(port, end);
    helper.join();
    ::sigaction(SIGUSR1, &old, nullptr);
    for (const int f : fillers)
        ::close(f);
    EXPECT_TRUE(sawSynSent);
    EXPECT_EQ(caught.load(), 1);

    // The connection is whole: the listener hands it over and a byte goes
    // through it.
    const int served = ::accept(listener, nullptr, nullptr);
    ASSERT_GE(served, 0);
    ASSERT_EQ(::send(fd, "z", 1, MSG_NOSIGNAL), 1);
    char got = 0;
    EXPECT_EQ(::recv(served, &got, 1, 0), 1);
    EXPECT_EQ(got, 'z');
    ::close(served);
    ::close(fd);
    ::close(listener);
}
