// The login dialog "ZL Admin Login": a user name and a password compared with
// the account rows of `security`. Success fills LoginName, LoginAlias and
// LoginRights and clears DialogCancelled; every failure shows the same
// message (it never says which was wrong), writes a "Login Failed" audit row
// (naming the account, or "(unknown)": never a name as typed) and disables
// Login for 1 s, doubling up to 30 s, for as long as the program runs. Database errors go to the
// reporter ("Procedure: frmLogin_btnLogin") and run again.
#pragma once

#include "shared/widgets/ZlLoginDialog.h"

namespace zladmin {

class frmLogin : public ZlLoginDialog {
    Q_OBJECT
public:
    frmLogin();
    void Load() override;

public slots:
    void Form_Activate();
    void btnLogin_Click();
    void btnExit_Click();
    void lockout_Timer();

private:
    // account: the stored name of the row found, empty when none matched.
    bool CheckAccount(const QString& name, const QString& typed, QString& account);
    // The failure's audit row names account, or "(unknown)".
    void Refuse(const QString& account);
};

}  // namespace zladmin
