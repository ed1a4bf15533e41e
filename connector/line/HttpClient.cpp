#include "connector/line/HttpClient.h"
#include "shared/net/TlsTrust.h"

#include "shared/registry/mdlZLRegistry.h"
#include "shared/text/Cp1252.h"
#include "shared/text/UnicodeForms.h"
#include "shared/text/VbValue.h"

#include "connector/line/HttpAnswerReader.h"

#include <QEventLoop>
#include <QNetworkProxy>
#include <QNetworkProxyFactory>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QStringDecoder>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <functional>

QString TlsCaFile() { return mdlZLRegistry::QueryValueLM(mdlZLRegistry::ProductKey, QStringLiteral("TLS_CA_File")); }

HttpClient::HttpClient() = default;
HttpClient::~HttpClient() = default;

QString HttpClient::urlEncode(const QString& text, Charset charset)
{
    const QByteArray bytes = charset == Charset::Utf8 ? text.toUtf8() : Cp1252::fromUnicode(text);
    return QString::fromLatin1(bytes.toPercentEncoding());
}

QString HttpClient::decodeBody(const QByteArray& bytes, const QByteArray& contentType)
{
    const qsizetype at = contentType.toLower().indexOf("charset=");
    if (at >= 0) {
        QByteArray name = contentType.mid(at + 8).trimmed();
        const qsizetype end = name.indexOf(';');
        if (end >= 0)
            name = name.left(end).trimmed();
        if (name.startsWith('"') && name.endsWith('"') && name.size() >= 2)
            name = name.mid(1, name.size() - 2);
        // ISO-8859-1 and the other names of Windows-1252 are read as a
        // browser reads them: "€" and "–", never control characters.
        bool asciiOnly = false;
        if (Cp1252::isLabel(QString::fromLatin1(name), &asciiOnly))
            return asciiOnly ? Cp1252::decodeOutside(bytes) : Cp1252::toUnicode(bytes);
        // UTF-16 and UTF-32 as every reader of the system reads them: by
        // the mark, else by the order the bytes tell.
        if (UnicodeForms::IsWideCharset(QString::fromLatin1(name)))
            return UnicodeForms::DecodeWide(bytes, QString::fromLatin1(name));
        QStringDecoder decoder(name.constData());
        if (decoder.isValid()) {
            const QString text = decoder.decode(bytes);
            if (!decoder.hasError())
                return text;
        }
    }
    return Cp1252::decodeOutside(bytes);
}

QString HttpClient::ProxyLine() const
{
    if (ProxyHost.isEmpty())
        return {};
    if (ProxyHost == QLatin1String("Use_IE"))
        return QStringLiteral("Via IE proxy");
    return QStringLiteral("Via proxy ") + ProxyHost + QLatin1Char(':') +
           QString::number(qint64(std::trunc(Val(ProxyPort))));
}

namespace {

QNetworkProxy proxyFor(const HttpClient& c, const QUrl& url)
{
    if (c.ProxyHost.isEmpty())
        return QNetworkProxy(QNetworkProxy::NoProxy);
    if (c.ProxyHost == QLatin1String("Use_IE")) {
        // Asked per request: the process-wide switch would also move the
        // mail and database connections.
        const QList<QNetworkProxy> list = QNetworkProxyFactory::systemProxyForQuery(QNetworkProxyQuery(url));
        return list.isEmpty() ? QNetworkProxy(QNetworkProxy::NoProxy) : list.first();
    }
    const double port = std::trunc(Val(c.ProxyPort));
    return QNetworkProxy(QNetworkProxy::HttpProxy, c.ProxyHost, quint16(port > 0 && port < 65536 ? port : 0));
}

bool isHttpProxy(const QNetworkProxy& p)
{
    return p.type() == QNetworkProxy::HttpProxy || p.type() == QNetworkProxy::HttpCachingProxy;
}

QSslConfiguration tlsFor(const QString& caFile)
{
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
    if (!caFile.isEmpty()) {
        QList<QSslCertificate> cas = tls.caCertificates();
        cas += TlsTrust::CaCertificates(caFile);
        tls.setCaCertificates(cas);
    }
    return tls;
}


// The request's bytes: the target in origin form, or in absolute form for
// a proxy that forwards plain HTTP; a later header of the same name takes
// the place of an earlier one; one request per connection.
QByteArray requestBytes(const QByteArray& method, const QUrl& url, bool absoluteForm, const HttpHeaders& headers,
                        const QByteArray& body)
{
    QUrl target = url;
    if (target.path().isEmpty())
        target.setPath(QStringLiteral("/"));
    const QByteArray path =
        absoluteForm ? target.toEncoded(QUrl::RemoveUserInfo | QUrl::RemoveFragment)
                     : target.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment);
    QByteArray host = url.host(QUrl::FullyEncoded).toLatin1();
    if (host.contains(':'))
        host = '[' + host + ']';
    if (url.port() != -1 && url.port() != (url.scheme() == QLatin1String("https") ? 443 : 80))
        host += ':' + QByteArray::number(url.port());
    QByteArray out = method + ' ' + path + " HTTP/1.1\r\n";
    // A Host the caller gives (a signed one) stands in for the URL's.
    if (!std::any_of(headers.begin(), headers.end(),
                     [](const auto& h) { return h.first.compare("host", Qt::CaseInsensitive) == 0; }))
        out += "Host: " + host + "\r\n";
    for (const auto& h : headers)
        out += h.first + ": " + h.second + "\r\n";
    if (!body.isEmpty() || (method != "GET" && method != "HEAD"))
        out += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    return out + "Connection: close\r\n\r\n" + body;
}

