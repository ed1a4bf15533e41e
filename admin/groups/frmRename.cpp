#include "admin/groups/frmRename.h"

#include "admin/shell/mdlZLAdmin.h"
#include "admin/shell/tadmin.h"
#include "shared/process/mdlZLCommonProcess.h"
#include "shared/text/RecipientKeys.h"
#include "shared/text/ZlText.h"
#include "shared/widgets/ZlFocus.h"
#include "shared/widgets/ZlPrompt.h"
#include "shared/widgets/ZlTwips.h"

#include <QApplication>
#include <QGridLayout>

namespace zladmin {

frmRename::frmRename(QWidget* parent) : ZlDialog(QStringLiteral("frmRename"), parent)
{
    setWindowTitle(QStringLiteral("Rename"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    resize(ZlTwips::Size(4500, 2200));
    lblNewFullName.setText(QStringLiteral("New Full Name"));
    lblNewName.setText(QStringLiteral("New Recipient Name"));
    btnRename.setText(QStringLiteral("Rename"));
    btnCancel.setText(QStringLiteral("Cancel"));
    lblNewFullName.setObjectName(QStringLiteral("lblNewFullName"));
    txtNewFullName.setObjectName(QStringLiteral("txtNewFullName"));
    lblNewName.setObjectName(QStringLiteral("lblNewName"));
    txtNewName.setObjectName(QStringLiteral("txtNewName"));
    btnRename.setObjectName(QStringLiteral("btnRename"));
    btnCancel.setObjectName(QStringLiteral("btnCancel"));
    auto* grid = new QGridLayout(this);  // owned by the dialog
    grid->addWidget(&lblNewFullName, 0, 0, 1, 2);
    grid->addWidget(&txtNewFullName, 1, 0, 1, 2);
    grid->addWidget(&lblNewName, 2, 0, 1, 2);
    grid->addWidget(&txtNewName, 3, 0, 1, 2);
    grid->addWidget(&btnRename, 4, 0);
    grid->addWidget(&btnCancel, 4, 1);
    // The full name comes first on the window.
    setTabOrder(&txtNewFullName, &txtNewName);
    setTabOrder(&txtNewName, &btnRename);
    setTabOrder(&btnRename, &btnCancel);
    setDefaultButton(&btnRename);
    connect(&btnRename, &QPushButton::clicked, this, &frmRename::btnRename_Click);
    connect(&btnCancel, &QPushButton::clicked, this, &frmRename::btnCancel_Click);
    OnLostFocus(&txtNewFullName, [this] { txtNewFullName_LostFocus(); });
}

void frmRename::Load()
{
    setWindowIcon(QApplication::windowIcon());
    mdlZLCommon::center_on_form(this, MainWindow());
    mdlZLAdmin::RenameNewName.clear();
    mdlZLAdmin::RenameNewFullName.clear();
}

void frmRename::showEvent(QShowEvent* event)
{
    ZlDialog::showEvent(event);
    txtNewFullName.setFocus();
    txtNewFullName.setSelection(0, int(txtNewFullName.text().size()));
}

void frmRename::txtNewFullName_LostFocus()
{
    txtNewFullName.setText(ZlText::CutChars(txtNewFullName.text().trimmed(), 40));
}

void frmRename::btnRename_Click()
{
    mdlZLAdmin::RenameNewFullName = txtNewFullName.text();
    const QString key = ZlText::CutChars(txtNewName.text().trimmed(), 40).toLower();
    // The add pages' key rule ("." and ".." refused too: they would name the
    // folder itself or its parent once the key becomes a mailbox or web
    // folder), the refused letter named.
    if (!RecipientKeys::RefusedCharacter(key).isEmpty()) {
        MsgBox(RecipientKeys::IllegalCharactersText(key), ZlButtons::OK, QStringLiteral("Bad Recipient"));
        return;
    }
    if (mdlZLAdmin::RenameNewFullName.contains(QLatin1Char('(')) ||
        mdlZLAdmin::RenameNewFullName.contains(QLatin1Char(')'))) {
        mdlZLAdmin::HideWait();
        MsgBox(QStringLiteral("Illegal Characters in Full Name"), ZlButtons::OK, QStringLiteral("Bad Full Name"));
        return;
    }
    if (RecipientKeys::ReservedEnding(key)) {
        mdlZLAdmin::HideWait();
        MsgBox(QStringLiteral("Illegal Short Name"), ZlButtons::OK, QStringLiteral("Illegal Short Name"));
        return;
    }
    mdlZLAdmin::RenameNewName = key;
    Unload(QDialog::Accepted);
}

void frmRename::btnCancel_Click()
{
    mdlZLAdmin::RenameNewName.clear();
    mdlZLAdmin::RenameNewFullName.clear();
    Unload(QDialog::Rejected);
}

}  // namespace zladmin
