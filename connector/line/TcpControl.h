// The connector's one TCP socket for the client dialogues (SMTP, SNPP): the
// socket's state as the ten-state table the logs name, connect and close,
// the peek text that keeps the last data seen (also after the peer closed),
// taking waiting data, and SendTCPData with its masked send log. Nothing
// here raises: a send on a lost connection logs "Unable to send, connection
// lost" and sends nothing; a failed connect shows as state 9 "Error".
#pragma once

#include <QObject>
#include <QSslSocket>
#include <QString>
#include <QStringList>

class TcpControl : public QObject {
    Q_OBJECT
public:
    explicit TcpControl(QObject* parent = nullptr);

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

    // The data waiting in the socket, taken from it ("" when none).
    QString GetData();
    // All data waiting in the socket, copied (not taken) at each arrival;
    // emptied by SendTCPData and by a new connection.
    QString PeekText;

    // Empties the peek text; on a connected socket drops pending input when
    // discardPending, then sends text unchanged (no line end added). The
    // debug send log shows "Sent: (CENSORED)" for masked lines.
    void SendTCPData(const QString& text, bool discardPending, bool mask);

    // Control characters in the send/receive logs' printable form.
    static QString PrintableForm(const QString& text);

    QSslSocket& Socket() { return socket_; }

private slots:
    void DataArrival();

private:
    QSslSocket socket_;
    bool peerClosed_ = false;
    bool failed_ = false;
};
