// HttpClient's proxy roads against a small HTTP/1.1 double on loopback that
// records each request head and answers with its own name: an explicit
// Proxy_Host with Proxy_Port's leading number gets the request in absolute
// form, an https request as a CONNECT tunnel that carries no credentials; an
// empty Proxy_Host goes straight to the server even when the environment
// names a proxy; "Use_IE" takes the system's proxy for the request. Then
// the same roads through tinyproxy, a real proxy: plain requests forwarded,
// https tunnelled to a TLS peer whose certificate is checked end to end.
#include "connector/line/HttpClient.h"
#include "support/FixtureModes.h"
#include "support/ports/TestPorts.h"

#include "support/TestPki.h"
#include "support/Wait.h"
#include "support/ZlTest.h"

#include <QFile>
#include <QNetworkProxyFactory>
#include <QProcess>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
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
    // In order of arrival, CONNECT requests included, until a test clears it.
    QList<QByteArray> heads;

private:
    void serve(QTcpSocket* s)
    {
        auto buffer = std::make_shared<QByteArray>();
        QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
        QObject::connect(s, &QTcpSocket::readyRead, s, [this, s, buffer] {
            *buffer += s->readAll();
            const qsizetype end = buffer->indexOf("\r\n\r\n");
            // Wait for more: a head may come in several reads, and the buffer keeps what has
            // arrived.
            if (end < 0)
                return;
            const QByteArray head = buffer->left(end);
            // Stays 0 for a request without the header, which is then complete at its blank line.
            qsizetype length = 0;
            // The name is matched in lower case but the value is cut from the line as sent:
            // "content-length:" has 15 characters, and trimming takes off the blank and the
            // carriage return that the split left.
            for (const QByteArray& line : head.split('\n'))
                if (line.toLower().startsWith("content-length:"))
                    length = line.mid(15).trimmed().toLongLong();
            // The 4 is the blank line's own "\r\n\r\n". A POST with the body "abc" is answered
            // once end + 4 + 3 bytes are there, so a 200 also shows that the body arrived.
            if (buffer->size() < end + 4 + length)
                return;
            heads << head;
            buffer->clear();
            // Refusing the CONNECT stops an https request at the tunnel's opening: the double
            // speaks no TLS, and the head recorded is all that the test needs. For other requests
            // the name in the body tells which double answered.
            const QByteArray answer =
                head.startsWith("CONNECT ")
                    ? QByteArray("HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\nConnection: close\r\n\r\n")
                    : "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " +
                          QByteArray::number(name_.size()) + "\r\nConnection: close\r\n\r\n" + name_;
            s->write(answer);
            // Pending bytes are still sent before the socket closes, so the answer is not lost.
            s->disconnectFromHost();
        });
    }
    QByteArray name_;
    // Destroyed before name_ and heads, taking its child sockets along, so their lambdas can't
    // reach members that are gone.
    QTcpServer server_;
};

// The environment's proxy for the test's run, put back afterwards.
class ProxyEnvironment {
public:
    // Saves before it sets: the destructor can put back only what was read here. The change holds
    // for the whole process, so the object must outlive the requests that it is meant for.
    explicit ProxyEnvironment(const QByteArray& proxy)
    {
        for (const char* n : kNames)
            saved_ << qgetenv(n);
        qputenv("http_proxy", proxy);
        qputenv("https_proxy", proxy);
        // An exemption list inherited from the machine could send a request past the proxy and
        // spoil the "Use_IE" case.
        qunsetenv("no_proxy");
        qunsetenv("NO_PROXY");
        // Makes the system's proxy the default for Qt's sockets as well, so the empty-host case
        // fails if the client merely leaves the proxy unset.
        QNetworkProxyFactory::setUseSystemConfiguration(true);
    }
    ~ProxyEnvironment()
    {
        // Leaves the system configuration off, whatever it was before; a later test that needs it
        // must turn it on itself.
        QNetworkProxyFactory::setUseSystemConfiguration(false);
        // qgetenv gives a null array for an unset variable and an empty one for a variable set to
        // nothing; the first must be unset again, not set to empty.
        for (int i = 0; i < 4; ++i)
            if (saved_[i].isNull())
                qunsetenv(kNames[i]);
            else
                qputenv(kNames[i], saved_[i]);
    }

private:
    static constexpr const char* kNames[4] = {"http_proxy", "https_proxy", "no_proxy", "NO_PROXY"};
    // Parallel to kNames: entry i belongs to name i, and a new name also needs the destructor's
    // bound of 4 raised.
    QList<QByteArray> saved_;
};

class HttpProxy : public ZlTest {};

