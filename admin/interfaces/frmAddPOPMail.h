// Adds (AddMode) or edits one collection account of frmPOPMail's list: POP
// mailbox, password (cut to 80, shown as stars), server and whether
// collected mail is removed from the server. A blank mailbox or server is
// refused silently, for Edit as for Add. It writes only the list.
#pragma once

#include "shared/widgets/ZlForm.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>

namespace zladmin {

class frmPOPMail;

class frmAddPOPMail : public ZlDialog {
    Q_OBJECT
public:
    frmAddPOPMail(frmPOPMail& list, QWidget* parent);
    void Load() override;

    QLabel lblMailbox, lblPassword, lblServer;
    QLineEdit fPOPMailbox, fPOPPassword, fPOPServer;
    QCheckBox fRemove;
    QPushButton btnApply, btnCancel;

public slots:
    void btnApply_Click();

private:
    frmPOPMail& list_;
    int row_ = -1;
};

}  // namespace zladmin
