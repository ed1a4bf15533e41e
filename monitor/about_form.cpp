#include "monitor/about_form.h"

#include "imaging/picture/stdPicEx2.h"
#include "shared/process/mdlZLCommonProcess.h"
#include "shared/widgets/ZlTwips.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>

#ifndef ZL_VERSION_TEXT
#define ZL_VERSION_TEXT "10.0.0"
#endif

namespace zlmonitor {

about_form::about_form(QWidget& owner) : ZlForm(QStringLiteral("about_form")), owner_(owner)
{
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setAttribute(Qt::WA_DeleteOnClose, false);
    setFixedSize(ZlTwips::Size(5445, 3405));
    Image1 = new ZlImage(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(ZlTwips::Rect(1320, 120, 2730, 645));
    txtMaker = new QPlainTextEdit(this);
    txtMaker->setObjectName(QStringLiteral("txtMaker"));
    txtMaker->setReadOnly(true);
    txtMaker->setFrameShape(QFrame::NoFrame);
    txtMaker->setGeometry(ZlTwips::Rect(120, 840, 5295, 1600));
    QPalette pal = txtMaker->palette();
    pal.setColor(QPalette::Base, pal.color(QPalette::Button));
    txtMaker->setPalette(pal);
    // The maker text names the product's release, fixed in the text; the
    // build's own number is lblVersion's.
    txtMaker->setPlainText(QStringLiteral("\t\t\tVersion 10.2\n\nTessarin\t\t\n\n") + kClosingLine);
    txtMaker->installEventFilter(this);
    lblVersion = new QLabel(QStringLiteral("version"), this);
    lblVersion->setObjectName(QStringLiteral("lblVersion"));
    lblVersion->setGeometry(ZlTwips::Rect(120, 2450, 1215, 255));
    btnOk = new QPushButton(QStringLiteral("OK"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setGeometry(ZlTwips::Rect(2280, 2760, 975, 375));
    setDefaultButton(btnOk);
    connect(btnOk, &QPushButton::clicked, this, &about_form::btnOk_Click);
}

void about_form::Load()
{
    // Every optional argument at its default: a managed picture on the
    // window colour; a missing file leaves the control empty.
    zlimaging::stdPicEx2 loader;
    Image1->setPicture(loader.LoadPictureEx(QCoreApplication::applicationDirPath() + QStringLiteral("/zephlink.gif")));
    mdlZLCommon::CenterForm(this);
    setWindowTitle(QStringLiteral("About ZL Monitor"));
    lblVersion->setText(QStringLiteral(ZL_VERSION_TEXT));
}

void about_form::Form_Unload(int& Cancel)
{
    (void)Cancel;
    owner_.setEnabled(true);
}

bool about_form::eventFilter(QObject* watched, QEvent* event)
{
    // The maker text is for reading: the focus moves on to OK.
    if (watched == txtMaker && event->type() == QEvent::FocusIn)
        btnOk->setFocus();
    return ZlForm::eventFilter(watched, event);
}

}  // namespace zlmonitor
