/*
 * Moves the calling thread into a new network namespace and keeps the database cluster reachable
 * from it through a relay thread. The constructor saves a descriptor of the machine's namespace,
 * unshares, raises the loopback, then listens on the cluster's port and starts the relay. A socket
 * stays in the namespace it was created in, whichever thread uses it, so the relay can return to
 * the machine's network and still accept on the listener. The destructor wakes and joins the relay
 * before it closes the descriptors the relay polls.
 */
#include "support/OwnNetwork.h"

#include "support/DbTest.h"

#include <QString>

#include <cerrno>
#include <cstring>
#include <map>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Reads errno, so it has to run before another call can change it.
std::string why(const char* step) { return std::string(step) + ": " + std::strerror(errno); }

// The loopback of the namespace just made is down until it is brought up.
bool loopbackUp()
{
    // Any socket serves for the interface ioctls, but it acts on the namespace the thread is in
    // now, hence the call after unshare.
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    ifreq ifr {};
    std::strncpy(ifr.ifr_name, "lo", IFNAMSIZ - 1);
    bool up = ::ioctl(fd, SIOCGIFFLAGS, &ifr) == 0;
    if (up) {
        // Added to the flags just read, so that the interface's other flags stay as they are.
        ifr.ifr_flags = short(ifr.ifr_flags | IFF_UP);
        up = ::ioctl(fd, SIOCSIFFLAGS, &ifr) == 0;
    }
    // close() may overwrite errno, which the constructor still needs for its reason text.
    const int err = errno;
    ::close(fd);
    errno = err;
    return up;
}

sockaddr_in loopback(quint16 port)
{
    sockaddr_in a {};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

// The database tests' own reading of the cluster's connection text.
struct Cluster : DbTest {
    using DbTest::clusterConnInfo;
};

// The port of the cluster's connection text ("host=127.0.0.1 port=N ...").
quint16 clusterPort()
{
    // "port=5433" gives 5433 from its sixth character on; a text without a port gives 0, and the
    // constructor then starts no relay.
    for (const QString& part : Cluster::clusterConnInfo().split(QLatin1Char(' '), Qt::SkipEmptyParts))
        if (part.startsWith(QLatin1String("port=")))
            return quint16(part.mid(5).toUInt());
    return 0;
}

// All of n bytes to fd; false when the other side has gone.
bool writeAll(int fd, const char* data, ssize_t n)
{
    // send() may take only a part: of 1000 bytes with 600 taken, data moves on by 600 and 400
    // remain. MSG_NOSIGNAL turns a closed peer into an error return instead of a SIGPIPE that
    // would end the test program.
    while (n > 0) {
        const ssize_t w = ::send(fd, data, size_t(n), MSG_NOSIGNAL);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            return false;
        data += w;
        n -= w;
    }
    return true;
}

}  // namespace

OwnNetwork::OwnNetwork()
{
    if (::geteuid() != 0) {
        reason_ = "a network of the test's own needs root (unshare): a fixed port of this machine's loopback may "
                  "be held by another program";
        return;
    }
    // Opened before unshare, because this descriptor is the way back for setns.
    machineNetwork_ = ::open("/proc/self/ns/net", O_RDONLY | O_CLOEXEC);
    if (machineNetwork_ < 0) {
        reason_ = why("no network of the test's own: /proc/self/ns/net");
        return;
    }
    if (::unshare(CLONE_NEWNET) != 0) {
        reason_ = why("no network of the test's own: unshare(CLONE_NEWNET)");
        return;
    }
    entered_ = true;
    if (!loopbackUp()) {
        reason_ = why("the test's own network has no loopback");
        // Cleared so that the destructor does not move the thread back a second time.
        entered_ = false;
        ::setns(machineNetwork_, CLONE_NEWNET);
        return;
    }
    if (const quint16 port = clusterPort(); port != 0)
        carry(port);
}

OwnNetwork::~OwnNetwork()
{
    // Joinable only when carry() got as far as starting the thread; the byte makes the relay's
    // endless poll return.
    if (relay_.joinable()) {
        const char b = 1;
        if (::write(wake_[1], &b, 1) < 0) {
        }
        relay_.join();
    }
    for (int fd : {listener_, wake_[0], wake_[1]})
        if (fd >= 0)
            ::close(fd);
    if (entered_)
        ::setns(machineNetwork_, CLONE_NEWNET);
    if (machineNetwork_ >= 0)
        ::close(machineNetwork_);
}

void OwnNetwork::carry(quint16 port)
{
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in at = loopback(port);
    const int one = 1;
    ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    // Whatever was opened before a failure stays in the members, and the destructor closes it.
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<const sockaddr*>(&at), sizeof at) != 0 ||
        ::listen(listener_, 64) != 0 || ::pipe2(wake_, O_CLOEXEC) != 0) {
        reason_ = why("the database cluster's port is not carried into the test's own network");
        entered_ = false;
        ::setns(machineNetwork_, CLONE_NEWNET);
        return;
    }
    // Set before the thread starts, so the relay reads it without a lock.
    carried_ = port;
    relay_ = std::thread([this] { relay(); });
}

// Runs in the machine's network: each connection accepted in the test's own
// is paired with one to the cluster, and bytes go both ways until either
// side closes.
void OwnNetwork::relay()
{
    // setns moves only the calling thread; the test's thread stays in its own network.
    if (::setns(machineNetwork_, CLONE_NEWNET) != 0)
        return;
    std::map<int, int> other;  // each end of a pair and its partner
    // Both entries go before the descriptors are closed: the system reuses the numbers, and a
    // stale entry would pair a later connection wrongly.
    const auto drop = [&](int fd) {
        const int partner = other[fd];
        other.erase(fd);
        other.erase(partner);
        ::close(fd);
        ::close(partner);
    };
    std::vector<char> buffer(64 * 1024);
    for (;;) {
        // Rebuilt each round from the current pairs: index 0 is the wake pipe, 1 the listener, and
        // the pairs start at 2.
        std::vector<pollfd> watched{{wake_[0], POLLIN, 0}, {listener_, POLLIN, 0}};
        for (const auto& [fd, partner] : other)
            watched.push_back({fd, POLLIN, 0});
        if (::poll(watched.data(), nfds_t(watched.size()), -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (watched[0].revents != 0)
            break;
        if (watched[1].revents & POLLIN) {
            const int in = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (in >= 0) {
                const int out = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
                const sockaddr_in to = loopback(carried_);
                if (out >= 0 && ::connect(out, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0) {
                    other[in] = out;
                    other[out] = in;
                } else {
                    ::close(in);
                    if (out >= 0)
                        ::close(out);
                }
            }
        }
        // A drop earlier in this pass also closes the partner, which may still stand further on in
        // watched; the count check skips it. A pair accepted this round is first polled in the
        // next.
        for (size_t i = 2; i < watched.size(); ++i) {
            if (watched[i].revents == 0 || other.count(watched[i].fd) == 0)
                continue;
            const ssize_t n = ::recv(watched[i].fd, buffer.data(), buffer.size(), 0);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0 || !writeAll(other[watched[i].fd], buffer.data(), n))
                drop(watched[i].fd);
        }
    }
    // Each drop erases two entries, so the loop takes the first one anew instead of keeping an
    // iterator.
    while (!other.empty())
        drop(other.begin()->first);
}