TEST_F(HttpProxy, EachProxySettingTakesItsRoad)
{
    RecordingHttpPeer proxy("proxy");
    RecordingHttpPeer origin("origin");
    // A failed listen leaves port 0, and the cases below would then fail for a misleading reason.
    ASSERT_NE(proxy.port(), 0);
    ASSERT_NE(origin.port(), 0);
    const QString proxyPort = QString::number(proxy.port());
    const QString direct = QStringLiteral("http://127.0.0.1:%1/direct?a=1").arg(origin.port());
    // Points at the recording proxy, so a client that wrongly follows the environment shows up in
    // proxy.heads.
    ProxyEnvironment env("http://127.0.0.1:" + proxyPort.toLatin1());

    struct Case {
        const char* name;
        QString host, port, url;
        // Empty also marks the direct road: it decides below which double must have been asked and
        // which must have stayed idle.
        QByteArray proxyHead;   // the request line the proxy gets ("" none)
        QByteArray originHead;  // the request line the server gets ("" none)
        // 0 for the tunnel: the proxy's 403 to the CONNECT is no answer from the server and must
        // not be passed on as one.
        int status;
        QString line;  // ProxyLine()
    };
    // With proxyPort 40000 the first case passes "40000 (office)" and expects 40000 to be used.
    // Names under .invalid are reserved and never resolve, so those requests can get through only
    // if the client leaves the name to the proxy. The direct case needs a real address and uses
    // origin's.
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
        // Both doubles serve all the cases, so heads of an earlier case would upset the counts
        // below.
        proxy.heads.clear();
        origin.heads.clear();
        HttpClient client;
        client.ProxyHost = c.host;
        client.ProxyPort = c.port;
        client.Username = QStringLiteral("gw");
        client.Password = QStringLiteral("s3cret");
        client.TimeoutSeconds = 20;
        // Asked before Send, so the line must follow from the settings alone.
        EXPECT_EQ(client.ProxyLine(), c.line);
        const HttpResponse r = client.Send("GET", QUrl(c.url), {});
        EXPECT_EQ(r.status, c.status) << r.error.toStdString();
        const QByteArray expected = c.proxyHead.isEmpty() ? "origin" : "proxy";
        if (c.status == 200) {
            EXPECT_EQ(r.body.toUtf8(), expected);
        }
        const QList<QByteArray>& seen = c.proxyHead.isEmpty() ? origin.heads : proxy.heads;
        const QList<QByteArray>& unused = c.proxyHead.isEmpty() ? proxy.heads : origin.heads;
        // Exactly one request: no second try by another road. An assertion, because seen[0] below
        // needs the entry.
        ASSERT_EQ(seen.size(), 1);
        EXPECT_TRUE(unused.isEmpty());
        const QByteArray head = seen[0];
        EXPECT_EQ(head.left(head.indexOf("\r\n")), c.proxyHead.isEmpty() ? c.originHead : c.proxyHead);
        // The credentials travel inside the request, never in a tunnel's
        // opening that the proxy reads.
        const bool tunnel = head.startsWith("CONNECT ");
        // One comparison for both rules: a plain request must hold the credentials, a CONNECT must
        // not. So the check fails when they are missing as well as when they leak.
        EXPECT_EQ(head.contains("Authorization: Basic " + QByteArray("gw:s3cret").toBase64()), !tunnel)
            << head.toStdString();
    }
}

// Answers every request over TLS with "tls" once its head has come.
class TlsHttpPeer {
public:
    TlsHttpPeer(const QString& pem, const QString& key)
    {
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setLocalCertificateChain(QSslCertificate::fromPath(pem));
        QFile k(key);
        k.open(QIODevice::ReadOnly);
        // Read as an RSA key; it has to belong to the certificate loaded above or no handshake
        // succeeds.
        tls.setPrivateKey(QSslKey(k.readAll(), QSsl::Rsa));
        server_.setSslConfiguration(tls);
        server_.listen(QHostAddress::LocalHost, 0);
        // QSslServer queues a connection once its handshake is done, and this signal reports that,
        // whereas newConnection can come earlier. A client that refuses the certificate therefore
        // never reaches the loop.
        QObject::connect(&server_, &QTcpServer::pendingConnectionAvailable, &server_, [this] {
            while (QTcpSocket* s = server_.nextPendingConnection()) {
                QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
                QObject::connect(s, &QTcpSocket::readyRead, s, [s] {
                    if (s->readAll().contains("\r\n\r\n")) {
                        s->write("HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\ntls");
                        s->disconnectFromHost();
                    }
                });
            }
        });
    }
    quint16 port() const { return server_.serverPort(); }

private:
    QSslServer server_;
};

