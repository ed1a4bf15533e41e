// A line server on a loopback port (or a given address) for the client dialogue tests, served on
// the test's own event loop (the dialogues' pauses run it). It greets each
// client, answers each command line from a table keyed by the command's
// upper-case first word (or by a callback), collects DATA blocks up to the
// end line, and records everything. A reply ending in "<close>" closes the
// connection after it; an empty reply answers nothing. It may split every
// CR LF it writes, as a TCP segment boundary may fall between the two.
#pragma once

#include "support/Wait.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QEventLoop>
#include <QList>
#include <QMap>
#include <QNetworkInterface>
#include <QPointer>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <functional>
#include <memory>
#include <utility>

// Writes a scripted reply: one ending in "<close>" closes the connection
// after the rest; an empty one writes nothing.
inline void SendScripted(QTcpSocket* s, QByteArray bytes)
{
    const bool close = bytes.endsWith("<close>");
    if (close)
        bytes.chop(7);
    if (!bytes.isEmpty())
        s->write(bytes);
    s->flush();
    if (close)
        s->disconnectFromHost();
}

class ScriptedLineServer {
public:
    QByteArray greeting = "220 scripted ready\r\n";
    QMap<QString, QByteArray> replies;
    // Consulted first; a null result falls back to the table.
    std::function<QByteArray(const QString& line)> custom;
    // Reply after a DATA block's end line: the next of dataReplies while
    // any are left, else dataReply.
    QByteArray dataReply = "250 queued\r\n";
    QList<QByteArray> dataReplies;
    // Word whose positive reply (3xx) starts a data block.
    QString dataWord = "DATA";
    // Every CR LF written goes out in two pieces: through the CR at once, the
    // LF (with what follows it) a moment later; later replies queue behind.
    bool splitLineEnds = false;
    // Called with each new client after its greeting (a test that streams
    // to it starts there).
    std::function<void(QTcpSocket*)> connected;
    // Called once a data block's end line has come, before its reply.
    std::function<void()> dataEnded;

    QStringList lines;             // command lines, without CR LF
    QList<QByteArray> dataBlocks;  // data blocks, without the end line
    int connections = 0;

    // On loopback unless a test needs a peer that is not on it.
    explicit ScriptedLineServer(const QHostAddress& address = QHostAddress(QHostAddress::LocalHost))
    {
        server_.listen(address, 0);
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* s = server_.nextPendingConnection()) {
                ++connections;
                client_ = s;
                buffer_.clear();
                held_.clear();
                draining_ = false;
                inData_ = false;
                QObject::connect(s, &QTcpSocket::readyRead, [this, s] { onRead(s); });
                QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
                send(s, greeting);
                if (connected)
                    connected(s);
            }
        });
    }

    quint16 port() const { return server_.serverPort(); }
    QTcpSocket* client() const { return client_; }

    // Sends raw bytes to the current client now ("<close>" as above).
    void push(const QByteArray& bytes)
    {
        if (client_)
            send(client_, bytes);
    }

    // Runs the events until every split write is out, at most ms: a test
    // whose clock runs ahead of real time (the dialogues' fake pauses) holds
    // it here, so none of its deadlines passes while the server still holds
    // the rest of a line, however late a loaded machine runs its timers.
    bool waitAllSent(int ms = 30000)
    {
        if (held_.isEmpty())
            return true;
        QTimer deadline;
        deadline.setSingleShot(true);
        deadline.start(ms);
        while (!held_.isEmpty() && deadline.isActive())
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        return held_.isEmpty();
    }

private:
    static constexpr int kSplitMs = 5;

    void send(QTcpSocket* s, const QByteArray& bytes)
    {
        if (!splitLineEnds) {
            SendScripted(s, bytes);
            return;
        }
        held_ += bytes;
        if (!draining_)
            drain(s);
    }
    void drain(QTcpSocket* s)
    {
        const qsizetype cr = held_.indexOf("\r\n");
        if (cr < 0) {
            draining_ = false;
            SendScripted(s, std::exchange(held_, QByteArray()));
            return;
        }
        s->write(held_.left(cr + 1));
        s->flush();
        held_.remove(0, cr + 1);
        draining_ = true;
        QTimer::singleShot(kSplitMs, s, [this, p = QPointer<QTcpSocket>(s)] {
            if (p)
                drain(p);
        });
    }

    void onRead(QTcpSocket* s)
    {
        buffer_ += s->readAll();
        for (;;) {
            if (inData_) {
                const qsizetype end = buffer_.indexOf("\r\n.\r\n");
                if (end < 0)
                    return;
                dataBlocks << buffer_.left(end);
                buffer_.remove(0, end + 5);
                inData_ = false;
                if (dataEnded)
                    dataEnded();
                send(s, dataReplies.isEmpty() ? dataReply : dataReplies.takeFirst());
                continue;
            }
            const qsizetype end = buffer_.indexOf("\r\n");
            if (end < 0)
                return;
            const QString line = QString::fromLatin1(buffer_.left(end));
            buffer_.remove(0, end + 2);
            lines << line;
            QByteArray answer;
            if (custom)
                answer = custom(line);
            if (answer.isNull())
                answer = replies.value(line.section(' ', 0, 0).toUpper(), QByteArray("250 ok\r\n"));
            if (line.section(' ', 0, 0).compare(dataWord, Qt::CaseInsensitive) == 0 && answer.startsWith('3'))
                inData_ = true;
            send(s, answer);
        }
    }

    QTcpServer server_;
    QPointer<QTcpSocket> client_;
    QByteArray buffer_;
    bool inData_ = false;
    QByteArray held_;  // split writes not yet out
    bool draining_ = false;
};

// The machine's own IPv4 address off loopback (null when it has none), for
// a peer that must not count as local.
inline QHostAddress NonLoopbackAddress()
{
    for (const QHostAddress& a : QNetworkInterface::allAddresses())
        if (a.protocol() == QAbstractSocket::IPv4Protocol && !a.isLoopback())
            return a;
    return QHostAddress();
}

