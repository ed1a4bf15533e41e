// The dial-up networking page of the mail interface: the switch, the dial-up
// entry (offered from the machine's pppd peers, or typed), the entry's
// password (kept scrambled, shown as stars, never logged) and the
// coordination with connector 1. Failures go to the reporter ("frmDUN ...").
#pragma once

#include "admin/shell/SettingsPage.h"
#include "shared/widgets/ZlComboBox.h"

#include <QCheckBox>
#include <QLabel>

namespace zladmin {

class frmDUN : public SettingsPage {
    Q_OBJECT
public:
    explicit frmDUN(QWidget* parent);
    void Load() override;
    void Apply() override { btnApply_Click(); }

    QCheckBox fUseDUN, fSynchronize;
    QLabel lblAccount, lblPassword;
    ZlComboBox fAccount;
    QLineEdit fPassword;
    QPushButton btnApply;

public slots:
    void btnApply_Click();
};

}  // namespace zladmin