class HttpTinyproxy : public ZlTest {
protected:
    void SetUp() override
    {
        ZlTest::SetUp();
        // A skip in SetUp leaves out the test body, but TearDown still runs, with a proxy that was
        // never started.
        if (!QFile::exists("/usr/bin/tinyproxy") || !TestPki::available())
            GTEST_SKIP() << "tinyproxy or openssl missing (scripts/install-deps.sh)";
        // The slash at the end matters: the test appends file names such as "srv.pem" directly.
        pki = path("pki/");
        ASSERT_TRUE(FixtureModes::Folder(pki));
        ASSERT_TRUE(TestPki::makeServerCertificate(pki));
        // Picked before the start because tinyproxy reads its port from the file written next.
        port = ZlTestPorts::FreePort();
        // Listens on loopback and admits loopback clients only. The log file serves twice: as the
        // message when the start fails and as the proof of the CONNECT at the test's end.
        writeFile(path("tinyproxy.conf"), QString("Port %1\nListen 127.0.0.1\nTimeout 30\nMaxClients 20\n"
                                                  "LogLevel Info\nLogFile \"%2\"\nAllow 127.0.0.1\n")
                                              .arg(port)
                                              .arg(path("tinyproxy.log"))
                                              .toUtf8());
        // -d keeps tinyproxy in the foreground; as a daemon it would leave this QProcess, and
        // TearDown could not stop it.
        proxy.start("/usr/bin/tinyproxy", {"-d", "-c", path("tinyproxy.conf")});
        ASSERT_TRUE(proxy.waitForStarted(10000));
        // A started process need not be listening yet, so a fresh socket tries the port until one
        // connects.
        ASSERT_TRUE(waitFor([&] {
            QTcpSocket s;
            s.connectToHost(QHostAddress::LocalHost, port);
            return s.waitForConnected(1000);
        })) << readFile(path("tinyproxy.log")).toStdString();
    }
    void TearDown() override
    {
        if (proxy.state() != QProcess::NotRunning) {
            proxy.terminate();
            // Asks first and kills after 5 s. The second wait lets a killed process be reaped
            // before the QProcess member is destroyed; after a normal end it returns at once.
            if (!proxy.waitForFinished(5000))
                proxy.kill();
            proxy.waitForFinished(5000);
        }
        ZlTest::TearDown();
    }
    QString pki;
    quint16 port = 0;
    QProcess proxy;
};

TEST_F(HttpTinyproxy, PlainForwardedAndTlsTunnelled)
{
    RecordingHttpPeer origin("origin");
    TlsHttpPeer tls(pki + "srv.pem", pki + "srv.key");
    struct Case {
        const char* name;
        QString url;
        // The CA file given to the client; empty gives none.
        QString caFile;
        int status;
        QByteArray body;
        QString error;  // how the error starts ("" none)
    };
    // The second and third cases differ in the CA file alone, so the third's failure comes from
    // the trust check and not from the tunnel. Without a CA file the handshake must fail too,
    // since the server's certificate comes from a CA made for this test.
    const QList<Case> cases = {
        {"plain request forwarded", QString("http://127.0.0.1:%1/via?x=1").arg(origin.port()), "", 200, "origin", ""},
        {"https tunnelled, the CA file trusted", QString("https://127.0.0.1:%1/secure").arg(tls.port()), pki + "ca.pem",
         200, "tls", ""},
        {"https tunnelled, a CA that signed nothing", QString("https://127.0.0.1:%1/secure").arg(tls.port()),
         pki + "other.pem", 0, "", "SSL handshake failed"},
        {"https tunnelled, no CA file", QString("https://localhost:%1/secure").arg(tls.port()), "", 0, "",
         "SSL handshake failed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        origin.heads.clear();
        HttpClient client;
        client.ProxyHost = QStringLiteral("127.0.0.1");
        client.ProxyPort = QString::number(port);
        client.Username = QStringLiteral("gw");
        client.Password = QStringLiteral("pw");
        client.CaFile = c.caFile;
        client.TimeoutSeconds = 20;
        const HttpResponse r = client.Send("GET", QUrl(c.url), {});
        EXPECT_EQ(r.status, c.status) << r.error.toStdString();
        // Compared for failures as well: a refused handshake must leave the body empty.
        EXPECT_EQ(r.body.toUtf8(), c.body);
        EXPECT_TRUE(c.error.isEmpty() ? r.error.isEmpty() : r.error.startsWith(c.error)) << r.error.toStdString();
    }
    // The plain request reached the server whole, with its credentials.
    RecordingHttpPeer again("origin");
    HttpClient client;
    client.ProxyHost = QStringLiteral("127.0.0.1");
    client.ProxyPort = QString::number(port);
    client.Username = QStringLiteral("gw");
    client.Password = QStringLiteral("pw");
    // The double answers when the 3 body bytes are in, so the 200 shows that the proxy passed the
    // body on.
    ASSERT_EQ(client.Send("POST", QUrl(QString("http://127.0.0.1:%1/in").arg(again.port())), {}, "abc").status, 200);
    ASSERT_EQ(again.heads.size(), 1);
    // The server sees the path alone, the proxy having turned the absolute form back. The minor
    // version is left open because the proxy writes its own request line.
    EXPECT_TRUE(again.heads[0].startsWith("POST /in HTTP/1.")) << again.heads[0].toStdString();
    EXPECT_TRUE(again.heads[0].contains("Authorization: Basic " + QByteArray("gw:pw").toBase64()));
    // The TLS peer is on loopback and could be reached directly, so the 200 alone would not prove
    // the tunnel; the proxy's log does.
    EXPECT_TRUE(readFile(path("tinyproxy.log")).contains("CONNECT")) << readFile(path("tinyproxy.log")).toStdString();
}

}  // namespace
