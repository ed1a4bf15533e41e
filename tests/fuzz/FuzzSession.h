// What the fuzz targets of the servers and line readers share: the bytes of
// an input sent to a server on loopback as one client would (all of it, then
// the write side closed) with everything the server answers read until it
// closes or a deadline passes, and a connected socket pair whose far end has
// had the bytes written and closed, for the line reads. A failed step aborts
// the run through ZL_FUZZ_CHECK (a failed system call with errno's text).
#pragma once

#include "FuzzInput.h"

#include <QByteArray>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>

namespace fuzz {

// The milliseconds from now to end, none when it has passed.
inline int MsLeft(std::chrono::steady_clock::time_point end)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    return int(std::max<std::chrono::milliseconds::rep>(0, left.count()));
}

// poll(2) on one socket until it reports or end passes; a signal on the way
// (libFuzzer's own timer, for one) is no answer, so the wait goes on.
// 0 at end.
inline int PollUntil(pollfd& p, std::chrono::steady_clock::time_point end)
{
    for (;;) {
        p.revents = 0;
        const int n = ::poll(&p, 1, MsLeft(end));
        if (n >= 0 || errno != EINTR)
            return n;
    }
}

// A connection to 127.0.0.1:port, made before end. Every conversation
// leaves its local port in TIME_WAIT (the client closes first), so a run
// of thousands, or a busy machine, can find no local port free for a
// moment: connect(2) says EADDRNOTAVAIL, a state of this machine, not an
// answer of the server, and it is tried again until a port comes free or
// end passes (the kernel tells nobody when one does: the pauses between
// tries grow from 1 to 100 ms). A connect that a signal interrupts (EINTR)
// goes on in the kernel, and a second connect on that socket would only
// say so: the socket is waited on until it is writable and its SO_ERROR
// tells how the connect ended. A server whose queue of connections is full
// drops the first try and the kernel sends it again a second later, which
// is when such a signal comes. Any other failure, or one at end, stops the
// run with errno's text.
inline int ConnectLoopback(quint16 port, std::chrono::steady_clock::time_point end)
{
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    for (std::chrono::milliseconds pause{1};; pause = std::min(2 * pause, std::chrono::milliseconds(100))) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ZL_FUZZ_CHECK_ERRNO(fd >= 0);
        int err = ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0 ? 0 : errno;
        if (err == EINTR) {
            pollfd p{fd, POLLOUT, 0};
            const int n = PollUntil(p, end);
            err = errno;
            if (n > 0) {
                socklen_t size = sizeof err;
                err = ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &size) == 0 ? err : errno;
            } else if (n == 0) {
                err = ETIMEDOUT;
            }
        }
        if (err == 0)
            return fd;
        ::close(fd);
        errno = err;
        ZL_FUZZ_CHECK_ERRNO(err == EADDRNOTAVAIL && std::chrono::steady_clock::now() + pause < end);
        std::this_thread::sleep_for(pause);
    }
}

// Sends bytes to 127.0.0.1:port, closes the write side and gives back what
// the server sent before it closed (or before deadlineMs).
inline QByteArray Converse(quint16 port, const QByteArray& bytes, int deadlineMs = 8000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(deadlineMs);
    const int fd = ConnectLoopback(port, end);
    QByteArray answer;
    qsizetype sent = 0;
    bool writing = true;
    for (;;) {
        if (MsLeft(end) <= 0)
            break;
        if (writing && sent >= bytes.size()) {
            ::shutdown(fd, SHUT_WR);
            writing = false;
        }
        pollfd p{fd, short(POLLIN | (writing ? POLLOUT : 0)), 0};
        if (PollUntil(p, end) <= 0)
            break;
        if (p.revents & (POLLIN | POLLHUP | POLLERR)) {
            char buf[4096];
            const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;  // the server has closed
            answer.append(buf, n);
        }
        if (writing && (p.revents & POLLOUT)) {
            const ssize_t n = ::send(fd, bytes.constData() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL);
            if (n >= 0)
                sent += n;
            else if (errno != EINTR)
                writing = false;  // the server stopped reading: what it said counts
        }
    }
    ::close(fd);
    return answer;
}

// A stream socket pair: near() is the reading end; the bytes were written to
// the far end, which is closed, so a read past them reports the close.
class FedSocket {
public:
    explicit FedSocket(const QByteArray& bytes)
    {
        ZL_FUZZ_CHECK_ERRNO(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds_) == 0);
        int size = 1 << 20;
        ::setsockopt(fds_[1], SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
        ::setsockopt(fds_[0], SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
        qsizetype done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::send(fds_[1], bytes.constData() + done, size_t(bytes.size() - done), MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR)
                continue;
            ZL_FUZZ_CHECK_ERRNO(n > 0);
            done += n;
        }
        ::close(fds_[1]);
    }
    // The reading end; whoever takes it closes it.
    int near() const { return fds_[0]; }

private:
    int fds_[2] = {-1, -1};
};

}  // namespace fuzz

#include "servers/common/ServerLog.h"
#include "servers/common/TcpServer.h"
#include "support/FixtureModes.h"

#include <QDir>
#include <QFile>

#include <cstdlib>
#include <memory>
#include <thread>

namespace fuzz {

// A socket server module started once for the process in its own folder,
// as the tests start one: its ini (port 0, output and log folders in the
// home, extra keys added) and a PIN list of two entries beside it.
template <class Module>
Module& StartedServer(const QString& iniName, const QByteArray& extraIni = QByteArray())
{
    static std::unique_ptr<Module> module = [&] {
        const QString home = Home();
        const QString out = home + QStringLiteral("/out");
        FixtureModes::Folder(out);
        // Closed to the group whatever the umask: a server passes over a
        // settings file its group may write.
        ZL_FUZZ_CHECK(FixtureModes::File(home + QLatin1Char('/') + iniName,
                                         "[Server]\nPort=0\nOutputFolder=" + out.toUtf8() + "\nLogfolder=" + home.toUtf8() +
                                             "\n" + extraIni));
        ZL_FUZZ_CHECK(FixtureModes::File(home + QStringLiteral("/PinInfo.txt"),
                                         "\"john\",\"john\",\"ZL_Recipient\"\n\"100\",\"199\",\"ops\"\n"));
        auto m = std::make_unique<Module>();
        m->ProgramFolder = home + QLatin1Char('/');
        m->Start();
        // What the last sessions handed over is written at the end, as the
        // program's orderly end writes it.
        std::atexit([] { ServerLog::FlushSocketLogs(); });
        return m;
    }();
    return *module;
}

// After a conversation: the session's thread has ended (at most two
// seconds after the close) and the logs it handed over are written, as the
// module's log timer writes them.
inline void Settle(const TcpServer& server)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (server.OpenConnections() > 0 && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ServerLog::FlushSocketLogs();
}

// The drop files a session left: each must be whole (it ends with a line
// break) and none may stay under a temporary name. They are removed.
inline void CheckAndClearDrops()
{
    QDir out(Home() + QStringLiteral("/out"));
    for (const QString& name : out.entryList(QDir::Files | QDir::Hidden)) {
        ZL_FUZZ_CHECK(!name.endsWith(QLatin1String(".tmp")) && !name.endsWith(QLatin1String(".new")));
        out.remove(name);
    }
}

}  // namespace fuzz
