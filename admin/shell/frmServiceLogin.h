// The service-account dialog "NT Service Login Information": the account the
// services are to run under (blank: the system account). The password field
// is kept for the dialog's sake only: a unit needs none, so it is dropped on
// Apply, never kept, passed or stored. Cancel sets DialogCancelled; the close
// box does not and leaves the account of the previous use. Nothing fails.
#pragma once

#include "shared/widgets/ZlForm.h"

#include <QLineEdit>
#include <QPushButton>

namespace mdlZLAdmin {
// The account entered last in this run, blanks trimmed; "" at start.
inline QString ServiceAccountName;
}  // namespace mdlZLAdmin

namespace zladmin {

class frmServiceLogin : public ZlDialog {
    Q_OBJECT
public:
    explicit frmServiceLogin(QWidget* parent = nullptr);
    void Load() override;

    QLineEdit faccount;
    QLineEdit fpassword;
    QPushButton btnApply;
    QPushButton btnCancel;

public slots:
    void btnApply_Click();
    void btnCancel_Click();
};

}  // namespace zladmin
