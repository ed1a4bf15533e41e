#include "client/core/frmDBPassword.h"

#include "client/core/QCNet.h"
#include "shared/process/mdlZLCommonProcess.h"
#include "shared/widgets/ZlCharLimit.h"
#include "shared/widgets/ZlTwips.h"

#include <QGridLayout>

namespace zlc {

frmDBPassword::frmDBPassword() : ZlDialog(QStringLiteral("frmDBPassword"))
{
    setWindowTitle(QStringLiteral("Database Password"));
    Label1.setText(QStringLiteral("Please enter a password to be used for access to the server's database."));
    Label1.setWordWrap(true);
    Label3.setText(QStringLiteral("Password"));
    fpassword.setObjectName(QStringLiteral("fpassword"));
    fpassword.setEchoMode(QLineEdit::Password);
    // A database password has at most 14 characters; a longer text, typed or
    // pasted, is cut as it comes.
    LimitChars(&fpassword, 14);
    btnApply.setObjectName(QStringLiteral("btnApply"));
    btnApply.setText(QStringLiteral("Apply"));
    btnCancel.setObjectName(QStringLiteral("btnCancel"));
    btnCancel.setText(QStringLiteral("Cancel"));
    auto* grid = new QGridLayout(this);  // owned by the dialog
    grid->addWidget(&Label1, 0, 0, 1, 3);
    grid->addWidget(&Label3, 1, 0);
    grid->addWidget(&fpassword, 1, 1, 1, 2);
    grid->addWidget(&btnApply, 2, 1);
    grid->addWidget(&btnCancel, 2, 2);
    setMinimumWidth(ZlTwips::ToPixels(4680));
    setDefaultButton(&btnApply);
    connect(&btnApply, &QPushButton::clicked, this, &frmDBPassword::btnApply_Click);
    connect(&btnCancel, &QPushButton::clicked, this, &frmDBPassword::btnCancel_Click);
}

void frmDBPassword::Load()
{
    mdlZLCommon::CenterForm(this);
    QCNet::RunPassword.clear();
    QCNet::DialogCancelled = false;
}

void frmDBPassword::btnApply_Click()
{
    QCNet::RunPassword = fpassword.text();
    Unload(QDialog::Accepted);
}

void frmDBPassword::btnCancel_Click()
{
    QCNet::DialogCancelled = true;
    Unload(QDialog::Rejected);
}

}  // namespace zlc
