// A UDP catcher for tests: binds a loopback address (127.0.0.x) and keeps
// every datagram it receives, in order, as raw bytes. Reading waits (within
// a limit) for the number of datagrams a test expects.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUdpSocket>

class UdpCatcher {
public:
    // port 0 picks a free port; port() tells which.
    explicit UdpCatcher(const QString& address = QStringLiteral("127.0.0.1"), quint16 port = 0);
    bool ok() const { return bound_; }
    quint16 port() const { return socket_.localPort(); }

    // Collects what has arrived, waiting at most waitMs for `atLeast`
    // datagrams in all; returns everything received so far.
    QList<QByteArray> take(int atLeast = 0, int waitMs = 3000);
    // Every datagram received so far, without waiting.
    QList<QByteArray> received();

private:
    void drain();
    QUdpSocket socket_;
    QList<QByteArray> got_;
    bool bound_ = false;
};
