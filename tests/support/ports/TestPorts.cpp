#include "support/ports/TestPorts.h"

#include <QFile>
#include <QHostAddress>
#include <QTcpServer>
#include <QUdpSocket>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdio>
#include <initializer_list>
#include <cstdlib>
#include <string>

namespace {

constexpr int kLowest = 20000;
constexpr int kDefaultEphemeralLow = 32768;

int ephemeralLow()
{
    QFile f(QStringLiteral("/proc/sys/net/ipv4/ip_local_port_range"));
    if (!f.open(QIODevice::ReadOnly))
        return kDefaultEphemeralLow;
    bool ok = false;
    const int low = QString::fromLatin1(f.readAll()).simplified().section(QLatin1Char(' '), 0, 0).toInt(&ok);
    return ok ? low : kDefaultEphemeralLow;
}

bool tcpFree(const QHostAddress& at, quint16 port)
{
    QTcpServer s;
    return s.listen(at, port);
}

// Without Qt's default address sharing: a shared bind succeeds beside
// another shared socket on the port, which the server given the port then
// meets with "Address already in use".
bool udpFree(const QHostAddress& at, quint16 port)
{
    QUdpSocket s;
    return s.bind(at, port, QAbstractSocket::DontShareAddress);
}

bool portFree(quint16 port)
{
    return tcpFree(QHostAddress::LocalHost, port) && tcpFree(QHostAddress::AnyIPv4, port) &&
           udpFree(QHostAddress::LocalHost, port) && udpFree(QHostAddress::AnyIPv4, port) &&
           !ZlTestPorts::Listening(port) && !ZlTestPorts::UdpBound(port);
}

// The shared counter: the next offset into the range, as decimal text.
class Counter {
public:
    Counter()
    {
        const std::string name = "/tmp/zl-test-ports-" + std::to_string(getuid());
        fd_ = ::open(name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd_ >= 0 && ::flock(fd_, LOCK_EX) != 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    ~Counter()
    {
        if (fd_ >= 0)
            ::close(fd_);  // lets the lock go
    }
    bool ok() const { return fd_ >= 0; }
    long read() const
    {
        char text[32] = {};
        const ssize_t n = ::pread(fd_, text, sizeof text - 1, 0);
        return n > 0 ? std::strtol(text, nullptr, 10) : static_cast<long>(getpid());
    }
    // A record of fixed width, so the file needs no truncation. A write that
    // fails only makes the next caller start from an older offset, and it
    // checks its ports anyway.
    void write(long next) const
    {
        char text[16];
        const int n = std::snprintf(text, sizeof text, "%10ld\n", next);
        [[maybe_unused]] const ssize_t written = ::pwrite(fd_, text, size_t(n), 0);
    }

private:
    int fd_ = -1;
};

}  // namespace

namespace ZlTestPorts {

quint16 FreePort()
{
    const int highest = ephemeralLow() - 1;
    const int span = highest - kLowest + 1;
    if (span < 100) {
        QTcpServer s;  // no room below the ephemeral range: the kernel's choice
        return s.listen(QHostAddress::LocalHost, 0) ? s.serverPort() : 0;
    }
    Counter counter;
    long next = counter.ok() ? counter.read() : static_cast<long>(getpid());
    quint16 found = 0;
    for (int tries = 0; tries < span && found == 0; ++tries, ++next) {
        const auto port = static_cast<quint16>(kLowest + (next % span + span) % span);
        if (portFree(port))
            found = port;
    }
    if (counter.ok())
        counter.write(next % span);
    return found;
}

namespace {

// Whether a socket of the kernel's tables is in state (hex) on port.
bool InTables(std::initializer_list<const char*> tables, const QByteArray& state, quint16 port)
{
    for (const char* table : tables) {
        QFile f(QString::fromLatin1(table));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        f.readLine();  // the header
        while (!f.atEnd()) {
            const QList<QByteArray> fields = f.readLine().simplified().split(' ');
            if (fields.size() < 4 || fields.at(3) != state)
                continue;
            const QByteArray& local = fields.at(1);  // address:port, in hex
            bool ok = false;
            if (local.mid(local.lastIndexOf(':') + 1).toUShort(&ok, 16) == port && ok)
                return true;
        }
    }
    return false;
}

}  // namespace

bool Listening(quint16 tcpPort)
{
    return InTables({"/proc/net/tcp", "/proc/net/tcp6"}, "0A", tcpPort);
}

bool UdpBound(quint16 udpPort)
{
    return InTables({"/proc/net/udp", "/proc/net/udp6"}, "07", udpPort);
}

}  // namespace ZlTestPorts
