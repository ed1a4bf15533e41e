// The import options dialog "Import Options": whether an import of the
// settings exchange files overwrites existing records (OverwriteMode 1) or
// skips them (2); 0 after Cancel or the close box. Opens with neither choice
// set. It cannot fail.
#pragma once

#include "shared/widgets/ZlForm.h"

#include <QButtonGroup>
#include <QPushButton>
#include <QRadioButton>

namespace zladmin {

class frmOverwrite : public ZlDialog {
    Q_OBJECT
public:
    frmOverwrite();
    void Load() override;

    QRadioButton Option1;
    QRadioButton Option2;
    QButtonGroup choices;
    QPushButton btnCancel;
    QPushButton btnApply;

public slots:
    void btnApply_Click();
    void btnCancel_Click();
};

}  // namespace zladmin
