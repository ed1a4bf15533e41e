// The ad-hoc entry window: asks for the PIN or ID of an ad-hoc recipient
// (at most 80 characters) and leaves it in the send window's AdhocPin;
// Cancel leaves it empty.
#pragma once

#include "shared/widgets/ZlForm.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace zlc {

class frmAdhoc : public ZlDialog {
    Q_OBJECT
public:
    frmAdhoc();
    void Load() override;

    QLabel Label1;
    QLineEdit txtPin;
    QPushButton btnOK;
    QPushButton btnCancel;

public slots:
    void btnOK_Click();
    void btnCancel_Click();
};

}  // namespace zlc
