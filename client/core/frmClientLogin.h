// The client's login window "ZL Client Login": a user name (lower-cased and
// trimmed) and a password compared exactly with the account rows of
// `security`. It lets in an account with the Client or Client Administrator
// right and takes its values; every refusal shows the same box (it never says
// which part was wrong) and holds Login off a while, longer each time.
#pragma once

#include "shared/widgets/ZlLoginDialog.h"

namespace zlc {

class frmClientLogin : public ZlLoginDialog {
    Q_OBJECT
public:
    frmClientLogin();
    void Load() override;

public slots:
    void btnLogin_Click();
    void btnExit_Click();
    void lockout_Timer();

private:
    bool CheckAccount(const QString& name, const QString& typed);
};

}  // namespace zlc
