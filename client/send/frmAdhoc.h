// The ad-hoc entry window: asks for the PIN or ID of an ad-hoc recipient and
// leaves it, untrimmed and cut to 80 characters, in the send window's
// AdhocPin; Cancel leaves it empty. The send window's polling stops while
// the window is open and starts again however it closes.
#pragma once

#include "shared/widgets/ZlForm.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace zlc {

class frmAdhoc : public ZlDialog {
    Q_OBJECT
public:
    // The longest PIN the window hands on.
    static constexpr int kLongestPin = 80;

    frmAdhoc();
    void Load() override;
    void done(int result) override;

    QLabel Label1;
    QLabel Label2;
    QLineEdit fpin;
    QPushButton btnApply;
    QPushButton btnCancel;

public slots:
    void btnApply_Click();
    void btnCancel_Click();
};

}  // namespace zlc
