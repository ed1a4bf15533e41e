// The red failure warning: "One or more messages have failed", shown by the
// send window when its failure count rises and WarningPopup is on. Closing
// it refreshes the counters without letting that refresh warn again.
#pragma once

#include "shared/widgets/ZlForm.h"

#include <QLabel>
#include <QPushButton>

namespace zlc {

class frmFailureWarning : public ZlDialog {
    Q_OBJECT
public:
    frmFailureWarning();
    void Load() override;

    QLabel Label1;
    QLabel Label2;
    QPushButton btnOK;

public slots:
    void btnOK_Click();

protected:
    void Form_Unload(int& Cancel) override;
};

}  // namespace zlc
