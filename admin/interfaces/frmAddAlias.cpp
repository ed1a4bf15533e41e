#include "admin/interfaces/frmAddAlias.h"

#include "admin/interfaces/InterfacePages.h"
#include "admin/interfaces/frmAliases.h"
#include "admin/shell/PageSteps.h"
#include "admin/shell/mdlZLAdmin.h"
#include "shared/db/DBObject.h"
#include "shared/db/MailboxNames.h"
#include "shared/db/RecordSet.h"
#include "shared/files/MailboxFolders.h"
#include "shared/log/ErrorGuard.h"
#include "shared/widgets/ZlPrompt.h"
#include "shared/widgets/ZlTwips.h"

#include <QFileInfo>
#include <QGridLayout>

namespace zladmin {

frmAddAlias::frmAddAlias(frmAliases& list, QWidget* parent)
    : ZlDialog(QStringLiteral("frmAddAlias"), parent), list_(list)
{
    setWindowTitle(QStringLiteral("Add Alias"));
    resize(ZlTwips::Size(4200, 1300));
    auto* grid = new QGridLayout(this);  // owned by the dialog
    AddBoxRows(*grid, 0, {{&lblAlias, "Alias", &fAlias, "fAlias"}});
    AddButtonRow(*grid, 1, {{&btnCancel, "btnCancel", "Cancel"}, {&btnApply, "btnApply", "Apply"}});
    setDefaultButton(&btnApply);
    setCancelButton(&btnCancel);
    connect(&btnCancel, &QPushButton::clicked, this, [this] { Unload(QDialog::Rejected); });
    connect(&btnApply, &QPushButton::clicked, this, &frmAddAlias::btnApply_Click);
}

void frmAddAlias::Load() { CenterOver(*this, &list_); }

void frmAddAlias::btnApply_Click()
{
    ResetErrorCounters();
    const QString alias = fAlias.text().trimmed();
    fAlias.setText(alias);
    if (alias.isEmpty()) {
        // The folder an empty alias names is the mailboxes folder itself:
        // taken once it is there.
        if (QFileInfo(MailboxFolders::BoxesDir()).isDir())
            MsgBox(QStringLiteral("That mailbox name is already in use"), ZlButtons::OK,
                   QStringLiteral("Duplicate Mailbox"));
        else
            Unload(QDialog::Rejected);
        return;
    }
    // An alias is a mailbox name to the mail server: one it refuses at RCPT
    // would take no mail.
    if (const QString why = MailboxFolders::NameRefusal(alias); !why.isEmpty()) {
        MsgBox(why, ZlButtons::OK, QStringLiteral("Invalid Mailbox"));
        return;
    }
    // The alias files hold one byte a character: a name without its byte
    // would read back as another mailbox's.
    const QString inMailbox = MailboxFolders::Unstorable(list_.Mailbox());
    const QString inAlias = MailboxFolders::Unstorable(alias);
    if (!inMailbox.isEmpty() || !inAlias.isEmpty()) {
        MsgBox(inMailbox.isEmpty() ? AliasNameRefusal(inAlias) : AliasOwnerRefusal(inMailbox), ZlButtons::OK,
               QStringLiteral("Invalid Mailbox"));
        return;
    }
    const bool taken = Guarded("frmAddAlias_btnApply", [&] {
        return MailboxNames::LocalOwner(*mdlZLAdmin::AdminDb, alias).has_value();
    });
    if (taken || QFileInfo::exists(MailboxFolders::Folder(alias))) {
        MsgBox(QStringLiteral("That mailbox name is already in use"), ZlButtons::OK,
               QStringLiteral("Duplicate Mailbox"));
        return;
    }
    AddCells(list_.lstAliases, {alias});
    list_.lstAliases.setCurrentItem(nullptr);
    Unload(QDialog::Accepted);
}

}  // namespace zladmin
