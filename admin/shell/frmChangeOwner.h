// The owner change "Change Manager", asked while an account is deleted: the
// recipients, groups and display groups the account manages are given to the
// account named in the box (its text as typed, empty included), which clears
// ChangeOwnerPending; Cancel or the close box leave it set, and the deletion
// stops. A failing statement goes to the reporter and runs again.
#pragma once

#include "shared/widgets/ZlComboBox.h"
#include "shared/widgets/ZlForm.h"

#include <QPushButton>

namespace zladmin {

class frmSecurity;

class frmChangeOwner : public ZlDialog {
    Q_OBJECT
public:
    // formerOwner: the account being deleted.
    frmChangeOwner(frmSecurity& list, QString formerOwner);
    void Load() override;

    ZlComboBox lstAlias{nullptr, false};
    QPushButton btnApply;
    QPushButton btnCancel;

public slots:
    void btnApply_Click();
    void btnCancel_Click();

private:
    frmSecurity& list_;
    QString formerOwner_;
};

}  // namespace zladmin
