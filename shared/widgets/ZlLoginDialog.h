// The form the login windows share: a user name box and a hidden password
// box, Login (the default button) and Exit in a grid, the timer that turns
// Login on again and the throttle that holds it off after each refusal, and
// the refusal's one box, which never says what was wrong. Each window gives
// its name and title and connects its own handlers.
#pragma once

#include "shared/widgets/ZlForm.h"
#include "shared/widgets/ZlLoginThrottle.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

// No signals or slots of its own: the windows that derive from it carry them.
class ZlLoginDialog : public ZlDialog {
public:
    ZlLoginDialog(const QString& formName, const QString& title);

    QLabel lblUsername;
    QLabel lblPassword;
    QLineEdit txtUsername;
    QLineEdit txtPassword;
    QPushButton btnLogin;
    QPushButton btnExit;
    // Re-enables Login after a refusal; its interval is the current delay.
    QTimer lockout;

    static QString FailureText();

protected:
    // A refused login: Login stays off for the throttle's delay, and the
    // box "Login Failed" says so.
    void TellRefused();

    ZlLoginThrottle throttle_{btnLogin, lockout};
};
