#include "client/core/about_form.h"

#include "client/core/ClientWindowRegistry.h"
#include "client/core/QCNet.h"
#include "client/send/send_form.h"
#include "imaging/picture/stdPicEx2.h"
#include "shared/process/mdlZLCommonProcess.h"
#include "shared/widgets/ZlPrompt.h"
#include "shared/widgets/ZlTwips.h"

#include <QCoreApplication>
#include <QVBoxLayout>

#ifndef ZL_VERSION_TEXT
#define ZL_VERSION_TEXT "10.0.0"
#endif

namespace zlc {

about_form::about_form() : ZlDialog(QStringLiteral("about_form"))
{
    setWindowTitle(QStringLiteral("About Zephlink Client"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    Image1.setObjectName(QStringLiteral("Image1"));
    lblVersion.setObjectName(QStringLiteral("lblVersion"));
    txtInfo.setObjectName(QStringLiteral("txtInfo"));
    txtInfo.setReadOnly(true);
    txtInfo.setFocusPolicy(Qt::NoFocus);
    txtInfo.setBackgroundRole(QPalette::Button);
    Command1.setObjectName(QStringLiteral("Command1"));
    Command1.setText(QStringLiteral("OK"));
    auto* box = new QVBoxLayout(this);  // owned by the dialog
    box->addWidget(&Image1, 0, Qt::AlignCenter);
    box->addWidget(&lblVersion);
    box->addWidget(&txtInfo);
    box->addWidget(&Command1, 0, Qt::AlignCenter);
    resize(ZlTwips::Size(6615, 4710));
    setDefaultButton(&Command1);
    connect(&Command1, &QPushButton::clicked, this, [this] {
        int Cancel = 0;
        Form_Unload(Cancel);
        Unload(QDialog::Accepted);
    });
}

void about_form::Load()
{
    // As the monitor's: a managed picture on the window colour; without
    // the file the box shows no logo.
    zlimaging::stdPicEx2 loader;
    Image1.setPicture(loader.LoadPictureEx(QCoreApplication::applicationDirPath() + QStringLiteral("/zephlink.gif")));
    mdlZLCommon::CenterForm(this);
    lblVersion.setText(QStringLiteral("Zephlink Client version %1").arg(QLatin1String(ZL_VERSION_TEXT)));
    txtInfo.setPlainText(QStringLiteral("Server database: %1").arg(QCNet::Settings.DB_Dir));
}

void about_form::Form_Unload(int& Cancel)
{
    (void)Cancel;
    if (QCNet::SendForm)
        QCNet::SendForm->setVisible(true);
    QCNet::EnableSendForm();
}

void about_form::Register()
{
    QCNet::RegisterWindow(QStringLiteral("about_form"), [] {
        auto* about = new about_form;  // deletes itself when it closes
        about->setAttribute(Qt::WA_DeleteOnClose);
        about->Load();
        Prompt().ShowModeless(*about);
    });
}

}  // namespace zlc
