#include "utilities/tokenfetch/frmO365Token.h"

#include "shared/registry/mdlZLRegistry.h"
#include "shared/widgets/ZlPrompt.h"

#include <QApplication>
#include <QFormLayout>
#include <QUrl>
#include <QVBoxLayout>

namespace {

constexpr int kPollStep = 100;

QString value(const char* name, const char* def)
{
    const QString v = mdlZLRegistry::QueryValueLM(mdlZLRegistry::ProductKey, QLatin1String(name)).trimmed();
    return v.isEmpty() ? QLatin1String(def) : v;
}

}  // namespace

QString frmO365Token::SignInBase()
{
    QString base = value("OAuth_SignIn_Base", "https://login.microsoftonline.com/");
    return base.endsWith(QLatin1Char('/')) ? base : base + QLatin1Char('/');
}

QString frmO365Token::Resource() { return value("OAuth_Resource", "https://outlook.office.com"); }

QString frmO365Token::TenantSegment(const QString& tenant)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(tenant));
}

frmO365Token::frmO365Token(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frmO365Token"));
    setWindowTitle(QStringLiteral("Retrieve Office 365 OAuth Token and Settings"));
    auto* form = new QFormLayout;
    const auto field = [&](const char* name, const char* label) {
        auto* e = new QLineEdit(this);
        e->setObjectName(QString::fromLatin1(name));
        form->addRow(QString::fromLatin1(label), e);
        return e;
    };
    txtTenantId = field("txtTenantId", "Tenant Id");
    txtClientId = field("txtClientId", "Client Id");
    txtClientSecret = field("txtClientSecret", "Client Secret");
    txtClientSecret->setEchoMode(QLineEdit::Password);
    btnRetrieve = new QPushButton(QStringLiteral("Retrieve Tokens"), this);
    btnRetrieve->setObjectName(QStringLiteral("btnRetrieve"));
    txtAccessToken = new QPlainTextEdit(this);
    txtAccessToken->setObjectName(QStringLiteral("txtAccessToken"));
    btnToClipboard = new QPushButton(QStringLiteral("Copy Setting to Clipboard"), this);
    btnToClipboard->setObjectName(QStringLiteral("btnToClipboard"));
    lblVersion = new QLabel(QStringLiteral("v1.0"), this);
    lblVersion->setObjectName(QStringLiteral("lblVersion"));
    auto* v = new QVBoxLayout(this);
    v->addLayout(form);
    v->addWidget(btnRetrieve);
    v->addWidget(new QLabel(QStringLiteral("Access Token"), this));
    v->addWidget(txtAccessToken);
    v->addWidget(btnToClipboard);
    v->addWidget(lblVersion);
    resize(520, 420);
    connect(btnRetrieve, &QPushButton::clicked, this, &frmO365Token::btnRetrieve_Click);
    connect(btnToClipboard, &QPushButton::clicked, this, &frmO365Token::btnToClipboard_Click);
}

void frmO365Token::btnRetrieve_Click()
{
    btnRetrieve->setEnabled(false);
    btnToClipboard->setEnabled(false);
    QApplication::processEvents();
    txtAccessToken->setPlainText(QStringLiteral("Retrieving Auth URL... please wait\r\n"));
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QApplication::processEvents();
    setEnabled(false);

    Flow = std::make_unique<OAuthFlow>();
    const QString base = SignInBase() + TenantSegment(txtTenantId->text());
    Flow->ListenPort = 3017;
    Flow->AuthorizationEndpoint = base + QStringLiteral("/oauth2/v2.0/authorize");
    Flow->TokenEndpoint = base + QStringLiteral("/oauth2/v2.0/token");
    Flow->ClientId = txtClientId->text();
    Flow->ClientSecret = txtClientSecret->text();
    Flow->UseMicrosoftGraph = false;
    Flow->Scope = QStringLiteral("openid profile offline_access ") + Resource() + QStringLiteral("/SMTP.Send ") +
                  Resource() + QStringLiteral("/POP.AccessAsUser.All");
    const QString url = Flow->StartAuth();
    if (url.isEmpty()) {
        txtAccessToken->setPlainText(QStringLiteral("Unable to retrieve Auth URL\r\n") + Flow->LastErrorText() +
                                     QStringLiteral("\r\n"));
    } else {
        txtAccessToken->setPlainText(QStringLiteral("Starting web browser\r\n"));
        Prompt().ShellOpen(url);
        txtAccessToken->setPlainText(QStringLiteral("Waiting for token\r\n"));
        for (int elapsed = 0; elapsed <= PollLimitMs - 1 && Flow->AuthFlowState() <= 2; elapsed += kPollStep) {
            Flow->SleepMs(kPollStep);
            QApplication::processEvents();
        }
        const int state = Flow->AuthFlowState();
        const QString text = txtAccessToken->toPlainText();
        if (state >= -1 && state <= 2) {
            Flow->Cancel();
            txtAccessToken->setPlainText(text + QStringLiteral("No response from browser\r\n"));
        } else if (state == 3) {
            txtAccessToken->setPlainText(Flow->AccessToken());
        } else if (state == 4) {
            txtAccessToken->setPlainText(text + QStringLiteral("OAuth authorization was denied:\r\n") +
                                         Flow->DenialDetails() + QStringLiteral("\r\n"));
        } else if (state == 5) {
            txtAccessToken->setPlainText(text + QStringLiteral("OAuth failed to complete:\r\n") + Flow->FailureDetails() +
                                         QStringLiteral("\r\n"));
        } else {
            txtAccessToken->setPlainText(text + QStringLiteral("Unexpected auth state:\r\n") + QString::number(state) +
                                         QStringLiteral("\r\n"));
        }
    }
    setEnabled(true);
    QApplication::restoreOverrideCursor();
    btnRetrieve->setEnabled(true);
    btnToClipboard->setEnabled(true);
    QApplication::processEvents();
}

void frmO365Token::btnToClipboard_Click()
{
    Prompt().SetClipboardText(QString());
    if (!Flow)
        return;  // no flow yet: the clipboard stays cleared
    const QString crlf = QStringLiteral("\r\n");
    Prompt().SetClipboardText(QStringLiteral("AuthTenantId = ") + txtTenantId->text() + crlf +
                              QStringLiteral("AuthClientId = ") + txtClientId->text() + crlf +
                              QStringLiteral("AuthClientSecret = ") + txtClientSecret->text() + crlf +
                              QStringLiteral("AuthAuthorizationEndpoint = ") + Flow->AuthorizationEndpoint + crlf +
                              QStringLiteral("AuthTokenEndpoint = ") + Flow->TokenEndpoint + crlf +
                              QStringLiteral("AuthToken = ") + Flow->AccessToken() + crlf +
                              QStringLiteral("AuthRefreshToken = ") + Flow->RefreshToken() + crlf);
}
