#include "admin/shell/frmMDIWait.h"

#include "admin/shell/mdlZLAdmin.h"
#include "shared/widgets/ZlTwips.h"

namespace zladmin {

frmMDIWait::frmMDIWait(QWidget* parent) : ZlForm(QStringLiteral("frmMDIWait"), parent)
{
    setWindowTitle(QStringLiteral("   Please Wait"));
    setAutoFillBackground(true);
    resize(ZlTwips::Size(2910, 615));
    message.setParent(this);
    message.setObjectName(QStringLiteral("message"));
    message.setAlignment(Qt::AlignCenter);
    message.setFrameShape(QFrame::Panel);
    message.setGeometry(rect());
}

void frmMDIWait::Load() { mdlZLAdmin::center_on_form(this); }

}  // namespace zladmin
