// The OAuth 2.0 authorization-code flow of the token utility, over Qt's
// flow: a redirect listener on 127.0.0.1 only (port 3017), the address to
// open in the browser, and the flow's state as a number (2 waiting, 3 token
// received, 4 authorization denied, 5 failed). The listener closes when the
// flow ends or is cancelled. Secrets and tokens are kept, never logged.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

class QOAuth2AuthorizationCodeFlow;
class QOAuthHttpServerReplyHandler;

class OAuthFlow : public QObject {
    Q_OBJECT
public:
    explicit OAuthFlow(QObject* parent = nullptr);
    ~OAuthFlow() override;

    quint16 ListenPort = 3017;
    QString AuthorizationEndpoint;
    QString TokenEndpoint;
    QString ClientId;
    QString ClientSecret;
    QString Scope;
    // The component's Boolean option has no counterpart: kept, unused.
    bool UseMicrosoftGraph = false;

    // Starts listening and the flow; the address for the browser, "" when
    // it cannot start (LastErrorText says why).
    QString StartAuth();
    int AuthFlowState() const { return state_; }
    // Runs events for ms.
    void SleepMs(int ms);
    bool Cancel();
    QString AccessToken() const;
    QString RefreshToken() const;
    QString DenialDetails() const { return details_; }
    QString FailureDetails() const { return details_; }
    QString LastErrorText() const { return lastError_; }

private:
    void finish(int state, const QString& details);
    std::unique_ptr<QOAuth2AuthorizationCodeFlow> flow_;
    QPointer<QOAuthHttpServerReplyHandler> handler_;
    int state_ = 0;
    QString details_;
    QString lastError_;
};