// The headers of a request in sending order, a later one replacing an
// earlier one of the same name. The framing headers are the client's own.
HttpHeaders mergedHeaders(const HttpClient& c, const HttpHeaders& headers)
{
    HttpHeaders all;
    auto set = [&](const QByteArray& name, const QByteArray& value) {
        for (const char* own : {"content-length", "connection", "transfer-encoding"})
            if (name.compare(own, Qt::CaseInsensitive) == 0)
                return;
        all.removeIf([&](const auto& h) { return h.first.compare(name, Qt::CaseInsensitive) == 0; });
        all.append({name, value});
    };
    if (!c.Username.isEmpty() || !c.Password.isEmpty())
        set("Authorization", "Basic " + (c.Username + QLatin1Char(':') + c.Password).toUtf8().toBase64());
    for (const auto& h : c.PersistentHeaders)
        set(h.first, h.second);
    for (const auto& h : headers)
        set(h.first, h.second);
    return all;
}

bool breaksLines(const HttpHeaders& headers)
{
    for (const auto& h : headers)
        for (const QByteArray* part : {&h.first, &h.second})
            if (part->contains('\r') || part->contains('\n') || part->contains('\0'))
                return true;
    return false;
}

// What a socket's failure is called in a run's detail line.
QString socketError(const QSslSocket& s, const QString& host)
{
    switch (s.error()) {
    case QAbstractSocket::ConnectionRefusedError: return QStringLiteral("Connection refused");
    case QAbstractSocket::HostNotFoundError: return QStringLiteral("Host %1 not found").arg(host);
    case QAbstractSocket::SslHandshakeFailedError:
        return QStringLiteral("SSL handshake failed") +
               (s.sslHandshakeErrors().isEmpty() ? QString() : QStringLiteral(": ") + s.sslHandshakeErrors().first().errorString());
    default: return s.errorString();
    }
}

// One request and its answer over its own connection, run in a nested
// event loop until the answer is whole, fails, or a deadline passes: the
// line silent for the time-out, or the whole answer over twice that.
class Exchange {
public:
    Exchange(QByteArray request, bool tls, bool noBody, qint32 seconds)
        : request_(std::move(request)), tls_(tls), reader_(noBody, HttpClient::BodyLimit), seconds_(seconds)
    {
        // Bytes wait in the socket only as long as the reader has not
        // taken them: a flood never piles up in memory.
        socket_.setReadBufferSize(HttpAnswerReader::HeaderLimit);
    }

    QSslSocket& socket() { return socket_; }

