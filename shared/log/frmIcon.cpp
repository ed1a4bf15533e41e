/*
 * Makes one hidden window on demand and hands out the same one until it is deleted.
 */
#include "shared/log/frmIcon.h"

#include <QApplication>
#include <QPointer>
#include <QStyle>

frmIcon::frmIcon() : QWidget(nullptr)
{
    setObjectName(QStringLiteral("frmIcon"));
    QIcon icon = QApplication::windowIcon();
    if (icon.isNull())
        icon = style()->standardIcon(QStyle::SP_MessageBoxWarning);
    setWindowIcon(icon);
}

frmIcon* frmIcon::instance()
{
    // A QPointer turns null once the form is deleted, so a later call never returns a dangling
    // pointer.
    static QPointer<frmIcon> form;
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return nullptr;
    if (!form) {
        form = new frmIcon;
        // Goes with the application, never shown.
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, form.data(), &QObject::deleteLater);
    }
    return form;
}
