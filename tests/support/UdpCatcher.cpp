/*
 * Moves datagrams from the socket into got_, which is never cleared, so each read returns the
 * whole history.
 */
#include "UdpCatcher.h"

#include <QDeadlineTimer>
#include <QHostAddress>
#include <QNetworkDatagram>

UdpCatcher::UdpCatcher(const QString& address, quint16 port)
{
    bound_ = socket_.bind(QHostAddress(address), port);
}

void UdpCatcher::drain()
{
    while (socket_.hasPendingDatagrams())
        got_ << socket_.receiveDatagram().data();
}

QList<QByteArray> UdpCatcher::take(int atLeast, int waitMs)
{
    QDeadlineTimer deadline(waitMs);
    drain();
    // Counts the total: with one datagram already kept, take(3) waits for two more.
    while (got_.size() < atLeast && !deadline.hasExpired()) {
        // At least 1 ms, since -1 would wait without limit.
        socket_.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())));
        drain();
    }
    return got_;
}

QList<QByteArray> UdpCatcher::received()
{
    drain();
    return got_;
}
