/*
 * Carries raw lines and bytes over the kit's socket for a caller that runs its own dialogue. Open
 * or OpenTls has to succeed first. ReadLine then gathers what has arrived into pending_ and cuts
 * one line off its front, so bytes behind that line wait there for the next read.
 */
#include "connector/mail/MailKit.h"

// The kit's plain line mode: the same socket and waits as its own
// dialogue, with the dialogue left to the caller.

bool MailKit::Open(const QString& host, quint16 port)
{
    newSocket(false, host);
    socket_->connectToHost(host, port);
    if (!waitFor([this] { return socket_->state() == QAbstractSocket::ConnectedState; }, ConnectTimeout * 1000)) {
        fail();
        return false;
    }
    return true;
}

bool MailKit::OpenTls(const QString& host, quint16 port)
{
    newSocket(true, host);
    socket_->connectToHostEncrypted(host, port);
    if (!waitFor([this] { return socket_->isEncrypted(); }, ConnectTimeout * 1000)) {
        note("Unable to connect with TLS to " + host);
        fail();
        return false;
    }
    return true;
}

bool MailKit::SendLine(const QByteArray& line)
{
    return SendData(line + "\r\n");
}

bool MailKit::SendData(const QByteArray& bytes)
{
    if (!IsSmtpConnected())
        return false;
    if (socket_->write(bytes) != bytes.size())
        return false;
    socket_->flush();
    return true;
}

bool MailKit::ReadLine(QByteArray& line, qint32 timeoutMs)
{
    line.clear();
    bool tooLong = false;
    const auto take = [&] {
        if (socket_)
            pending_ += socket_->readAll();
        if (pending_.contains('\n'))
            return true;
        // A line that never ends is no line: the peer is flooding.
        tooLong = pending_.size() > MaxReadLine;
        return tooLong;
    };
    // A failed wait still gets one last look, so a complete line that has already arrived counts
    // even when the time ran out.
    if (!waitFor(take, timeoutMs) && !take())
        return false;
    if (tooLong && !pending_.contains('\n')) {
        note("Line too long - more than " + QString::number(MaxReadLine) + " characters");
        pending_.clear();
        fail();
        return false;
    }
    // With "250 OK\r\nNEXT" pending, end is 7: line takes "250 OK\r" and then loses its CR, while
    // "NEXT" stays.
    const qsizetype end = pending_.indexOf('\n');
    line = pending_.left(end);
    pending_.remove(0, end + 1);
    if (line.endsWith('\r'))
        line.chop(1);
    return true;
}
