#include "connector/line/HttpClient.h"

#include "shared/registry/mdlZLRegistry.h"
#include "shared/text/Cp1252.h"
#include "shared/text/VbValue.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QSslCertificate>
#include <QStringDecoder>
#include <QTimer>

#include <cmath>

QString TlsCaFile() { return mdlZLRegistry::QueryValueLM(mdlZLRegistry::ProductKey, QStringLiteral("TLS_CA_File")); }

HttpClient::HttpClient() : nam_(std::make_unique<QNetworkAccessManager>())
{
    // Redirects are answers of their own: a 302 fails the message, and the
    // credentials never travel to a host the carrier did not name.
    nam_->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    nam_->setCookieJar(nullptr);
}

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

QSslConfiguration tlsFor(const QString& caFile)
{
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
    if (!caFile.isEmpty()) {
        QList<QSslCertificate> cas = tls.caCertificates();
        cas += QSslCertificate::fromPath(caFile, QSsl::Pem);
        tls.setCaCertificates(cas);
    }
    return tls;
}

}  // namespace

HttpResponse HttpClient::Send(const QByteArray& method, const QUrl& url, const HttpHeaders& headers,
                              const QByteArray& body)
{
    HttpResponse r;
    QNetworkRequest req(url);
    req.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    req.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    req.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    req.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    req.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    const qint32 seconds = TimeoutSeconds > 0 ? TimeoutSeconds : 10;
    req.setTransferTimeout(seconds * 1000);
    if (url.scheme() == QLatin1String("https"))
        req.setSslConfiguration(tlsFor(CaFile));
    if (!Username.isEmpty() || !Password.isEmpty())
        req.setRawHeader("Authorization", "Basic " + (Username + QLatin1Char(':') + Password).toUtf8().toBase64());
    for (const auto& h : PersistentHeaders)
        req.setRawHeader(h.first, h.second);
    for (const auto& h : headers)
        req.setRawHeader(h.first, h.second);
    nam_->setProxy(proxyFor(*this, url));

    std::unique_ptr<QNetworkReply> reply(nam_->sendCustomRequest(req, method, body));
    QByteArray received;
    QEventLoop loop;
    QObject::connect(reply.get(), &QNetworkReply::readyRead, &loop, [&] {
        received += reply->read(BodyLimit + 1 - received.size());
        if (received.size() > BodyLimit) {
            received.truncate(BodyLimit);
            r.bodyCut = true;
            r.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            r.reasonPhrase = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
            reply->abort();
        }
    });
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // The transfer limit counts silence; the guard ends a server that
    // trickles bytes for ever.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, &loop, [&] { reply->abort(); });
    guard.start(seconds * 2000);
    if (!reply->isFinished())
        loop.exec();
    guard.stop();
    if (!r.bodyCut) {
        received += reply->readAll();
        if (received.size() > BodyLimit) {
            received.truncate(BodyLimit);
            r.bodyCut = true;
        }
        r.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        r.reasonPhrase = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
    }
    if (reply->error() == QNetworkReply::OperationCanceledError && !r.bodyCut)
        r.error = QStringLiteral("No answer within %1 seconds").arg(seconds);
    else if (reply->error() != QNetworkReply::NoError && !r.bodyCut)
        r.error = reply->errorString();
    QStringList lines;
    for (const auto& [name, value] : reply->rawHeaderPairs())
        lines << QString::fromLatin1(name) + QStringLiteral(": ") + QString::fromLatin1(value);
    r.headerText = lines.join(QStringLiteral("\r\n"));
    r.body = decodeBody(received, reply->rawHeader("Content-Type"));
    return r;
}
