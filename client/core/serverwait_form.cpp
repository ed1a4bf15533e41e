#include "client/core/serverwait_form.h"

#include "shared/process/mdlZLCommonProcess.h"
#include "shared/widgets/ZlTwips.h"

#include <QPointer>
#include <QVBoxLayout>

namespace zlc {

namespace {

QPointer<serverwait_form> g_wait;

}  // namespace

serverwait_form::serverwait_form() : ZlForm(QStringLiteral("serverwait_form"))
{
    setWindowTitle(QStringLiteral("Connecting to Paging Server"));
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
    setStyleSheet(QStringLiteral("zlc--serverwait_form { border: 1px solid black; }"));
    Label1.setText(QStringLiteral("Connecting to Paging Server"));
    Label2.setText(QStringLiteral("Please Wait..."));
    auto* box = new QVBoxLayout(this);  // owned by the window
    for (QLabel* l : {&Label1, &Label2}) {
        QFont f = l->font();
        f.setBold(true);
        f.setPointSizeF(13.5);
        l->setFont(f);
        l->setAlignment(Qt::AlignCenter);
        box->addWidget(l);
    }
    setMinimumSize(ZlTwips::Size(4335, 1095));
}

void ShowServerWait()
{
    if (!g_wait)
        g_wait = new serverwait_form;  // top-level; deleted by UnloadServerWait
    mdlZLCommon::CenterForm(g_wait);
    g_wait->setCursor(Qt::WaitCursor);
    g_wait->show();
}

void UnloadServerWait()
{
    if (!g_wait)
        return;
    g_wait->unsetCursor();
    g_wait->hide();
    g_wait->deleteLater();
    g_wait = nullptr;
}

serverwait_form* ServerWait() { return g_wait; }

}  // namespace zlc
