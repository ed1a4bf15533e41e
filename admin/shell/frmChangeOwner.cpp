/*
 * Hands everything managed by one account over to another while the first is being deleted. Load
 * offers the account names from the security table, and btnApply_Click rewrites the creator of the
 * matching users rows. The outcome reaches the deletion through ChangeOwnerPending, which a
 * finished Apply clears.
 */
#include "admin/shell/frmChangeOwner.h"

#include "admin/shell/frmSecurity.h"
#include "admin/shell/mdlZLAdmin.h"
#include "shared/db/RecordSet.h"
#include "shared/log/ErrorGuard.h"
#include "shared/process/mdlZLCommonProcess.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QLabel>

namespace zladmin {

// Owned by the Users list it is opened from and centred over it at Load.
frmChangeOwner::frmChangeOwner(frmSecurity& list, QString formerOwner)
    : ZlDialog(QStringLiteral("frmChangeOwner"), &list), list_(list), formerOwner_(std::move(formerOwner))
{
    setWindowTitle(QStringLiteral("Change Manager"));
    auto* grid = new QGridLayout(this);  // owned by the dialog
    auto* text = new QLabel(QStringLiteral("The user you are trying to delete is the primary manager for one or more "
                                           "recipients or groups.  Please select a new manager for them:"),
                            this);  // owned by the dialog
    text->setWordWrap(true);
    grid->addWidget(text, 0, 0, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("New Manager"), this), 1, 0);  // owned by the dialog
    lstAlias.setObjectName(QStringLiteral("lstAlias"));
    grid->addWidget(&lstAlias, 1, 1);
    btnApply.setObjectName(QStringLiteral("btnApply"));
    btnApply.setText(QStringLiteral("Apply"));
    btnCancel.setObjectName(QStringLiteral("btnCancel"));
    btnCancel.setText(QStringLiteral("Cancel"));
    grid->addWidget(&btnApply, 2, 0);
    grid->addWidget(&btnCancel, 2, 1);
    setDefaultButton(&btnApply);
    connect(&btnApply, &QPushButton::clicked, this, &frmChangeOwner::btnApply_Click);
    connect(&btnCancel, &QPushButton::clicked, this, &frmChangeOwner::btnCancel_Click);
}

void frmChangeOwner::Load()
{
    mdlZLCommon::center_on_form(this, &list_);
    // Emptied first, so that a second Load does not list the names twice.
    lstAlias.clear();
    auto rs = mdlZLAdmin::AdminDb->OpenRecordset(
        QStringLiteral("SELECT \"username\" FROM \"security\" ORDER BY \"username\""));
    for (; !rs->Eof(); rs->MoveNext())
        lstAlias.AddItem(rs->Fields(0).toText());
}

void frmChangeOwner::btnApply_Click()
{
    // The values fill the question marks in order, new manager first, former one second. Running
    // the statement again after a failure does no harm: it matches only rows that still name the
    // former account.
    Guarded("frmChangeOwner_btnApply", [&] {
        mdlZLAdmin::AdminDb->Execute(QStringLiteral("UPDATE \"users\" SET \"creator\" = ? WHERE \"creator\" = ?"), -1,
                                     {lstAlias.currentText(), formerOwner_});
    });
    QCoreApplication::processEvents();
    // Cleared after the update and before Unload, so the flag is already down when the dialog
    // closes.
    ChangeOwnerPending = false;
    Unload(QDialog::Accepted);
}

// Leaves ChangeOwnerPending untouched, which tells the deletion to stop.
void frmChangeOwner::btnCancel_Click() { Unload(QDialog::Rejected); }

}  // namespace zladmin
