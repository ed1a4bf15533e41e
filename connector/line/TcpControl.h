// The connector's one TCP socket for the client dialogues (SMTP, SNPP): its state in the ten-state
// table the logs name, connect and close, the peek text (the last data seen, kept after the peer
// closed), SendTCPData with its masked log, and the wait for the connection, which ends as soon as
// it connected or failed. Nothing raises: a send on a lost connection logs "Unable to send,
// connection lost" and sends nothing; a failed connect shows as state 9 "Error".
#pragma once

#include "connector/line/LineLink.h"

#include <QHostAddress>
#include <QObject>
#include <QSslSocket>
#include <QUdpSocket>
#include <QString>
#include <QStringList>

#include <functional>

struct WaitClock;

class TcpControl : public QObject {
    Q_OBJECT
public:
    explicit TcpControl(QObject* parent = nullptr);

    // What the socket keeps of a peer's sending that no reader has taken yet
    // (the line's own receive bound): past it the rest waits at the peer, so
    // one that floods while the connector is between reads (a command delay,
    // a pause) cannot grow it, nor the peek text copied from it.
    static constexpr qint64 ReadBufferLimit = LineLink::ReceiveBufferLimit;

    // 0 "Closed" ... 7 "Connected", 8 "Peer Closing Connection" from the
    // peer's close until our own Close, 9 "Error" after a failed connect.
    int State() const;
    QString StateName() const;
    static const QStringList& SocketStateNames();

    QString RemoteHost;
    quint16 RemotePort = 0;
    // Starts the connection to RemoteHost:RemotePort and returns at once;
    // callers poll State(). Encrypted: TLS from the first byte.
    void Connect();
    void ConnectEncrypted();
    void Close();
    // Waits at most ms for the connection started by Connect: true once
    // connected; false at once when the attempt failed, at the deadline, or
    // when stopping says so. Every socket event wakes the wait.
    bool WaitConnected(const WaitClock& clock, qint64 ms, const std::function<bool()>& stopping = {});
    // The last connect attempt failed (state 9): refused, unreachable, no such host.
    bool ConnectFailed() const { return State() == 9; }

    // The data waiting in the socket, taken from it ("" when none).
    QString GetData();
    // The data waiting in the socket (its first 64 KiB), copied (not
    // taken) at each arrival; emptied by SendTCPData and by a new
    // connection. The socket itself holds at most 1 MiB not yet taken.
    QString PeekText;

    // Empties the peek text; on a connected socket drops pending input when
    // discardPending, then sends text unchanged (no line end added). The
    // debug send log shows "Sent: (CENSORED)" for masked lines. False when
    // nothing could be written (connection lost, write refused).
    // The text goes to the system at once, in one write, not at a later
    // turn of the event loop that finds the socket writable.
    bool SendTCPData(const QString& text, bool discardPending, bool mask);

    // Control characters in the send/receive logs' printable form.
    static QString PrintableForm(const QString& text);

    QSslSocket& Socket() { return socket_; }

    // 0 TCP, 1 UDP: the raw record carriers send datagrams through the same
    // control. OpenUdp resolves RemoteHost once for the session (false when
    // it names no host); SendUDPData sends one datagram (an empty text is a
    // zero-length datagram) and says whether the stack took it whole,
    // logging "Unable to send to host" when not.
    int Protocol = 0;
    bool OpenUdp();
    bool SendUDPData(const QByteArray& data, bool mask);

private slots:
    void DataArrival();

private:
    QSslSocket socket_;
    QUdpSocket udp_;
    QHostAddress udpAddress_;
    bool peerClosed_ = false;
    bool failed_ = false;
};
