#include "monitor/frmWarningPopup.h"

#include "shared/forms/ZlMainForm.h"
#include "shared/widgets/ZlTwips.h"

#include <QGuiApplication>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>

namespace zlmonitor {

namespace {
QPointer<frmWarningPopup> popup;
}

frmWarningPopup::frmWarningPopup() : ZlForm(QStringLiteral("frmWarningPopup"))
{
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setWindowTitle(QStringLiteral("ZL Monitor Warning"));
    setFixedSize(ZlTwips::Size(5550, 1785));
    txtWarning = new QLineEdit(this);
    txtWarning->setObjectName(QStringLiteral("txtWarning"));
    txtWarning->setReadOnly(true);
    txtWarning->setFrame(false);
    txtWarning->setAlignment(Qt::AlignCenter);
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPointSizeF(9.75);
    font.setBold(true);
    txtWarning->setFont(font);
    QPalette pal = txtWarning->palette();
    pal.setColor(QPalette::Base, pal.color(QPalette::Button));
    txtWarning->setPalette(pal);
    txtWarning->setGeometry(ZlTwips::Rect(0, 480, 5535, 495));
    btnOk = new QPushButton(QStringLiteral("OK"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setGeometry(ZlTwips::Rect(2280, 1200, 975, 375));
    setDefaultButton(btnOk);
    connect(btnOk, &QPushButton::clicked, this, &frmWarningPopup::btnOk_Click);
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center() - rect().center());
}

void frmWarningPopup::btnOk_Click()
{
    setWindowFlag(Qt::WindowStaysOnTopHint, false);
    hide();
    Unload();
}

frmWarningPopup* frmWarningPopup::Current() { return popup && !popup->Unloaded() ? popup.data() : nullptr; }

void frmWarningPopup::ShowWarning(const QString& text)
{
    if (!Current())
        popup = new frmWarningPopup;
    popup->setWindowState(Qt::WindowNoState);
    popup->txtWarning->setText(text);
    popup->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    popup->move(0, 0);
    popup->show();
    popup->raise();
}

}  // namespace zlmonitor
