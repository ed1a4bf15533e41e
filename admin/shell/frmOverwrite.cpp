#include "admin/shell/frmOverwrite.h"

#include "admin/shell/mdlZLAdmin.h"
#include "admin/shell/tadmin.h"
#include "shared/process/mdlZLCommonProcess.h"
#include "shared/widgets/ZlPrompt.h"

#include <QGridLayout>

namespace zladmin {

// Owned as every box is, so that it stays above the window it speaks for;
// its Load centres it over the main window.
frmOverwrite::frmOverwrite() : ZlDialog(QStringLiteral("frmOverwrite"), PromptOwner())
{
    setWindowTitle(QStringLiteral("Import Options"));
    Option1.setObjectName(QStringLiteral("Option1"));
    Option1.setText(QStringLiteral("Import overwrites existing records"));
    Option2.setObjectName(QStringLiteral("Option2"));
    Option2.setText(QStringLiteral("Import skips existing records"));
    choices.addButton(&Option1);
    choices.addButton(&Option2);
    btnCancel.setObjectName(QStringLiteral("btnCancel"));
    btnCancel.setText(QStringLiteral("Cancel"));
    btnApply.setObjectName(QStringLiteral("btnApply"));
    btnApply.setText(QStringLiteral("Apply"));
    auto* grid = new QGridLayout(this);  // owned by the dialog
    grid->addWidget(&Option1, 0, 0, 1, 2);
    grid->addWidget(&Option2, 1, 0, 1, 2);
    grid->addWidget(&btnCancel, 2, 0);
    grid->addWidget(&btnApply, 2, 1);
    setTabOrder(&Option1, &Option2);
    setTabOrder(&Option2, &btnApply);
    setTabOrder(&btnApply, &btnCancel);
    setDefaultButton(&btnApply);
    connect(&btnApply, &QPushButton::clicked, this, &frmOverwrite::btnApply_Click);
    connect(&btnCancel, &QPushButton::clicked, this, &frmOverwrite::btnCancel_Click);
}

void frmOverwrite::Load()
{
    if (auto* main = MainWindow())
        mdlZLCommon::center_on_form(this, main);
    mdlZLAdmin::OverwriteMode = 0;
}

void frmOverwrite::btnApply_Click()
{
    mdlZLAdmin::OverwriteMode = Option1.isChecked() ? 1 : 2;
    Unload(QDialog::Accepted);
}

void frmOverwrite::btnCancel_Click()
{
    mdlZLAdmin::OverwriteMode = 0;
    Unload(QDialog::Rejected);
}

}  // namespace zladmin
