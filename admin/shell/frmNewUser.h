// The account dialog "New User" / "Edit User": one `security` row with its thirteen rights, alias,
// display group, sender, station and presets file. Apply adds or updates the account and writes
// the audit row. Passwords are never shown: an empty field keeps the stored one. A password the
// scramble cannot keep (outside Windows-1252, too long) is refused with a box. Database failures
// go to the reporter ("frmNewUser_btnApply").
#pragma once

#include "shared/widgets/ZlComboBox.h"
#include "shared/widgets/ZlForm.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>

#include <array>

class QGridLayout;

namespace zladmin {

class frmSecurity;

class frmNewUser : public ZlDialog {
    Q_OBJECT
public:
    // Adds when the list has no selection, else edits the selected account.
    explicit frmNewUser(frmSecurity& list);
    void Load() override;

    // The rights mask of the thirteen boxes, ticked counts whether enabled or not.
    qint32 RightsMask() const;

    QLineEdit txtUsername;
    QCheckBox chkUseWinPassword;
    QLineEdit txtPassword;
    ZlComboBox lstAlias;
    ZlComboBox lstDisplayGroup;
    QLineEdit txtSender;
    QLineEdit txtStation;
    QLineEdit txtPresetMsgFile;
    QCheckBox chkAdmin, chkInterfaces, chkConnectors, chkCarriers, chkAllRecipients, chkOwnRecipients, chkAllGroups,
        chkOwnGroups, chkAllDisplayGroups, chkOwnDisplayGroups, chkReports, chkClientAdmin, chkClient;
    QPushButton btnApply;
    QPushButton btnCancel;

public slots:
    void btnApply_Click();
    void btnCancel_Click();
    void chkAdmin_Click();
    void chkAllRecipients_Click();
    void chkAllGroups_Click();
    void chkAllDisplayGroups_Click();
    void chkClientAdmin_Click();
    void chkUseWinPassword_Click();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::array<QCheckBox*, 13> rightsBoxes();
    void buildRights(QGridLayout* grid, int row);
    void fillLists();
    void fillFromAccount(const QString& name);
    bool passwordRefused();
    QString passwordToStore() const;
    void store(const QString& name);
    // The leave rules of the fields, again at Apply (Enter skips the leave).
    void ApplyFieldRules();
    void ClampStation();

    frmSecurity& list_;
    bool editing_ = false;
    QString storedPassword_;  // scrambled, as read
};

}  // namespace zladmin
