// The account list "Users": the `security` accounts by name with Add, Edit,
// Delete and Close. Delete asks first, has recipients and groups that the
// account manages moved to another manager (frmChangeOwner; cancelled: nothing
// is deleted), writes the audit row and removes the account. Database
// failures go to the reporter ("frmSecurity_load", "frmSecurity_btnDelete")
// and run again.
#pragma once

#include "shared/widgets/ZlForm.h"
#include "shared/widgets/ZlList.h"

#include <QLabel>
#include <QPushButton>

namespace zladmin {

// True while recipients or groups still name the account being deleted as
// their manager; cleared by the owner change's Apply.
inline bool ChangeOwnerPending = false;

class frmSecurity : public ZlDialog {
    Q_OBJECT
public:
    explicit frmSecurity(QWidget* parent = nullptr);
    void Load() override;

    // The account of the list's own selection; "" when none.
    QString SelectedListName() const;
    // The account of the row last chosen; "" when none.
    QString ChosenName() const;
    void AppendName(const QString& name) { lstUsername.AddItem(name); }

    ZlList lstUsername;
    QPushButton btnAdd;
    QPushButton btnEdit;
    QPushButton btnDelete;
    QPushButton btnCancel;
    QLabel lblNote;

public slots:
    void lstUsername_Click(int row);
    void btnAdd_Click();
    void btnEdit_Click();
    void btnDelete_Click();
    void btnCancel_Click();

private:
    void RunAccountDialog();
    bool OwnsObjects(const QString& name);
    int selectedRow_ = -1;
};

}  // namespace zladmin
