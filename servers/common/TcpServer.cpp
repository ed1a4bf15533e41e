/*
 * Runs a TCP server with one accept thread and one detached thread for each connection. Activate
 * binds and listens, then starts acceptLoop, which hands each accepted socket to serve; there
 * DoConnect, DoExecute and DoDisconnect run on the connection's own thread, which deletes the
 * connection at its end. Reads gather bytes in buffer_, and what follows a finished line or record
 * waits there for the next read. A stop closes the listener first, then raises the shared signal
 * or interrupts the open connections, and the wait ends when running_ reaches 0. lock_ guards
 * open_ and running_, which change together.
 */
#include "servers/common/TcpServer.h"

#include "servers/common/TSimpleThread.h"

#include <QElapsedTimer>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <limits>

// ---- Stop signal -------------------------------------------------------------

namespace {

qint64 monotonicMs()
{
    // The steady clock does not jump when the system time is set, so the time since the stop stays
    // right.
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

// A descriptor, not just a flag, so that the poll in receiveSome can sleep on the socket and the
// stop at once. Its counter starts at 0, which poll sees as not readable.
TcpStopSignal::TcpStopSignal() : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

TcpStopSignal::~TcpStopSignal()
{
    if (fd_ >= 0)
        ::close(fd_);
}

void TcpStopSignal::Raise()
{
    qint64 unset = -1;
    // Only the first call swaps -1 for the time; later ones neither move the start of the stop nor
    // write again.
    if (!raisedAtMs_.compare_exchange_strong(unset, monotonicMs()))
        return;
    // Never read: the counter stays above zero, so every later poll sees it.
    const quint64 one = 1;
    const ssize_t n = ::write(fd_, &one, sizeof one);
    (void)n;
}

qint64 TcpStopSignal::MsSinceRaised() const
{
    const qint64 at = raisedAtMs_.load();
    // 0 also stands for a signal that has not been raised.
    return at < 0 ? 0 : monotonicMs() - at;
}

// ---- Connection --------------------------------------------------------------

TcpConnection::TcpConnection(int fd, std::shared_ptr<const TcpStopSignal> stop) : fd_(fd), stop_(std::move(stop))
{
    sockaddr_storage a{};
    socklen_t len = sizeof a;
    // The call fails when the client is already gone; peerIp_ is then not set.
    if (::getpeername(fd_, reinterpret_cast<sockaddr*>(&a), &len) == 0) {
        char text[INET6_ADDRSTRLEN] = {};
        if (a.ss_family == AF_INET) {
            ::inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(&a)->sin_addr, text, sizeof text);
        } else if (a.ss_family == AF_INET6) {
            // A mapped address has the form ::ffff:a.b.c.d; its last four bytes, from index 12,
            // are the IPv4 address.
            const auto* a6 = reinterpret_cast<sockaddr_in6*>(&a);
            // An IPv4 client on a dual-stack socket is shown as its IPv4 address.
            if (IN6_IS_ADDR_V4MAPPED(&a6->sin6_addr))
                ::inet_ntop(AF_INET, &a6->sin6_addr.s6_addr[12], text, sizeof text);
            else
                ::inet_ntop(AF_INET6, &a6->sin6_addr, text, sizeof text);
        }
        peerIp_ = QString::fromLatin1(text);
    }
}

// The connection owns fd_ and closes it only here. Disconnect and Interrupt merely shut it down,
// so the number cannot pass to another socket while a thread still uses it.
TcpConnection::~TcpConnection()
{
    ::close(fd_);
}

namespace {

constexpr qint64 kNoLimit = std::numeric_limits<qint64>::max();

// How long a read may still wait: the lesser of what is left of its whole
// deadline and of its silence limit; kNoLimit when both are off.
qint64 waitLeft(qint64 deadlineLeft, int idleMs, const QElapsedTimer& sinceByte)
{
    // A negative idleMs turns the silence limit off. With 5000 ms left of the deadline, a limit of
    // 2000 and the last byte 1500 ms ago, the wait is 500. Zero or less means that time is up.
    if (idleMs < 0)
        return deadlineLeft;
    return qMin(deadlineLeft, qint64(idleMs) - sinceByte.elapsed());
}

// poll takes an int, with -1 for no limit. A longer wait is cut to the largest int, and the read
// loop then simply polls again.
int pollMs(qint64 left) { return left == kNoLimit ? -1 : int(qMin<qint64>(left, std::numeric_limits<int>::max())); }

}  // namespace

TcpConnection::LineResult TcpConnection::ReadLine(int timeoutMs, int maxLength, int idleMs)
{
    LineResult r;
    QElapsedTimer clock;
    clock.start();
    QElapsedTimer sinceByte;
    sinceByte.start();
    for (;;) {
        // The buffer is searched before anything else on each turn, so a line already received is
        // returned even after a close, a stop or the deadline.
        const qsizetype lf = buffer_.indexOf('\n');
        if (lf >= 0) {
            r.line = buffer_.left(lf);
            buffer_.remove(0, lf + 1);
            if (r.line.endsWith('\r'))
                r.line.chop(1);
            // The cap counts the line without its CR and LF. A line over it has already left the
            // buffer, so the next read starts behind it, and its text is given in partial.
            if (r.line.size() <= maxLength) {
                r.status = ReadStatus::Ok;
                return r;
            }
            r.partial = r.line;
            r.line.clear();
            r.status = ReadStatus::TooLong;
            return r;
        }
        // One byte over the cap may still be the CR of the line end.
        if (buffer_.size() > qsizetype(maxLength) + 1)
            return unended(ReadStatus::TooLong, true);
        // From here on the unfinished line stays in buffer_, so a later read can go on with it.
        if (closed_.load())
            return unended(ReadStatus::Closed, false);
        if (stopWakes())
            return stoppedRead(false);
        // clock is never restarted, so bytes that trickle in cannot stretch the line beyond
        // timeoutMs; sinceByte restarts with each receipt and measures only the silence.
        const qint64 left = waitLeft(qint64(timeoutMs) - clock.elapsed(), idleMs, sinceByte);
        if (left <= 0)
            return unended(ReadStatus::TimedOut, false, idleMs >= 0 && sinceByte.elapsed() >= idleMs);
        if (receiveSome(left))
            sinceByte.restart();
    }
}

TcpConnection::LineResult TcpConnection::ReadRecord(const QByteArray& delimiter, int timeoutMs, int maxLength,
                                                   int idleMs)
{
    // ReadLine knows no endless wait, so a negative timeout becomes the largest int, almost 25
    // days.
    if (delimiter.isEmpty())
        return ReadLine(timeoutMs < 0 ? std::numeric_limits<int>::max() : timeoutMs, maxLength, idleMs);
    LineResult r;
    QElapsedTimer clock;
    clock.start();
    QElapsedTimer sinceByte;
    sinceByte.start();
    for (;;) {
        const qsizetype at = buffer_.indexOf(delimiter);
        if (at >= 0) {
            r.line = buffer_.left(at);
            buffer_.remove(0, at + delimiter.size());
            // Unlike in ReadLine, a record over the cap stays in line and only the status tells.
            r.status = r.line.size() <= maxLength ? ReadStatus::Ok : ReadStatus::TooLong;
            return r;
        }
        // The delimiter's first bytes may still stand after the cap.
        if (buffer_.size() > qsizetype(maxLength) + delimiter.size())
            return unended(ReadStatus::TooLong, true);
        // This read takes its unfinished bytes out of the buffer on a close, a stop or a timeout,
        // where ReadLine leaves them.
        if (closed_.load())
            return unended(ReadStatus::Closed, true);
        if (stopWakes())
            return stoppedRead(true);
        const qint64 left = waitLeft(timeoutMs < 0 ? kNoLimit : qint64(timeoutMs) - clock.elapsed(), idleMs, sinceByte);
        if (left <= 0)
            return unended(ReadStatus::TimedOut, true, idleMs >= 0 && sinceByte.elapsed() >= idleMs);
        if (receiveSome(left))
            sinceByte.restart();
    }
}

TcpConnection::LineResult TcpConnection::ReadTo(const QByteArray& terminators, int timeoutMs, int maxLength,
                                               char* ended)
{
    LineResult r;
    QElapsedTimer clock;
    clock.start();
    qsizetype looked = 0;  // bytes already searched
    for (;;) {
        // A terminator is a single byte and cannot straddle two receipts, so bytes searched once
        // need no second look.
        for (qsizetype i = looked; i < buffer_.size(); ++i) {
            if (!terminators.contains(buffer_.at(i)))
                continue;
            // Set only when a terminator was found; on other endings the caller's value is left as
            // it was.
            if (ended)
                *ended = buffer_.at(i);
            r.line = buffer_.left(i);
            buffer_.remove(0, i + 1);
            r.status = r.line.size() <= maxLength ? ReadStatus::Ok : ReadStatus::TooLong;
            return r;
        }
        looked = buffer_.size();
        // No extra byte is allowed as in ReadLine: the search has just shown that none of these
        // bytes is a terminator, so the text is over the cap.
        if (buffer_.size() > qsizetype(maxLength))
            return unended(ReadStatus::TooLong, true);
        if (closed_.load())
            return unended(ReadStatus::Closed, false);
        if (stopWakes())
            return stoppedRead(false);
        const qint64 left = qint64(timeoutMs) - clock.elapsed();
        if (left <= 0)
            return unended(ReadStatus::TimedOut, false);
        receiveSome(left);
    }
}

TcpConnection::LineResult TcpConnection::unended(ReadStatus status, bool take, bool idle)
{
    LineResult r;
    // Without take, the same bytes stay buffered and will come again with the next read; a caller
    // must not append both.
    r.partial = buffer_;
    if (take)
        buffer_.clear();
    r.status = status;
    r.idle = idle;
    return r;
}

TcpConnection::LineResult TcpConnection::stoppedRead(bool take)
{
    // A stop carries the timeout status, so a caller that looks only at status handles it as a
    // timeout; stopped tells the two apart.
    LineResult r = unended(ReadStatus::TimedOut, take);
    r.stopped = true;
    return r;
}

bool TcpConnection::receiveSome(qint64 waitMs)
{
    // The stop's signal is watched only while it is to end the read (poll
    // skips an entry of -1); once raised it stays readable.
    pollfd p[2] = {{fd_, POLLIN, 0}, {stopWakes_ && stop_ ? stop_->Fd() : -1, POLLIN, 0}};
    // A positive count with nothing on the first entry means that only the stop's signal came;
    // recv on the blocking socket would then hang.
    if (::poll(p, 2, pollMs(waitMs)) <= 0 || p[0].revents == 0)
        return false;  // a signal, the stop or the wait's end: the caller looks at each
    char chunk[4096];
    const ssize_t got = ::recv(fd_, chunk, sizeof chunk, 0);
    if (got <= 0) {
        // 0 is the client's orderly end. An interrupted or empty receive is no end, so closed_
        // stays as it is and the caller's loop tries again.
        if (!(got < 0 && (errno == EINTR || errno == EAGAIN)))
            closed_.store(true);
        return false;
    }
    buffer_.append(chunk, got);
    return true;
}

void TcpConnection::SetSendTimeout(int ms)
{
    // 1500 ms becomes 1 second and 500000 microseconds; 0 means no limit to the system.
    timeval tv{ms / 1000, (ms % 1000) * 1000};
    ::setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

void TcpConnection::Write(const QByteArray& bytes)
{
    if (closed_.load())
        throw TcpClosedError(TcpClosedError::Kind::ClosedSocket, "Connection closed");
    qsizetype done = 0;
    while (done < bytes.size()) {
        // send may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a write to a
        // closed peer into EPIPE; the signal would by default end the process.
        const ssize_t n = ::send(fd_, bytes.constData() + done, size_t(bytes.size() - done), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // An expired send timeout lands here too. Part of the bytes may already be out, so the
            // connection is given up and a later Write throws at once.
            closed_.store(true);
            throw TcpClosedError(errno == EPIPE ? TcpClosedError::Kind::ClosedGracefully
                                                : TcpClosedError::Kind::SocketError,
                                 "Socket error on write");
        }
        done += n;
    }
}

void TcpConnection::DrainInput()
{
    // Drops both what was read ahead and what the system still holds. MSG_DONTWAIT ends the loop
    // when nothing is there instead of blocking.
    buffer_.clear();
    char chunk[4096];
    while (::recv(fd_, chunk, sizeof chunk, MSG_DONTWAIT) > 0) {
    }
}

void TcpConnection::Disconnect()
{
    // Only the first closer shuts the socket down; if a read has already seen the end, nothing is
    // left to do here.
    if (closed_.exchange(true))
        return;
    ::shutdown(fd_, SHUT_RDWR);
}

void TcpConnection::Interrupt()
{
    // Deactivate calls this from outside the connection's thread. The flag is set before the
    // shutdown, so a thread woken from its poll finds it. Unlike Disconnect, it shuts down even
    // when the flag was already set.
    closed_.store(true);
    ::shutdown(fd_, SHUT_RDWR);
}

void TcpConnection::Pause(int ms)
{
    QElapsedTimer clock;
    clock.start();
    // No events asked for: only a hang-up (our own shutdown on Interrupt or
    // Disconnect) wakes the poll, so what the client sends meanwhile waits.
    for (qint64 left = ms; left > 0 && !closed_.load(); left = ms - clock.elapsed()) {
        // A poll cut short by a signal goes round again with the time left: 300 ms into a pause of
        // 1000, it waits 700 more.
        pollfd p{fd_, 0, 0};
        if (::poll(&p, 1, int(left)) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)))
            return;
    }
}

