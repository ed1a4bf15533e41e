// HttpClient's proxy roads against a small HTTP/1.1 double on loopback that
// records each request head and answers with its own name: an explicit
// Proxy_Host with Proxy_Port's leading number gets the request in absolute
// form, an https request as a CONNECT tunnel that carries no credentials; an
// empty Proxy_Host goes straight to the server even when the environment
// names a proxy; "Use_IE" takes the system's proxy for the request.
#include "connector/line/HttpClient.h"

#include "support/Wait.h"
#include "support/ZlTest.h"

#include <QNetworkProxyFactory>
#include <QTcpServer>
#include <QTcpSocket>

#include <memory>

namespace {

// Reads one request head (and the body its Content-Length names), keeps
// the head, answers 200 with its name as the body, or 403 to a CONNECT.
class RecordingHttpPeer {
public:
    explicit RecordingHttpPeer(const QByteArray& name) : name_(name)
    {
        server_.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] {
            while (QTcpSocket* s = server_.nextPendingConnection())
                serve(s);
        });
    }
    quint16 port() const { return server_.serverPort(); }
    QList<QByteArray> heads;

private:
    void serve(QTcpSocket* s)
    {
        auto buffer = std::make_shared<QByteArray>();
        QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
        QObject::connect(s, &QTcpSocket::readyRead, s, [this, s, buffer] {
            *buffer += s->readAll();
            const qsizetype end = buffer->indexOf("\r\n\r\n");
            if (end < 0)
                return;
            const QByteArray head = buffer->left(end);
            qsizetype length = 0;
            for (const QByteArray& line : head.split('\n'))
                if (line.toLower().startsWith("content-length:"))
                    length = line.mid(15).trimmed().toLongLong();
            if (buffer->size() < end + 4 + length)
                return;
            heads << head;
            buffer->clear();
            const QByteArray answer =
                head.startsWith("CONNECT ")
                    ? QByteArray("HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\nConnection: close\r\n\r\n")
                    : "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " +
                          QByteArray::number(name_.size()) + "\r\nConnection: close\r\n\r\n" + name_;
            s->write(answer);
            s->disconnectFromHost();
        });
    }
    QByteArray name_;
    QTcpServer server_;
};

// The environment's proxy for the test's run, put back afterwards.
class ProxyEnvironment {
public:
    explicit ProxyEnvironment(const QByteArray& proxy)
    {
        for (const char* n : kNames)
            saved_ << qgetenv(n);
        qputenv("http_proxy", proxy);
        qputenv("https_proxy", proxy);
        qunsetenv("no_proxy");
        qunsetenv("NO_PROXY");
        QNetworkProxyFactory::setUseSystemConfiguration(true);
    }
    ~ProxyEnvironment()
    {
        QNetworkProxyFactory::setUseSystemConfiguration(false);
        for (int i = 0; i < 4; ++i)
            if (saved_[i].isNull())
                qunsetenv(kNames[i]);
            else
                qputenv(kNames[i], saved_[i]);
    }

private:
    static constexpr const char* kNames[4] = {"http_proxy", "https_proxy", "no_proxy", "NO_PROXY"};
    QList<QByteArray> saved_;
};

class HttpProxy : public ZlTest {};

TEST_F(HttpProxy, EachProxySettingTakesItsRoad)
{
    RecordingHttpPeer proxy("proxy");
    RecordingHttpPeer origin("origin");
    ASSERT_NE(proxy.port(), 0);
    ASSERT_NE(origin.port(), 0);
    const QString proxyPort = QString::number(proxy.port());
    const QString direct = QStringLiteral("http://127.0.0.1:%1/direct?a=1").arg(origin.port());
    ProxyEnvironment env("http://127.0.0.1:" + proxyPort.toLatin1());

    struct Case {
        const char* name;
        QString host, port, url;
        QByteArray proxyHead;   // the request line the proxy gets ("" none)
        QByteArray originHead;  // the request line the server gets ("" none)
        int status;
        QString line;  // ProxyLine()
    };
    const QList<Case> cases = {
        {"explicit host, the port's leading number", "127.0.0.1", proxyPort + " (office)",
         "http://origin.invalid/page?a=1&b=%20", "GET http://origin.invalid/page?a=1&b=%20 HTTP/1.1", "", 200,
         "Via proxy 127.0.0.1:" + proxyPort},
        {"explicit host, https through a tunnel", "127.0.0.1", proxyPort, "https://origin.invalid:8443/secure",
         "CONNECT origin.invalid:8443 HTTP/1.1", "", 0, "Via proxy 127.0.0.1:" + proxyPort},
        {"empty host: no proxy, whatever the environment says", "", "", direct, "", "GET /direct?a=1 HTTP/1.1", 200,
         ""},
        {"Use_IE: the system's proxy for this request", "Use_IE", "", "http://origin.invalid/system",
         "GET http://origin.invalid/system HTTP/1.1", "", 200, "Via IE proxy"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        proxy.heads.clear();
        origin.heads.clear();
        HttpClient client;
        client.ProxyHost = c.host;
        client.ProxyPort = c.port;
        client.Username = QStringLiteral("gw");
        client.Password = QStringLiteral("s3cret");
        client.TimeoutSeconds = 20;
        EXPECT_EQ(client.ProxyLine(), c.line);
        const HttpResponse r = client.Send("GET", QUrl(c.url), {});
        EXPECT_EQ(r.status, c.status) << r.error.toStdString();
        const QByteArray expected = c.proxyHead.isEmpty() ? "origin" : "proxy";
        if (c.status == 200)
            EXPECT_EQ(r.body.toUtf8(), expected);
        const QList<QByteArray>& seen = c.proxyHead.isEmpty() ? origin.heads : proxy.heads;
        const QList<QByteArray>& unused = c.proxyHead.isEmpty() ? proxy.heads : origin.heads;
        ASSERT_EQ(seen.size(), 1);
        EXPECT_TRUE(unused.isEmpty());
        const QByteArray head = seen[0];
        EXPECT_EQ(head.left(head.indexOf("\r\n")), c.proxyHead.isEmpty() ? c.originHead : c.proxyHead);
        // The credentials travel inside the request, never in a tunnel's
        // opening that the proxy reads.
        const bool tunnel = head.startsWith("CONNECT ");
        EXPECT_EQ(head.contains("Authorization: Basic " + QByteArray("gw:s3cret").toBase64()), !tunnel)
            << head.toStdString();
    }
}

}  // namespace
