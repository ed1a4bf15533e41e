// The client's "Please Wait" window: a small borderless window with the
// hourglass and one bold line, shown over the send window while a long
// query runs (QCNet::ShowWait, QCNet::HideWait).
#pragma once

#include "shared/widgets/ZlForm.h"

#include <QLabel>

namespace zlc {

class frmWait : public ZlForm {
    Q_OBJECT
public:
    frmWait();
    QLabel Label1;
};

}  // namespace zlc
