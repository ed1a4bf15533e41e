#include "client/core/frmClientLogin.h"

#include "client/core/ClientLogin.h"
#include "client/core/QCNet.h"
#include "shared/db/RecordSet.h"
#include "shared/log/ErrorGuard.h"
#include "shared/process/OsUser.h"
#include "shared/process/mdlZLCommonProcess.h"
#include "shared/text/mdlZLCommonScramble.h"
#include "shared/widgets/ZlTwips.h"

#include <QCoreApplication>
#include <QGridLayout>

namespace zlc {

frmClientLogin::frmClientLogin()
    : ZlLoginDialog(QStringLiteral("frmClientLogin"), QStringLiteral("ZL Client Login"))
{
    setMinimumSize(ZlTwips::Size(3195, 1860));
    connect(&lockout, &QTimer::timeout, this, &frmClientLogin::lockout_Timer);
    connect(&btnLogin, &QPushButton::clicked, this, &frmClientLogin::btnLogin_Click);
    connect(&btnExit, &QPushButton::clicked, this, &frmClientLogin::btnExit_Click);
}

void frmClientLogin::Load()
{
    mdlZLCommon::CenterForm(this);
    QCNet::DialogCancelled = true;
    txtUsername.setText(mdlZLCommon::OsUserName());
    txtPassword.clear();
}

bool frmClientLogin::CheckAccount(const QString& name, const QString& typed)
{
    using namespace QCNet;
    return Guarded("btnLogin_Click", [&] {
        OpenDatabase();
        auto rs = Db->OpenRecordset(QStringLiteral("SELECT * FROM \"security\" WHERE \"username\" = ? LIMIT 1"), 8, true,
                                    true, -1, {name});
        QCoreApplication::processEvents();
        if (rs->Eof())
            return false;
        const QString stored = rs->Fields(QStringLiteral("password")).toText();
        // A Windows-login account logs in only automatically.
        if (stored == WindowsLoginMarker() || mdlZLCommon::Unscramble(stored) != typed)
            return false;
        const qint32 rights = rs->Fields(QStringLiteral("rights")).toCLng().value_or(0);
        // A refused account leaves nothing of its own behind.
        if ((rights & (kClientRight | kClientAdminRight)) == 0)
            return false;
        LoginName = name;
        LoginRights = rights;
        CreatorName = LoginName;
        ResetAccountValues();
        TakeAccountValues(*rs);
        return true;
    });
}

void frmClientLogin::btnLogin_Click()
{
    QCNet::ErrorCount = 0;
    QCNet::ErrorSeries = 0;
    if (!btnLogin.isEnabled())
        return;
    const QString name = txtUsername.text().trimmed().toLower();
    if (!CheckAccount(name, txtPassword.text())) {
        TellRefused();
        return;
    }
    QCNet::DialogCancelled = false;
    Unload(QDialog::Accepted);
}

void frmClientLogin::btnExit_Click()
{
    QCNet::DialogCancelled = true;
    Unload(QDialog::Rejected);
}

void frmClientLogin::lockout_Timer() { btnLogin.setEnabled(true); }

}  // namespace zlc
