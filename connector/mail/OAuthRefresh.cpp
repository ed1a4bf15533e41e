/*
 * Trades a refresh token for a new access token with one HTTPS form POST, blocking the caller in a
 * local event loop until the reply finishes or a deadline fires. Both result fields are emptied
 * first and filled only from a good answer, so after a failure neither holds an older token.
 */
#include "connector/mail/OAuthRefresh.h"
#include "shared/net/TlsTrust.h"

#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QTimer>
#include <QUrl>

namespace {

// Only the value is encoded, so name must be a plain literal. A value "a+b&c" becomes "a%2Bb%26c"
// and cannot split the form.
QByteArray formField(const char* name, const QString& value)
{
    return QByteArray(name) + "=" + QUrl::toPercentEncoding(value);
}

}  // namespace

bool OAuthRefresh::RefreshAccessToken()
{
    AccessToken.clear();
    NewRefreshToken.clear();
    const QUrl url(TokenEndpoint.trimmed());
    // The client secret goes out with the request: never over plain HTTP.
    if (!url.isValid() || url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0)
        return false;

    QNetworkRequest request(url);
    QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
    if (!CaFile.isEmpty())
        conf.setCaCertificates(conf.caCertificates() + TlsTrust::CaCertificates(CaFile));
    conf.setPeerVerifyMode(QSslSocket::VerifyPeer);
    request.setSslConfiguration(conf);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/x-www-form-urlencoded"));
    request.setTransferTimeout(TimeoutSeconds * 1000);

    QByteArray body = formField("grant_type", "refresh_token") + "&" + formField("refresh_token", RefreshToken) +
                      "&" + formField("client_id", ClientId);
    if (!ClientSecret.isEmpty())
        body += "&" + formField("client_secret", ClientSecret);

    QNetworkAccessManager manager;
    // Declared after the manager so that it is freed first; the manager, as its parent, would
    // otherwise delete it too.
    std::unique_ptr<QNetworkReply> reply(manager.post(request, body));
    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // The transfer timeout restarts while bytes move; this timer bounds the whole exchange.
    deadline.start(TimeoutSeconds * 1000);
    if (!reply->isFinished())
        loop.exec();
    if (!reply->isFinished()) {
        reply->abort();
        return false;
    }
    if (reply->error() != QNetworkReply::NoError)
        return false;
    // A body that is not a JSON object yields an empty one, which ends in the token check below.
    const QJsonObject answer = QJsonDocument::fromJson(reply->readAll()).object();
    AccessToken = answer.value("access_token").toString();
    if (AccessToken.isEmpty())
        return false;
    NewRefreshToken = answer.value("refresh_token").toString();
    if (NewRefreshToken.isEmpty())
        NewRefreshToken = RefreshToken;
    return true;
}
