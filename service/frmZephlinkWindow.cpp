#include "service/frmZephlinkWindow.h"

#include "service/frmZephlink.h"
#include "shared/log/frmIcon.h"

#include <QCloseEvent>
#include <QEvent>
#include <QMenu>

namespace {
// Twips as the window was laid out in; 15 to the pixel.
int px(int twips) { return twips / 15; }
}  // namespace

frmZephlinkWindow::frmZephlinkWindow(frmZephlink* form) : QWidget(nullptr), form_(form)
{
    setObjectName(QStringLiteral("frmZephlinkWindow"));
    setWindowTitle(QStringLiteral("Zephlink"));
    setFixedSize(px(4440), px(705));
    Command1 = new QPushButton(QStringLiteral("Start Zephlink   Admin"), this);
    Command1->setGeometry(px(120), px(120), px(1335), px(495));
    Command2 = new QPushButton(QStringLiteral("Start Zephlink  Monitor"), this);
    Command2->setGeometry(px(1560), px(120), px(1335), px(495));
    Command3 = new QPushButton(QStringLiteral("Quit Zephlink"), this);
    Command3->setGeometry(px(3000), px(120), px(1335), px(495));
    connect(Command1, &QPushButton::clicked, form, &frmZephlink::Command1_Click);
    connect(Command2, &QPushButton::clicked, form, &frmZephlink::Command2_Click);
    connect(Command3, &QPushButton::clicked, form, &frmZephlink::Command3_Click);

    ZLsystray = new QMenu(QStringLiteral("Zephlink Systray Menu"), this);
    ZLsystray->addAction(QStringLiteral("Restore"), form, &frmZephlink::zephlink_Click)->setObjectName(QStringLiteral("zephlink"));
    ZLsystray->addAction(QStringLiteral("ZL Admin"), form, &frmZephlink::zladmin_Click)->setObjectName(QStringLiteral("zladmin"));
    ZLsystray->addAction(QStringLiteral("ZL Monitor"), form, &frmZephlink::zlmonitor_Click)->setObjectName(QStringLiteral("zlmonitor"));
    ZLsystray->addAction(QStringLiteral("Quit"), form, &frmZephlink::unload_zephlink_Click)
        ->setObjectName(QStringLiteral("unload_zephlink"));
    form->ZLsystray = ZLsystray;
}

void frmZephlinkWindow::takeIcon()
{
    if (frmIcon* icon = frmIcon::instance())
        setWindowIcon(icon->Icon());
}

void frmZephlinkWindow::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange)
        form_->Form_Resize(isMinimized());
}

void frmZephlinkWindow::closeEvent(QCloseEvent* event)
{
    // Closing the window unloads the form, as it always did: the orderly stop
    // runs and ends the program.
    event->ignore();
    form_->Form_Unload();
}
