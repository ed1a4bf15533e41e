// The token utility's window "Retrieve Office 365 OAuth Token and Settings":
// the tenant, client id and secret entered, the flow run through the
// system's browser (opened by the prompt interface) and polled for at most a
// minute, its outcome in the message box, and the seven template settings
// lines copied to the clipboard. Nothing here shows a box.
#pragma once

#include "utilities/tokenfetch/OAuthFlow.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QWidget>

#include <memory>

class frmO365Token : public QWidget {
    Q_OBJECT
public:
    explicit frmO365Token(QWidget* parent = nullptr);

    QLineEdit* txtTenantId = nullptr;
    QLineEdit* txtClientId = nullptr;
    QLineEdit* txtClientSecret = nullptr;
    QPushButton* btnRetrieve = nullptr;
    QPlainTextEdit* txtAccessToken = nullptr;
    QPushButton* btnToClipboard = nullptr;
    QLabel* lblVersion = nullptr;
    std::unique_ptr<OAuthFlow> Flow;
    // The poll's limit in ms (tests shorten it).
    int PollLimitMs = 60000;

    // The sign-in base (ends with "/") and the mail resource, from the
    // registry values OAuth_SignIn_Base and OAuth_Resource or their defaults.
    static QString SignInBase();
    static QString Resource();
    // The tenant as one path segment: "/", "?" and "#" cannot re-aim it.
    static QString TenantSegment(const QString& tenant);

public slots:
    void btnRetrieve_Click();
    void btnToClipboard_Click();
};
