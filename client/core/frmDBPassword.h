// "Database Password": asks for the database server's password after it
// refused the client. The typed password serves this run only; it is never
// stored (a password already stored in the settings is still read). Cancel
// sets DialogCancelled, and start-up ends.
#pragma once

#include "shared/widgets/ZlForm.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace zlc {

class frmDBPassword : public ZlDialog {
    Q_OBJECT
public:
    frmDBPassword();
    void Load() override;

    QLabel Label1;
    QLabel Label3;
    QLineEdit fpassword;
    QPushButton btnApply;
    QPushButton btnCancel;

public slots:
    void btnApply_Click();
    void btnCancel_Click();
};

}  // namespace zlc
