#include "utilities/tokenfetch/OAuthFlow.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QOAuth2AuthorizationCodeFlow>
#include <QOAuthHttpServerReplyHandler>
#include <QTimer>

OAuthFlow::OAuthFlow(QObject* parent) : QObject(parent) {}

OAuthFlow::~OAuthFlow()
{
    if (handler_)
        handler_->close();
}

QString OAuthFlow::StartAuth()
{
    flow_ = std::make_unique<QOAuth2AuthorizationCodeFlow>();
    flow_->setNetworkAccessManager(new QNetworkAccessManager(flow_.get()));
    flow_->setAuthorizationUrl(QUrl(AuthorizationEndpoint));
    flow_->setAccessTokenUrl(QUrl(TokenEndpoint));
    flow_->setClientIdentifier(ClientId);
    flow_->setClientIdentifierSharedKey(ClientSecret);
    flow_->setScope(Scope);
    // The redirect is taken on the loopback address alone.
    auto* handler = new QOAuthHttpServerReplyHandler(QHostAddress::LocalHost, ListenPort, flow_.get());
    handler_ = handler;
    if (!handler->isListening()) {
        lastError_ = QStringLiteral("Unable to listen on 127.0.0.1:") + QString::number(ListenPort);
        return QString();
    }
    flow_->setReplyHandler(handler);
    QString url;
    connect(flow_.get(), &QAbstractOAuth::authorizeWithBrowser, this, [&url](const QUrl& u) { url = u.toString(QUrl::FullyEncoded); });
    connect(flow_.get(), &QAbstractOAuth::granted, this, [this] { finish(3, QString()); });
    connect(flow_.get(), &QAbstractOAuth2::error, this,
            [this](const QString& error, const QString& description, const QUrl&) {
                finish(error == QLatin1String("access_denied") ? 4 : 5, description.isEmpty() ? error : description);
            });
    // A token endpoint that answers with an error gives no signal of the flow.
    connect(flow_->networkAccessManager(), &QNetworkAccessManager::finished, this, [this](QNetworkReply* reply) {
        if (reply->error() != QNetworkReply::NoError && state_ == 2)
            finish(5, reply->errorString() + QLatin1Char(' ') + QString::fromUtf8(reply->peek(4096)));
    });
    state_ = 2;
    details_.clear();
    flow_->grant();
    if (url.isEmpty()) {
        lastError_ = QStringLiteral("The authorization address could not be made");
        finish(5, lastError_);
    }
    return url;
}

void OAuthFlow::finish(int state, const QString& details)
{
    if (state_ != 2)
        return;
    state_ = state;
    details_ = details;
    if (handler_)
        handler_->close();
}

void OAuthFlow::SleepMs(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

bool OAuthFlow::Cancel()
{
    finish(5, QStringLiteral("Cancelled"));
    return true;
}

QString OAuthFlow::AccessToken() const { return flow_ ? flow_->token() : QString(); }
QString OAuthFlow::RefreshToken() const { return flow_ ? flow_->refreshToken() : QString(); }
