// A TAP caller over TCP or a serial line (any descriptor, such as a pty's far end), from the
// Telocator Alphanumeric Protocol: it waits for the prompt, logs on with ESC "PG1" password CR,
// waits for the acknowledgement and ESC [ p CR, sends blocks (STX, CR-ended fields, ETX for a
// page's last block or US, the three-character checksum over STX to ETX/US, CR) and reads each
// answer (ACK, NAK, RS or ESC EOT); EOT CR ends its pages. Every wait wakes on data or its deadline.
#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QList>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

class TapCaller {
public:
    static constexpr char STX = 2, ETX = 3, EOT = 4, ACK = 6, CR = 13, NAK = 21, ESC = 27, RS = 30, US = 31;
    enum class Answer { Ack, Nak, Rs, EndOfTransaction, None };

    TapCaller() = default;
    TapCaller(const TapCaller&) = delete;
    TapCaller& operator=(const TapCaller&) = delete;
    ~TapCaller()
    {
        if (fd_ >= 0 && owned_)
            ::close(fd_);
    }

    bool Connect(quint16 port)
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return fd_ >= 0 && ::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    }
    // A serial line the caller does not own (it is not closed here); it
    // may be non-blocking.
    void Attach(int fd)
    {
        fd_ = fd;
        owned_ = false;
        socket_ = false;
    }
    // Writes everything, waiting for room on a full line (at most 30 s).
    void Send(const QByteArray& bytes)
    {
        const QDeadlineTimer deadline(30000);
        qsizetype done = 0;
        while (done < bytes.size() && !deadline.hasExpired()) {
            const size_t left = size_t(bytes.size() - done);
            const ssize_t n = socket_ ? ::send(fd_, bytes.constData() + done, left, MSG_NOSIGNAL)
                                      : ::write(fd_, bytes.constData() + done, left);
            if (n > 0) {
                done += n;
                continue;
            }
            if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
                pollfd p{fd_, POLLOUT, 0};
                ::poll(&p, 1, int(qMax<qint64>(1, deadline.remainingTime())));
                continue;
            }
            return;
        }
    }
    // Forgets what has come so far.
    void Discard() { input_.clear(); }
    // How often bytes came in what has come so far (nothing is taken).
    qsizetype Count(const QByteArray& bytes) const { return input_.count(bytes); }
    // Reads for ms (or until the line closes), keeping what comes.
    void Collect(int ms)
    {
        const QDeadlineTimer deadline(ms);
        while (!deadline.hasExpired() && !closed_)
            receive(deadline);
    }
    // True once what has come holds bytes; everything up to and with them
    // is taken from the input.
    bool Expect(const QByteArray& bytes, int ms = 15000)
    {
        const QDeadlineTimer deadline(ms);
        for (;;) {
            const qsizetype at = input_.indexOf(bytes);
            if (at >= 0) {
                input_.remove(0, at + bytes.size());
                return true;
            }
            if (!receive(deadline))
                return false;
        }
    }
    // The answer to a block: the first of ACK, NAK, RS or ESC EOT that comes
    // (with the CR around it taken as well).
    Answer ReadAnswer(int ms = 15000)
    {
        const QDeadlineTimer deadline(ms);
        for (;;) {
            for (qsizetype i = 0; i < input_.size(); ++i) {
                const char c = input_.at(i);
                Answer a = Answer::None;
                if (c == ACK)
                    a = Answer::Ack;
                else if (c == NAK)
                    a = Answer::Nak;
                else if (c == RS)
                    a = Answer::Rs;
                else if (c == EOT && i > 0 && input_.at(i - 1) == ESC)
                    a = Answer::EndOfTransaction;
                if (a == Answer::None)
                    continue;
                // The answer's closing CR belongs to it.
                const qsizetype end = i + 1 < input_.size() && input_.at(i + 1) == CR ? i + 2 : i + 1;
                input_.remove(0, end);
                return a;
            }
            if (!receive(deadline))
                return Answer::None;
        }
    }
    // True once the terminal closed the connection (what came before is kept).
    bool WaitClosed(int ms = 30000)
    {
        const QDeadlineTimer deadline(ms);
        while (!closed_)
            if (!receive(deadline) && !closed_)
                return false;
        return true;
    }
    QByteArray Input() const { return input_; }
    bool Closed() const { return closed_; }

    void Logon(const QByteArray& password) { Send(QByteArray(1, ESC) + "PG1" + password + "\r"); }
    void EndOfPages() { Send(QByteArray(1, EOT) + "\r"); }

    // The checksum: the sum of the bytes from STX through ETX or US, its low
    // 12 bits in three groups of four, each group plus 0x30.
    static QByteArray Checksum(const QByteArray& block)
    {
        unsigned sum = 0;
        for (const char c : block)
            sum += static_cast<unsigned char>(c);
        sum &= 0xFFF;
        const char digits[3] = {char(0x30 + ((sum >> 8) & 0xF)), char(0x30 + ((sum >> 4) & 0xF)),
                                char(0x30 + (sum & 0xF))};
        return QByteArray(digits, 3);
    }
    // STX, the fields each ended by CR, ETX (last) or US, checksum, CR.
    static QByteArray Block(const QList<QByteArray>& fields, bool last = true)
    {
        QByteArray b(1, STX);
        for (const QByteArray& f : fields)
            b += f + CR;
        b += last ? ETX : US;
        return b + Checksum(b) + CR;
    }
    // A block that carries on a field without ending it (the text, then US).
    static QByteArray OpenBlock(const QByteArray& head, const QByteArray& text)
    {
        QByteArray b(1, STX);
        if (!head.isEmpty())
            b += head + CR;
        b += text + US;
        return b + Checksum(b) + CR;
    }

private:
    bool receive(const QDeadlineTimer& deadline)
    {
        if (closed_ || deadline.hasExpired())
            return false;
        pollfd p{fd_, POLLIN, 0};
        const int n = ::poll(&p, 1, int(qMax<qint64>(1, deadline.remainingTime())));
        if (n <= 0)
            return n < 0 && errno == EINTR;
        char chunk[4096];
        const ssize_t got = socket_ ? ::recv(fd_, chunk, sizeof chunk, 0) : ::read(fd_, chunk, sizeof chunk);
        if (got < 0 && (errno == EAGAIN || errno == EINTR))
            return true;
        if (got <= 0) {
            closed_ = true;
            return false;
        }
        input_.append(chunk, got);
        return true;
    }

    int fd_ = -1;
    bool owned_ = true;
    bool socket_ = true;
    QByteArray input_;
    bool closed_ = false;
};