// ---- Server -------------------------------------------------------------------

namespace {

// Connection threads are plain detached threads with the servers' small stack.
bool startDetached(std::function<void()> fn)
{
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, TSimpleThread::StackSize);
    // Nobody joins these threads; running_ and allGone_ take the place of a join.
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    // On the heap because this frame may be gone before the thread reads it. The new thread takes
    // ownership; if none was created, the routine is deleted below.
    auto* heap = new std::function<void()>(std::move(fn));
    pthread_t t;
    const int rc = ::pthread_create(
        &t, &attr,
        [](void* arg) -> void* {
            std::unique_ptr<std::function<void()>> f(static_cast<std::function<void()>*>(arg));
            (*f)();
            return nullptr;
        },
        heap);
    pthread_attr_destroy(&attr);
    if (rc != 0) {
        delete heap;
        return false;
    }
    return true;
}

}  // namespace

TcpServer::TcpServer() = default;

TcpServer::~TcpServer()
{
    Deactivate();
}

bool TcpServer::Activate(const QString& ip, quint16 port, QString* error)
{
    // While the server is active, ip and port are not looked at, so a change of port needs a
    // Deactivate first.
    if (Active())
        return true;
    // Reads errno, so it must run before another call can overwrite it.
    const auto fail = [&](const char* what) {
        if (error)
            *error = QString::fromLatin1(what) + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
        return false;
    };
    int fd = -1;
    sockaddr_storage addr{};
    socklen_t len = 0;
    // An empty ip listens on all addresses through one IPv6 socket; with IPV6_V6ONLY off it takes
    // IPv4 clients too, and their addresses arrive mapped.
    if (ip.isEmpty() || ip.contains(QLatin1Char(':'))) {
        fd = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
        auto* a6 = reinterpret_cast<sockaddr_in6*>(&addr);
        a6->sin6_family = AF_INET6;
        a6->sin6_port = htons(port);
        a6->sin6_addr = in6addr_any;
        if (!ip.isEmpty() && ::inet_pton(AF_INET6, ip.toLatin1().constData(), &a6->sin6_addr) != 1)
            return fail("Invalid address");
        len = sizeof(sockaddr_in6);
        if (fd >= 0) {
            const int off = 0;
            ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof off);
        }
    } else {
        fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        auto* a4 = reinterpret_cast<sockaddr_in*>(&addr);
        a4->sin_family = AF_INET;
        a4->sin_port = htons(port);
        if (::inet_pton(AF_INET, ip.toLatin1().constData(), &a4->sin_addr) != 1) {
            if (fd >= 0)
                ::close(fd);
            return fail("Invalid address");
        }
        len = sizeof(sockaddr_in);
    }
    if (fd < 0)
        return fail("socket");
    // Without this, a restart could fail to bind while old connections on the port are still in
    // TIME_WAIT.
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), len) != 0 || ::listen(fd, 64) != 0) {
        // close may change errno, and fail is to report the error of bind or listen.
        const int e = errno;
        ::close(fd);
        errno = e;
        return fail("bind");
    }
    sockaddr_storage bound{};
    socklen_t blen = sizeof bound;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &blen);
    // Asked back from the socket because with port 0 the system picks the number.
    boundPort_ = bound.ss_family == AF_INET6 ? ntohs(reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port)
                                             : ntohs(reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
    if (::pipe2(wakeFds_, O_CLOEXEC) != 0) {
        ::close(fd);
        return fail("pipe");
    }
    // Set before the thread starts, since acceptLoop returns at once on -1; the wake pipe must
    // exist by then as well.
    listenFd_.store(fd);
    acceptThread_ = std::thread([this] { acceptLoop(); });
    return true;
}

