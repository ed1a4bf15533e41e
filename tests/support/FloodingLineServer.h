// A hostile line server on a loopback port, served on the test's own event
// loop: it answers every command line with answer ("250 ok") until the line whose
// upper-case first word is floodAfter (at once when that is empty), then
// writes prefix and after it chunk again and again for as long as the
// client reads, a little ahead of it: a reply line that never ends
// ("220 " and megabytes of text) or a reply that never does ("250-x" lines
// without a last one, or a POP3 listing without its "."). It counts what it
// wrote, so a test can tell how much the client took in before it gave up,
// and keeps the command lines it was sent, those sent during the flood too;
// with a limit it closes the connection once it wrote that much, so a
// client that never gives up still comes to an end, or, with closeAtLimit
// false, writes no more and keeps the connection open: a reply of an exact
// measure that the client alone can end.
#pragma once

#include <QByteArray>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>

class FloodingLineServer {
public:
    QString floodAfter;
    QByteArray greeting = "220 flooding ready\r\n";
    QByteArray answer = "250 ok\r\n";
    QByteArray prefix;
    QByteArray chunk = QByteArray(64 * 1024, 'x');
    qint64 limit = 0;  // bytes; 0: none
    bool closeAtLimit = true;

    qint64 written = 0;   // bytes written to all clients
    int connections = 0;
    bool clientClosed = false;  // the last client dropped the connection
    QStringList lines;          // command lines, without CR LF

    FloodingLineServer()
    {
        server_.listen(QHostAddress(QHostAddress::LocalHost), 0);
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* s = server_.nextPendingConnection()) {
                ++connections;
                clientClosed = false;
                buffer_.clear();
                flooding_ = false;
                QObject::connect(s, &QTcpSocket::readyRead, [this, s] { onRead(s); });
                QObject::connect(s, &QTcpSocket::bytesWritten, [this, s] { feed(s); });
                QObject::connect(s, &QTcpSocket::disconnected, [this, s] {
                    clientClosed = true;
                    s->deleteLater();
                });
                if (floodAfter.isEmpty())
                    startFlood(s);
                else
                    write(s, greeting);
            }
        });
    }

    // The clients go before the members their handlers use.
    ~FloodingLineServer()
    {
        for (QTcpSocket* s : server_.findChildren<QTcpSocket*>()) {
            s->disconnect();
            s->abort();
        }
    }

    quint16 port() const { return server_.serverPort(); }

private:
    // Keeps a few chunks queued, never an unbounded heap of them.
    static constexpr qint64 kAhead = 256 * 1024;

    void write(QTcpSocket* s, const QByteArray& bytes)
    {
        if (s->state() != QAbstractSocket::ConnectedState)
            return;
        written += s->write(bytes);
    }
    void startFlood(QTcpSocket* s)
    {
        flooding_ = true;
        write(s, prefix);
        feed(s);
    }
    void feed(QTcpSocket* s)
    {
        while (flooding_ && s->state() == QAbstractSocket::ConnectedState && s->bytesToWrite() < kAhead) {
            if (limit > 0 && written >= limit) {
                flooding_ = false;
                if (closeAtLimit)
                    s->disconnectFromHost();
                return;
            }
            write(s, chunk);
        }
    }
    void onRead(QTcpSocket* s)
    {
        buffer_ += s->readAll();
        qsizetype end;
        while ((end = buffer_.indexOf("\r\n")) >= 0) {
            lines << QString::fromLatin1(buffer_.left(end));
            const QString word = lines.last().section(' ', 0, 0).toUpper();
            buffer_.remove(0, end + 2);
            if (flooding_)
                continue;  // kept, so a test sees what a flooded client still said
            if (word == floodAfter)
                startFlood(s);
            else
                write(s, answer);
        }
    }

    QTcpServer server_;
    QByteArray buffer_;
    bool flooding_ = false;
};