    void run(const std::function<void()>& connect, const QString& host)
    {
        QEventLoop loop;
        auto finish = [&](const QString& error) {
            if (!finished_) {
                finished_ = true;
                error_ = error;
                loop.quit();
            }
        };
        QTimer silence, guard;
        silence.setSingleShot(true);
        guard.setSingleShot(true);
        // A coarse timer may fire 5 % early: a 10-second answer would be
        // given up after 19 s instead of the 20 it is allowed.
        silence.setTimerType(Qt::PreciseTimer);
        guard.setTimerType(Qt::PreciseTimer);
        const QString late = QStringLiteral("No answer within %1 seconds").arg(seconds_);
        QObject::connect(&silence, &QTimer::timeout, &loop, [&] { finish(late); });
        QObject::connect(&guard, &QTimer::timeout, &loop, [&] { finish(late); });
        QObject::connect(&socket_, tls_ ? &QSslSocket::encrypted : &QSslSocket::connected, &loop,
                         [&] { socket_.write(request_); });
        QObject::connect(&socket_, &QSslSocket::bytesWritten, &loop, [&] { silence.start(); });
        QObject::connect(&socket_, &QSslSocket::readyRead, &loop, [&] {
            silence.start();
            take(finish);
        });
        QObject::connect(&socket_, &QSslSocket::errorOccurred, &loop, [&](QAbstractSocket::SocketError e) {
            if (e == QAbstractSocket::RemoteHostClosedError)
                return closed(finish);
            finish(socketError(socket_, host));
        });
        QObject::connect(&socket_, &QSslSocket::disconnected, &loop, [&] { closed(finish); });
        silence.start(seconds_ * 1000);
        guard.start(seconds_ * 2000);
        connect();
        if (!finished_)
            loop.exec();
        QObject::disconnect(&socket_, nullptr, &loop, nullptr);
        socket_.abort();
    }

    const HttpAnswerReader& answer() const { return reader_; }
    QString error() const { return error_; }

private:
    template <class F> void take(F& finish)
    {
        while (!finished_ && socket_.bytesAvailable() > 0) {
            reader_.feed(socket_.read(HttpAnswerReader::HeaderLimit));
            if (reader_.done())
                finish(QString());
            else if (reader_.failed())
                finish(reader_.error());
        }
    }
    template <class F> void closed(F& finish)
    {
        take(finish);
        if (finished_)
            return;
        reader_.closed();
        finish(reader_.failed() ? reader_.error() : QString());
    }

    QSslSocket socket_;
    QByteArray request_;
    bool tls_;
    HttpAnswerReader reader_;
    qint32 seconds_;
    bool finished_ = false;
    QString error_;
};

}  // namespace

HttpResponse HttpClient::Send(const QByteArray& method, const QUrl& url, const HttpHeaders& headers,
                              const QByteArray& body)
{
    HttpResponse r;
    const bool tls = url.scheme() == QLatin1String("https");
    if (!tls && url.scheme() != QLatin1String("http")) {
        r.error = QStringLiteral("Protocol \"%1\" is unknown").arg(url.scheme());
        return r;
    }
    const HttpHeaders all = mergedHeaders(*this, headers);
    if (!url.isValid() || url.host().isEmpty() || breaksLines(all) || method.contains(' ') || method.contains('\n')) {
        r.error = QStringLiteral("Invalid request to ") + url.toDisplayString(QUrl::RemoveUserInfo);
        return r;
    }
    const qint32 seconds = TimeoutSeconds > 0 ? TimeoutSeconds : 10;
    const QNetworkProxy proxy = proxyFor(*this, url);
    // A proxy forwards plain requests itself; anything else goes through
    // the socket's proxy (a CONNECT tunnel for https, SOCKS).
    const bool forwarded = !tls && isHttpProxy(proxy);
    Exchange x(requestBytes(method, url, forwarded, all, body), tls, method == "HEAD", seconds);
    const QString host = url.host();
    const quint16 port = quint16(url.port(tls ? 443 : 80));
    x.run(
        [&] {
            QSslSocket& s = x.socket();
            if (forwarded || proxy.type() == QNetworkProxy::NoProxy || proxy.type() == QNetworkProxy::DefaultProxy) {
                s.setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
            } else {
                // A socket tunnels through an HTTP proxy of either kind.
                QNetworkProxy tunnel = proxy;
                if (isHttpProxy(tunnel))
                    tunnel.setType(QNetworkProxy::HttpProxy);
                s.setProxy(tunnel);
            }
            if (forwarded) {
                s.connectToHost(proxy.hostName(), proxy.port());
            } else if (tls) {
                s.setSslConfiguration(tlsFor(CaFile));
                s.connectToHostEncrypted(host, port);
            } else {
                s.connectToHost(host, port);
            }
        },
        forwarded ? proxy.hostName() : host);
    const HttpAnswerReader& a = x.answer();
    if (!a.done()) {
        r.error = x.error();
        return r;
    }
    r.status = a.status;
    r.reasonPhrase = QString::fromLatin1(a.reason);
    r.bodyCut = a.bodyCut;
    QStringList lines;
    for (const auto& [name, value] : a.headers)
        lines << QString::fromLatin1(name) + QStringLiteral(": ") + QString::fromLatin1(value);
    r.headerText = lines.join(QStringLiteral("\r\n"));
    r.body = decodeBody(a.body, a.header("Content-Type"));
    return r;
}
