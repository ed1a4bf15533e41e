/*
 * Checks a typed name and password against the security table and records who is logged in. Load
 * starts from the assumption that the login was cancelled; CheckAccount withdraws it on a match
 * and fills LoginName, LoginAlias and LoginRights. btnLogin_Click closes the dialog on success,
 * and otherwise Refuse writes an audit row and the dialog stays.
 */
#include "admin/shell/frmLogin.h"

#include "admin/shell/AdminOsUser.h"
#include "admin/shell/mdlZLAdmin.h"
#include "shared/db/DBObject.h"
#include "shared/db/RecordSet.h"
#include "shared/log/ErrorGuard.h"
#include "shared/process/mdlZLCommonProcess.h"
#include "shared/text/mdlZLCommonScramble.h"

#include <QCoreApplication>
#include <QGridLayout>

namespace zladmin {

namespace {

// Stands in the password column of a Windows-login account. CheckAccount refuses such an account
// even when this very text is typed.
const QString kMarker = QStringLiteral("%Ntlogon%");

}  // namespace

frmLogin::frmLogin() : ZlLoginDialog(QStringLiteral("frmLogin"), QStringLiteral("ZL Admin Login"))
{
    connect(&lockout, &QTimer::timeout, this, &frmLogin::lockout_Timer);
    connect(&btnLogin, &QPushButton::clicked, this, &frmLogin::btnLogin_Click);
    connect(&btnExit, &QPushButton::clicked, this, &frmLogin::btnExit_Click);
}

void frmLogin::Load()
{
    mdlZLCommon::CenterForm(this);
    // Closing the dialog by any road other than a successful login therefore counts as a cancel.
    mdlZLAdmin::DialogCancelled = true;
    txtUsername.setText(mdlZLAdmin::OsUserNameOr(QStringLiteral("NotLoggedIn")));
    txtPassword.clear();
}

void frmLogin::Form_Activate()
{
    // The cursor goes behind the prefilled name with nothing selected, so typing does not replace
    // it.
    txtUsername.setFocus();
    txtUsername.end(false);
}

bool frmLogin::CheckAccount(const QString& name, const QString& typed, QString& account)
{
    using namespace mdlZLAdmin;
    return Guarded("frmLogin_btnLogin", [&] {
        auto rs = AdminDb->OpenRecordset(
            QStringLiteral("SELECT \"username\", \"password\", \"alias\", \"rights\" FROM \"security\" WHERE "
                           "\"username\" = ?"),
            8, true, true, -1, {name});
        QCoreApplication::processEvents();
        if (rs->Eof())
            return false;
        // Set before the password is compared, so Refuse can name an existing account; it stays
        // empty when no row matched.
        account = rs->Fields(QStringLiteral("username")).toText();
        const QString stored = mdlZLCommon::Unscramble(rs->Fields(QStringLiteral("password")));
        // A Windows-login account has no password of its own.
        if (stored == kMarker || stored != typed)
            return false;
        LoginName = rs->Fields(QStringLiteral("username")).toText();
        LoginAlias = LoginName;
        const QString alias = rs->Fields(QStringLiteral("alias")).toText();
        // An account without an alias goes by its user name.
        if (!alias.isEmpty())
            LoginAlias = alias;
        // Rights that cannot be read as a number count as 0.
        LoginRights = rs->Fields(QStringLiteral("rights")).toCLng().value_or(0);
        DialogCancelled = false;
        return true;
    });
}

void frmLogin::Refuse(const QString& account)
{
    // A name that matches no account may be a password typed into the wrong
    // box: the audit trail, which every administrator reads, never keeps it.
    mdlZLAdmin::logchange(QStringLiteral("ZL Admin"), QStringLiteral("Login Failed"),
                          account.isEmpty() ? QStringLiteral("(unknown)") : account);
    TellRefused();
}

void frmLogin::btnLogin_Click()
{
    mdlZLAdmin::ErrorTries = 0;
    mdlZLAdmin::ErrorCycles = 0;
    // Covers a call that arrives while the button is disabled; lockout_Timer enables it again.
    if (!btnLogin.isEnabled())
        return;
    QString account;
    // Blanks around the name are dropped, but the password is compared exactly as typed.
    if (!CheckAccount(txtUsername.text().trimmed(), txtPassword.text(), account)) {
        Refuse(account);
        return;
    }
    Unload(QDialog::Accepted);
}

void frmLogin::btnExit_Click()
{
    mdlZLAdmin::DialogCancelled = true;
    Unload(QDialog::Rejected);
}

void frmLogin::lockout_Timer() { btnLogin.setEnabled(true); }

}  // namespace zladmin
