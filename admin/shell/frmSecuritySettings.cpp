#include "admin/shell/frmSecuritySettings.h"

#include "admin/shell/mdlZLAdmin.h"
#include "shared/db/RecordSet.h"
#include "shared/widgets/ZlTwips.h"

#include <QCoreApplication>
#include <QVBoxLayout>

namespace zladmin {

frmSecuritySettings::frmSecuritySettings(QWidget* parent)
    : SettingsPage(QStringLiteral("frmSecuritySettings"), parent,
                   QStringLiteral("Changes have been made to the database settings. Do you want your changes applied "
                                  "before continuing?"))
{
    resize(ZlTwips::Size(5400, 2200));
    chkAdminSecurity.setObjectName(QStringLiteral("chkAdminSecurity"));
    chkAdminSecurity.setText(QStringLiteral("Enable ZL Admin Security"));
    chkClientSecurity.setObjectName(QStringLiteral("chkClientSecurity"));
    chkClientSecurity.setText(QStringLiteral("Enable GUI Client Security"));
    lblWarning.setObjectName(QStringLiteral("lblWarning"));
    lblWarning.setText(QStringLiteral(
        "*warning: do not enable admin security without creating at least one user with administrator rights"));
    lblWarning.setWordWrap(true);
    btnApply.setObjectName(QStringLiteral("btnApply"));
    btnApply.setText(QStringLiteral("Apply"));
    btnApply.setEnabled(false);
    auto* layout = new QVBoxLayout(this);  // owned by the page
    layout->addWidget(&chkAdminSecurity);
    layout->addWidget(&chkClientSecurity);
    layout->addWidget(&lblWarning);
    layout->addWidget(&btnApply);
    setApplyButton(&btnApply);
    for (QCheckBox* box : {&chkAdminSecurity, &chkClientSecurity})
        connect(box, &QCheckBox::toggled, this, [this] { MarkChanged(); });
}

void frmSecuritySettings::Load()
{
    mdlZLAdmin::ErrorTries = 0;
    mdlZLAdmin::ErrorCycles = 0;
    mdlZLAdmin::center_on_form(this);
    auto rs = ReadSettings({QStringLiteral("admin_security"), QStringLiteral("client_security")},
                           "frmSecuritySettings_load");
    QCoreApplication::processEvents();
    // Setting a box fires its handler, so a switch that is on opens the page
    // with Apply enabled.
    chkAdminSecurity.setChecked(!rs->Eof() && rs->Fields(0).toCBool().value_or(false));
    chkClientSecurity.setChecked(!rs->Eof() && rs->Fields(1).toCBool().value_or(false));
    if (ctx().ArchiveMode)
        chkClientSecurity.hide();
    mdlZLAdmin::ChangesMade = false;
}

void frmSecuritySettings::btnApply_Click()
{
    mdlZLAdmin::ErrorTries = 0;
    mdlZLAdmin::ErrorCycles = 0;
    btnApply.setEnabled(false);
    UpdateSettings({{QStringLiteral("admin_security"), VbValue(chkAdminSecurity.isChecked())},
                    {QStringLiteral("client_security"), VbValue(chkClientSecurity.isChecked())}},
                   "frmSecuritySettings_btnApply");
    QCoreApplication::processEvents();
    mdlZLAdmin::logchange(QStringLiteral("Program/Security/Settings"), QStringLiteral("Modified"));
    mdlZLAdmin::ChangesMade = false;
}

}  // namespace zladmin
