/*
 * Receives IPv4 datagrams on a thread that sleeps in poll on the socket and a pipe, so one byte in
 * the pipe ends a wait without a time-out. fd_ doubles as the running flag, which makes a repeated
 * start or stop return at once. OnDatagram is read without a lock, so set it before Activate.
 */
#include "servers/common/UdpReceiver.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

UdpReceiver::~UdpReceiver() { Deactivate(); }

bool UdpReceiver::Activate(quint16 port, QString* error)
{
    if (fd_ >= 0)
        return true;
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::pipe2(wake_, O_CLOEXEC) != 0) {
        if (error)
            *error = QString::fromLocal8Bit(std::strerror(errno));
        if (fd >= 0)
            ::close(fd);
        return false;
    }
    // For port 0 the system picks a free port, and only the bound address tells which.
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    fd_ = fd;
    thread_ = std::thread([this] { loop(); });
    return true;
}

void UdpReceiver::Deactivate()
{
    if (fd_ < 0)
        return;
    const char b = 1;
    [[maybe_unused]] const ssize_t n = ::write(wake_[1], &b, 1);
    // Joined before the closes, so loop never polls a closed descriptor.
    if (thread_.joinable())
        thread_.join();
    ::close(fd_);
    ::close(wake_[0]);
    ::close(wake_[1]);
    fd_ = -1;
    wake_[0] = wake_[1] = -1;
}

void UdpReceiver::loop()
{
    // An IPv4 UDP payload is at most 65,507 bytes, so none is cut.
    QByteArray buffer(65536, '\0');
    for (;;) {
        pollfd p[2] = {{fd_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        if (::poll(p, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        // Checked first, so a stop wins over datagrams still queued.
        if (p[1].revents)
            return;
        sockaddr_in from{};
        socklen_t len = sizeof from;
        const ssize_t got = ::recvfrom(fd_, buffer.data(), size_t(buffer.size()), 0, reinterpret_cast<sockaddr*>(&from), &len);
        if (got < 0)
            continue;
        char text[INET_ADDRSTRLEN] = {};
        ::inet_ntop(AF_INET, &from.sin_addr, text, sizeof text);
        // An exception leaving the thread's function would end the process.
        try {
            if (OnDatagram)
                OnDatagram(QByteArray(buffer.constData(), got), QString::fromLatin1(text));
        } catch (...) {
        }
    }
}