void TcpServer::acceptLoop()
{
    for (;;) {
        const int lfd = listenFd_.load();
        if (lfd < 0)
            return;
        pollfd p[2] = {{lfd, POLLIN, 0}, {wakeFds_[0], POLLIN, 0}};
        const int n = ::poll(p, 2, -1);
        if (n < 0 && errno == EINTR)
            continue;
        // The wake pipe is looked at before the listener, so a stop wins over a client that waits
        // at the same moment.
        if (n < 0 || (p[1].revents & POLLIN))
            return;
        if (!(p[0].revents & POLLIN))
            continue;
        const int cfd = ::accept4(lfd, nullptr, nullptr, SOCK_CLOEXEC);
        if (cfd < 0)
            continue;
        serve(cfd);
    }
}

void TcpServer::serve(int fd)
{
    auto* c = new TcpConnection(fd, stop_);
    {
        // Entered before its thread starts, so a stop that comes now already counts and interrupts
        // this connection.
        std::lock_guard l(lock_);
        open_.insert(c);
        ++running_;
    }
    const bool started = startDetached([this, c] {
        // An exception that left the thread's routine would end the process, so each step runs
        // inside this wrapper. TcpClosedError is the usual end of a connection and goes
        // unreported.
        const auto guarded = [&](const std::function<void()>& step) {
            try {
                step();
            } catch (const TcpClosedError&) {
                c->Disconnect();
            } catch (const std::exception& e) {
                OnUnexpectedError(*c, QString::fromLocal8Bit(e.what()));
                c->Disconnect();
            } catch (...) {
                OnUnexpectedError(*c, QStringLiteral("Unknown error"));
                c->Disconnect();
            }
        };
        guarded([&] { DoConnect(*c); });
        // Skipped when DoConnect failed or disconnected; DoDisconnect runs in either case.
        if (c->Connected())
            guarded([&] { DoExecute(*c); });
        guarded([&] { DoDisconnect(*c); });
        // Removal and delete share the lock under which Deactivate walks open_, so it cannot meet
        // a deleted connection. The notify stays inside too: once the lock is free, a waiting
        // destructor may finish and allGone_ would be gone.
        std::lock_guard l(lock_);
        open_.erase(c);
        delete c;
        --running_;
        allGone_.notify_all();
    });
    // Without a thread nobody else would undo the entry; the delete closes the socket.
    if (!started) {
        std::lock_guard l(lock_);
        open_.erase(c);
        delete c;
        --running_;
    }
}

