// The security settings page: whether the administration program and the
// desktop client ask for a login (`admin_security`, `client_security`), used
// at their next start. Apply writes the row, then the audit row; failures go
// to the reporter ("frmSecuritySettings_...") and run again.
#pragma once

#include "admin/shell/SettingsPage.h"

#include <QCheckBox>
#include <QLabel>

namespace zladmin {

class frmSecuritySettings : public SettingsPage {
    Q_OBJECT
public:
    explicit frmSecuritySettings(QWidget* parent);
    void Load() override;
    void Apply() override { btnApply_Click(); }

    QCheckBox chkAdminSecurity;
    QCheckBox chkClientSecurity;
    QLabel lblWarning;
    QPushButton btnApply;

public slots:
    void btnApply_Click();
};

}  // namespace zladmin
