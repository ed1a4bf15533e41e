// The "Cancel Messages" panel: cancels whole classes of unsent messages
// (pending, scheduled, repeating and, for recipients, local) of all carriers,
// one carrier, all recipients, one recipient, all groups or one group, as
// MessageScope and SelectedNodeText say. Rows a connector holds are left to
// it; a failing statement or such a row gives the "locked" report, and the
// other statements still run. It asks nothing and writes no audit row.
#pragma once

#include "shared/widgets/ZlForm.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>

namespace zladmin {

class frmCancelMessages : public ZlForm {
    Q_OBJECT
public:
    explicit frmCancelMessages(QWidget* parent);
    void Load() override;

    QLabel Label1;
    QCheckBox chkPending;
    QCheckBox chkScheduled;
    QCheckBox chkRepeating;
    QCheckBox chkLocal;
    QPushButton btnOK;
    QPushButton btnCancel;

public slots:
    void btnOK_Click();
    void btnCancel_Click();
};

}  // namespace zladmin
