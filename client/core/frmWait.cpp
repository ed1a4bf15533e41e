#include "client/core/frmWait.h"

#include "shared/widgets/ZlTwips.h"

#include <QVBoxLayout>

namespace zlc {

frmWait::frmWait() : ZlForm(QStringLiteral("frmWait"))
{
    setWindowTitle(QStringLiteral("Wait"));
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
    setCursor(Qt::WaitCursor);
    setStyleSheet(QStringLiteral("zlc--frmWait { border: 1px solid black; }"));
    Label1.setText(QStringLiteral("Please Wait"));
    Label1.setAlignment(Qt::AlignCenter);
    QFont bold = Label1.font();
    bold.setBold(true);
    bold.setPointSizeF(12);
    Label1.setFont(bold);
    auto* box = new QVBoxLayout(this);  // owned by the window
    box->addWidget(&Label1);
    setMinimumSize(ZlTwips::Size(1575, 525));
}

}  // namespace zlc
