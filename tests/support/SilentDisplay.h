// A display that accepts and never answers, as any local account can make
// one: a listener on the abstract socket @/tmp/.X11-unix/X<N> (DISPLAY=:N),
// on 127.0.0.1 at port 6000+N (DISPLAY=127.0.0.1:N), or on a Wayland socket
// file (WAYLAND_DISPLAY=<path>). A connect completes into its queue and
// nothing is ever read or written. The number is the first from 71 on that
// nobody holds, so runs side by side each have their own. FallsSilent is an
// X display at the abstract socket that answers its first connection as a
// server does (the setup, then one reply: all the display check asks) and
// never the ones after it: the toolkit's own connection, once the check
// has passed.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QPair>
#include <QString>

#include <atomic>
#include <cstring>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

class SilentDisplay {
public:
    enum class Kind { AbstractSocket, Tcp, Wayland, FallsSilent };

    // socketFile: where a Wayland socket is made (unused for the others).
    SilentDisplay(Kind kind, const QString& socketFile) : kind_(kind)
    {
        if (kind == Kind::Wayland) {
            ::unlink(QFile::encodeName(socketFile).constData());
            if (listenUnix(QFile::encodeName(socketFile), false))
                setting_ = {QStringLiteral("WAYLAND_DISPLAY"), socketFile};
            return;
        }
        for (int n = 71; n < 200 && fd_ < 0; ++n) {
            const bool bound = kind == Kind::Tcp ? listenTcp(quint16(6000 + n))
                                                 : listenUnix("/tmp/.X11-unix/X" + QByteArray::number(n), true);
            if (bound)
                setting_ = {QStringLiteral("DISPLAY"),
                            (kind == Kind::Tcp ? QStringLiteral("127.0.0.1:%1") : QStringLiteral(":%1")).arg(n)};
        }
        if (kind == Kind::FallsSilent && fd_ >= 0)
            answerer_ = std::thread([this] { answerFirst(); });
    }
    ~SilentDisplay()
    {
        if (fd_ >= 0)
            ::shutdown(fd_, SHUT_RDWR);  // wakes an accept still waiting
        if (answerer_.joinable())
            answerer_.join();
        if (fd_ >= 0)
            ::close(fd_);
    }
    SilentDisplay(const SilentDisplay&) = delete;
    SilentDisplay& operator=(const SilentDisplay&) = delete;

    bool Listening() const { return fd_ >= 0; }
    Kind Which() const { return kind_; }
    // The variable that names it and its value ("DISPLAY", ":71").
    const QPair<QString, QString>& Setting() const { return setting_; }

    // FallsSilent: whether its first connection was answered.
    bool AnsweredOnce() const { return answered_; }

private:
    // Reads exactly size bytes within 20 s.
    static bool readAll(int fd, char* to, size_t size)
    {
        for (size_t got = 0; got < size;) {
            pollfd p {fd, POLLIN, 0};
            if (::poll(&p, 1, 20000) != 1)
                return false;
            const ssize_t n = ::read(fd, to + got, size - got);
            if (n <= 0)
                return false;
            got += size_t(n);
        }
        return true;
    }
    static bool writeAll(int fd, const unsigned char* from, size_t size)
    {
        return ::send(fd, from, size, MSG_NOSIGNAL) == ssize_t(size);
    }
    // One connection answered as an X server answers (little-endian, as
    // the client's own order on this machine): a setup of no screens, then
    // the reply to its first request (the check's GetInputFocus).
    void answerFirst()
    {
        const int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (c < 0)
            return;
        char request[12];
        if (readAll(c, request, sizeof request)) {
            const auto pad4 = [](unsigned n) { return (n + 3u) & ~3u; };
            const unsigned nameLength = unsigned(quint8(request[6])) | unsigned(quint8(request[7])) << 8;
            const unsigned dataLength = unsigned(quint8(request[8])) | unsigned(quint8(request[9])) << 8;
            QByteArray authorisation(qsizetype(pad4(nameLength) + pad4(dataLength)), '\0');
            unsigned char setup[40] = {1, 0, 11, 0, 0, 0, 8, 0};  // success, 11.0, 8 words follow
            setup[14] = 0x20;                                        // resource id base 0x00200000
            setup[16] = 0xff, setup[17] = 0xff, setup[18] = 0x1f;    // resource id mask 0x001fffff
            setup[26] = 0xff, setup[27] = 0xff;                      // longest request 65535 words
            setup[34] = 8, setup[35] = 255;                          // key codes
            char first[4];
            unsigned char reply[32] = {1, 0, 1, 0};  // a reply to request 1, no words more
            answered_ = readAll(c, authorisation.data(), size_t(authorisation.size())) && writeAll(c, setup, sizeof setup) &&
                        readAll(c, first, sizeof first) && writeAll(c, reply, sizeof reply);
            readAll(c, first, 1);  // until the check disconnects
        }
        ::close(c);
    }

    bool listenUnix(const QByteArray& name, bool abstract)
    {
        sockaddr_un address {};
        if (name.size() + 1 >= qsizetype(sizeof address.sun_path))
            return false;
        address.sun_family = AF_UNIX;
        // An abstract name starts with a zero byte and has no file.
        std::memcpy(address.sun_path + (abstract ? 1 : 0), name.constData(), size_t(name.size()));
        const socklen_t length = socklen_t(offsetof(sockaddr_un, sun_path) + (abstract ? 1 : 0) + name.size());
        return listenOn(AF_UNIX, reinterpret_cast<const sockaddr*>(&address), length);
    }
    bool listenTcp(quint16 port)
    {
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(port);
        return listenOn(AF_INET, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    }
    bool listenOn(int family, const sockaddr* address, socklen_t length)
    {
        const int fd = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return false;
        if (::bind(fd, address, length) != 0 || ::listen(fd, 128) != 0) {
            ::close(fd);
            return false;
        }
        fd_ = fd;
        return true;
    }

    Kind kind_;
    int fd_ = -1;
    QPair<QString, QString> setting_;
    std::thread answerer_;
    std::atomic<bool> answered_ {false};
};
