/*
 * Lays out the shared login form in the constructor and answers a refused login in TellRefused,
 * which first lets the throttle hold Login off and then shows the box.
 */
#include "shared/widgets/ZlLoginDialog.h"

#include "shared/widgets/ZlPrompt.h"

#include <QGridLayout>

ZlLoginDialog::ZlLoginDialog(const QString& formName, const QString& title) : ZlDialog(formName)
{
    setWindowTitle(title);
    lblUsername.setText(QStringLiteral("Username"));
    lblPassword.setText(QStringLiteral("Password"));
    txtUsername.setObjectName(QStringLiteral("txtUsername"));
    txtPassword.setObjectName(QStringLiteral("txtPassword"));
    txtPassword.setEchoMode(QLineEdit::Password);
    btnLogin.setObjectName(QStringLiteral("btnLogin"));
    btnLogin.setText(QStringLiteral("Login"));
    btnExit.setObjectName(QStringLiteral("btnExit"));
    btnExit.setText(QStringLiteral("Exit"));
    auto* grid = new QGridLayout(this);  // owned by the dialog
    // The boxes and buttons are members, not heap objects: the layout makes them children of the
    // dialog, and they are destroyed before its base class deletes the remaining children.
    grid->addWidget(&lblUsername, 0, 0);
    grid->addWidget(&txtUsername, 0, 1);
    grid->addWidget(&lblPassword, 1, 0);
    grid->addWidget(&txtPassword, 1, 1);
    grid->addWidget(&btnLogin, 2, 0);
    grid->addWidget(&btnExit, 2, 1);
    setDefaultButton(&btnLogin);
}

QString ZlLoginDialog::FailureText()
{
    return QStringLiteral("Your login attempt failed.  Please re-enter your username and password");
}

void ZlLoginDialog::TellRefused()
{
    // Guessing costs time: Login stays off a while, longer after each failure.
    throttle_.Refused();
    // Login is off and the timer running before this box waits, so the delay counts from the
    // refusal.
    MsgBox(FailureText(), ZlButtons::OK, QStringLiteral("Login Failed"));
}
