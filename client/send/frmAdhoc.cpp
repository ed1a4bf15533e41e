#include "client/send/frmAdhoc.h"

#include "client/core/QCNet.h"
#include "client/send/send_form.h"
#include "shared/process/mdlZLCommonProcess.h"

#include <QGridLayout>

namespace zlc {

frmAdhoc::frmAdhoc() : ZlDialog(QStringLiteral("frmAdhoc"))
{
    setWindowTitle(QStringLiteral("Ad-Hoc Recipient"));
    Label1.setText(QStringLiteral("Enter the PIN or ID of the recipient:"));
    txtPin.setObjectName(QStringLiteral("txtPin"));
    txtPin.setMaxLength(80);
    btnOK.setObjectName(QStringLiteral("btnOK"));
    btnOK.setText(QStringLiteral("OK"));
    btnCancel.setObjectName(QStringLiteral("btnCancel"));
    btnCancel.setText(QStringLiteral("Cancel"));
    auto* grid = new QGridLayout(this);  // owned by the dialog
    grid->addWidget(&Label1, 0, 0, 1, 2);
    grid->addWidget(&txtPin, 1, 0, 1, 2);
    grid->addWidget(&btnOK, 2, 0);
    grid->addWidget(&btnCancel, 2, 1);
    setDefaultButton(&btnOK);
    setCancelButton(&btnCancel);
    connect(&btnOK, &QPushButton::clicked, this, &frmAdhoc::btnOK_Click);
    connect(&btnCancel, &QPushButton::clicked, this, &frmAdhoc::btnCancel_Click);
}

void frmAdhoc::Load()
{
    if (QCNet::SendForm)
        QCNet::SendForm->AdhocPin.clear();
    mdlZLCommon::CenterForm(this);
}

void frmAdhoc::btnOK_Click()
{
    if (QCNet::SendForm)
        QCNet::SendForm->AdhocPin = txtPin.text().trimmed().left(80);
    Unload(QDialog::Accepted);
}

void frmAdhoc::btnCancel_Click()
{
    if (QCNet::SendForm)
        QCNet::SendForm->AdhocPin.clear();
    Unload(QDialog::Rejected);
}

}  // namespace zlc