void TcpServer::closeListener()
{
    // The exchange lets one caller do the closing; a repeated stop gets -1 and returns.
    const int fd = listenFd_.exchange(-1);
    if (fd < 0)
        return;
    const char b = 1;
    const ssize_t n = ::write(wakeFds_[1], &b, 1);
    (void)n;
    // Joined before the closes below, because acceptLoop polls these descriptors until it returns.
    if (acceptThread_.joinable())
        acceptThread_.join();
    ::close(fd);
    ::close(wakeFds_[0]);
    ::close(wakeFds_[1]);
    wakeFds_[0] = wakeFds_[1] = -1;
}

void TcpServer::BeginStop()
{
    // The listener goes first, so no connection is accepted after the signal. Open connections are
    // not interrupted; only reads that watch the signal end early.
    closeListener();
    stop_->Raise();
}

bool TcpServer::WaitForConnections(int waitMs)
{
    std::unique_lock l(lock_);
    // The condition is tested before any wait, so 0 or a negative waitMs just asks whether all
    // threads have left.
    return allGone_.wait_for(l, std::chrono::milliseconds(qMax(0, waitMs)), [this] { return running_ == 0; });
}

void TcpServer::Deactivate(int waitMs)
{
    closeListener();
    // Held during the walk so that no connection is deleted under it; wait_for then releases it,
    // which the ending threads need. When waitMs runs out the call returns all the same, and
    // OpenConnections tells how many are left.
    std::unique_lock l(lock_);
    for (TcpConnection* c : open_)
        c->Interrupt();
    allGone_.wait_for(l, std::chrono::milliseconds(waitMs), [this] { return running_ == 0; });
}

int TcpServer::OpenConnections() const
{
    std::lock_guard l(lock_);
    return running_;
}
