// Adds (AddMode) or edits one pair of the lookup dialog's list: Data In cut
// to 240 characters, Data Out to 5000, when left and at Apply. An add with
// an empty Data In adds nothing. It writes only the list; nothing fails.
#pragma once

#include "shared/widgets/ZlForm.h"

#include <QLabel>
#include <QLineEdit>

namespace zladmin {

class frmLookup;

class frmAddLookup : public ZlDialog {
    Q_OBJECT
public:
    frmAddLookup(frmLookup& list, QWidget* parent);
    void Load() override;

    QLabel lblDataIn, lblDataOut;
    QLineEdit txtDataIn, txtDataOut;
    QPushButton bntCancel, btnApply;

public slots:
    void btnApply_Click();

private:
    frmLookup& list_;
    int row_ = -1;  // the row being edited
};

}  // namespace zladmin
