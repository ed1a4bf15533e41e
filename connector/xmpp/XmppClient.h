// The connector's XMPP client for delivery and replies, over libstrophe: a blocking Connect of at
// most 30 s (STARTTLS required, or TLS at once for SecurityImplicit; chain and domain checked
// against the system's CAs and TLS_CA_File), chat messages and raw stanzas sent whole within 10 s,
// and incoming messages through IncomingMessage. Failures are LastError/LastErrorText; only a
// library that cannot start throws (30000). The password, and any library line carrying
// authentication, is never logged.
#pragma once

#include "connector/xmpp/XMPPMessage.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>

struct _xmpp_ctx_t;
struct _xmpp_conn_t;
struct _xmpp_log_t;

class XmppClient : public QObject {
    Q_OBJECT
public:
    enum StatesEnum { Disconnected = 0, Connecting = 1, Connected = 5, Disconnecting = 6 };
    // The session is always encrypted: SecurityNone and SecurityAllowed
    // still require STARTTLS (no login in clear).
    enum SecurityEnum { SecurityNone = 0, SecurityAllowed = 1, SecurityDemanded = 2, SecurityImplicit = 3 };
    enum StatusEnum { Offline = 0, Online = 1 };
    enum ErrorsEnum {
        ErrNone = 0,
        ErrNotConnected = 30001,
        ErrConnect = 30002,
        ErrTls = 30003,
        ErrLogin = 30004,
        ErrSendUnfinished = 30006,
        ErrBadAddress = 30007,
        ErrTimeout = 30008,
    };

    explicit XmppClient(QObject* parent = nullptr);
    ~XmppClient() override;

    // Properties as the connector sets them.
    bool Blocking = true;
    QString Resource;
    qint16 Timeout = 0;
    qint16 Priority = 1;
    qint32 Port = 5222;
    SecurityEnum Security = SecurityDemanded;
    QString Login;
    QString Password;
    // Upper bounds of the blocking calls (tests shorten them).
    int ConnectLimitMs = 30000;
    int SendLimitMs = 10000;

    virtual StatesEnum State() const { return state_; }
    virtual void Connect(const QString& host);
    virtual void Disconnect();
    virtual void SetStatus(int status, const QString& description = QString());
    virtual void RawSend(const QString& stanza);
    virtual void SendMessage(const QString& to, const XMPPMessage& message);
    qint32 LastError() const { return lastError_; }
    QString LastErrorText() const { return lastErrorText_; }

    // Runs the library once without waiting and announces what came; does
    // nothing inside another pump, or while no session exists.
    void Pump();
    // Announces queued messages now (a client about to be replaced).
    void Drain();

    // RFC 7622 in the form the connector sends to: [local@]domain[/resource]
    // with no empty part, no blank or control, and none of "&'/:<>@ in the
    // local part.
    static bool ValidJid(const QString& jid);
    // A message stanza in its text form read as a received one is, with the
    // sender's name part as IncomingMessage gives it; false when the text is
    // no message stanza.
    static bool ReadMessageStanza(const QByteArray& xml, QString& from, QString& name, QString& type, QString& body,
                                  bool& hasBody);

    // Makes the form's client; tests replace it with a fake.
    static std::function<std::unique_ptr<XmppClient>()> Factory;
    static std::unique_ptr<XmppClient> Make();

signals:
    // One received message stanza: the sender's full address, its name part
    // (no domain, no resource), the stanza's type and its body (hasBody
    // false when it had none).
    void IncomingMessage(const QString& from, const QString& name, const QString& type, const QString& body,
                         bool hasBody);
    // A library line of level WARN or above, for the connector's log.
    void LibraryLog(const QString& line);

protected:
    void setError(qint32 number, const QString& text);
    StatesEnum state_ = Disconnected;

private:
    friend struct XmppCallbacks;
    struct Incoming {
        QString from, type, body;
        bool hasBody = false;
    };
    bool sendWhole(const char* what);
    void runFor(int ms, const std::function<bool()>& done);
    void releaseConnection();
    void announce();
    static QString nameOf(const QString& from);

    _xmpp_ctx_t* ctx_ = nullptr;
    _xmpp_conn_t* conn_ = nullptr;
    QTimer pumpTimer_;
    bool pumping_ = false;
    bool secured_ = false;
    bool tlsFailed_ = false;
    QString certFailure_;
    int connectError_ = 0;
    bool streamErrorNotAuthorized_ = false;
    QList<Incoming> incoming_;
    QStringList libraryLines_;
    qint32 lastError_ = 0;
    QString lastErrorText_;
    std::unique_ptr<_xmpp_log_t> log_;
};
