// The wait window over the main window during long work: a small fixed box
// "   Please Wait" with one centred label `message`, placed right of the tree.
// Shown by mdlZLAdmin::ShowWait, closed by HideWait; it cannot fail.
#pragma once

#include "shared/widgets/ZlForm.h"

#include <QLabel>

namespace zladmin {

class frmMDIWait : public ZlForm {
    Q_OBJECT
public:
    explicit frmMDIWait(QWidget* parent);
    void Load() override;
    QLabel message;
};

}  // namespace zladmin
