// The client's login window "ZL Client Login": a user name (lower-cased and
// trimmed) and a password compared exactly with the account rows of
// `security`. It lets in an account with the Client or Client Administrator
// right and takes its values; every refusal shows the same box (it never says
// which part was wrong) and holds Login off a while, longer each time.
#pragma once

#include "shared/widgets/ZlForm.h"
#include "shared/widgets/ZlLoginThrottle.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

namespace zlc {

class frmClientLogin : public ZlDialog {
    Q_OBJECT
public:
    frmClientLogin();
    void Load() override;

    QLabel lblUsername;
    QLineEdit txtUsername;
    QLabel lblPassword;
    QLineEdit txtPassword;
    QPushButton btnLogin;
    QPushButton btnExit;
    QTimer lockout;

public slots:
    void btnLogin_Click();
    void btnExit_Click();
    void lockout_Timer();

private:
    bool CheckAccount(const QString& name, const QString& typed);
    ZlLoginThrottle throttle_{btnLogin, lockout};
};

}  // namespace zlc
