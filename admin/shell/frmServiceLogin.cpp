#include "admin/shell/frmServiceLogin.h"

#include "admin/shell/mdlZLAdmin.h"
#include "admin/shell/tadmin.h"
#include "shared/process/mdlZLCommonProcess.h"

#include <QGridLayout>
#include <QLabel>

namespace zladmin {

// Owned by the page it is opened from, so that it stays above the main
// window its Load centres it over.
frmServiceLogin::frmServiceLogin(QWidget* parent) : ZlDialog(QStringLiteral("frmServiceLogin"), parent)
{
    setWindowTitle(QStringLiteral("NT Service Login Information"));
    auto* grid = new QGridLayout(this);  // owned by the dialog
    auto* note = new QLabel(QStringLiteral("Leave these fields blank to use the built in System Account.  Otherwise, "
                                           "provide a user account and password that has the neccessary rights for "
                                           "Zephlink to operate (please refer to the help file)."),
                            this);  // owned by the dialog
    note->setWordWrap(true);
    grid->addWidget(note, 0, 0, 1, 2);
    faccount.setObjectName(QStringLiteral("faccount"));
    fpassword.setObjectName(QStringLiteral("fpassword"));
    fpassword.setEchoMode(QLineEdit::Password);
    grid->addWidget(new QLabel(QStringLiteral("Account"), this), 1, 0);   // owned by the dialog
    grid->addWidget(&faccount, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("Password"), this), 2, 0);  // owned by the dialog
    grid->addWidget(&fpassword, 2, 1);
    btnApply.setObjectName(QStringLiteral("btnApply"));
    btnApply.setText(QStringLiteral("Apply"));
    btnCancel.setObjectName(QStringLiteral("btnCancel"));
    btnCancel.setText(QStringLiteral("Cancel"));
    grid->addWidget(&btnApply, 3, 0);
    grid->addWidget(&btnCancel, 3, 1);
    setDefaultButton(&btnApply);
    connect(&btnApply, &QPushButton::clicked, this, &frmServiceLogin::btnApply_Click);
    connect(&btnCancel, &QPushButton::clicked, this, &frmServiceLogin::btnCancel_Click);
}

void frmServiceLogin::Load()
{
    if (auto* main = MainWindow())
        mdlZLCommon::center_on_form(this, main);
    mdlZLAdmin::DialogCancelled = false;
}

void frmServiceLogin::btnApply_Click()
{
    mdlZLAdmin::ServiceAccountName = faccount.text().trimmed();
    fpassword.clear();  // a unit runs under an account without its password
    Unload(QDialog::Accepted);
}

void frmServiceLogin::btnCancel_Click()
{
    mdlZLAdmin::DialogCancelled = true;
    fpassword.clear();
    Unload(QDialog::Rejected);
}

}  // namespace zladmin
