#include "admin/interfaces/frmAliases.h"

#include "admin/interfaces/InterfacePages.h"
#include "admin/interfaces/frmAddAlias.h"
#include "admin/interfaces/frmEditMail.h"
#include "admin/shell/PageSteps.h"
#include "admin/shell/mdlZLAdmin.h"
#include "admin/shell/tadmin.h"
#include "admin/shell/treeform.h"
#include "shared/files/MailboxFolders.h"
#include "shared/log/ErrorGuard.h"
#include "shared/widgets/ZlPrompt.h"
#include "shared/widgets/ZlTwips.h"

#include <QGridLayout>

namespace zladmin {

frmAliases::frmAliases(const QString& mailbox, QWidget* parent, const QString& stored)
    : ZlDialog(QStringLiteral("frmAliases"), parent), mailbox_(mailbox), stored_(stored)
{
    setWindowTitle(QStringLiteral("Email Aliases"));
    resize(ZlTwips::Size(4200, 3600));
    auto* grid = new QGridLayout(this);  // owned by the dialog
    lstAliases.setObjectName(QStringLiteral("lstAliases"));
    lstAliases.setColumns({QStringLiteral("Aliases")});
    lstAliases.setSelectionMode(QAbstractItemView::ExtendedSelection);
    grid->addWidget(&lstAliases, 0, 0, 1, 4);
    AddButtonRow(*grid, 1,
                 {{&btnAdd, "btnAdd", "Add"},
                  {&btnDelete, "btnDelete", "Delete"},
                  {&btnCancel, "btnCancel", "Cancel"},
                  {&btnApply, "btnApply", "Apply"}});
    setDefaultButton(&btnApply);
    setCancelButton(&btnCancel);
    connect(&btnAdd, &QPushButton::clicked, this, &frmAliases::btnAdd_Click);
    connect(&btnDelete, &QPushButton::clicked, this, &frmAliases::btnDelete_Click);
    connect(&btnCancel, &QPushButton::clicked, this, [this] { Unload(QDialog::Rejected); });
    connect(&btnApply, &QPushButton::clicked, this, &frmAliases::btnApply_Click);
}

void frmAliases::OpenModeless(QWidget* owner, int)
{
    treeform* form = MainWindow() ? MainWindow()->tree() : nullptr;
    auto* page = form ? qobject_cast<frmEditMail*>(form->CurrentPanel()) : nullptr;
    // Without the mail page there is no mailbox: the window lists and writes nothing.
    auto* window = new frmAliases(page ? page->fmailbox.text().trimmed() : QString(), owner,
                                  page ? page->StoredName() : QString());  // deleted when it closes
    connect(window, &QDialog::finished, window, &QObject::deleteLater);
    window->Load();
    Prompt().ShowModeless(*window);
}

void frmAliases::Load()
{
    ResetErrorCounters();
    CenterOver(*this, MainWindow());
    lstAliases.Clear();
    FolderStep("frmAliases_load",
               [&](MailboxFolders::FailureOut failure) { return MailboxFolders::ReadAliases(mailbox_, lstOriginal, failure); });
    QStringList sorted = lstOriginal;
    sorted.sort(Qt::CaseInsensitive);
    for (const QString& alias : sorted)
        AddCells(lstAliases, {alias});
}

void frmAliases::btnAdd_Click()
{
    frmAddAlias dialog(*this, this);
    dialog.Load();
    Prompt().RunModal(dialog);
}

void frmAliases::btnDelete_Click()
{
    ResetErrorCounters();
    Guarded("frmAliases_btnDelete", [&] { RemoveSelectedRows(lstAliases); });
}

void frmAliases::btnApply_Click()
{
    using MailboxFolders::FailureOut;
    constexpr const char* procedure = "frmAliases_btnApply";
    ResetErrorCounters();
    // No mailbox (the window opened without the mail page) or a name the
    // page would refuse: nothing to write.
    if (!MailboxFolders::IsSafeName(mailbox_)) {
        Unload(QDialog::Accepted);
        return;
    }
    // Every alias listed is written again as it stands: one loaded from the
    // file came by the folders' own rule (a backup, an import or an older
    // release may have stored "a@b" or "$z"), and one added here met the
    // rule for new names in the Add dialog. Only an alias taken off the list
    // loses its folder below.
    QStringList aliases;
    for (const QStringList& cells : ListRows(lstAliases))
        aliases << cells.value(0);
    // The page's box may hold a new name its Apply refuses: the alias files
    // would make a mailbox of it that takes no mail. The stored name is
    // judged as the page judges it, by the file-name rule.
    if (const QString why = MailboxFolders::KeptNameRefusal(mailbox_, stored_); !aliases.isEmpty() && !why.isEmpty()) {
        MsgBox(why, ZlButtons::OK, QStringLiteral("Invalid Mailbox"));
        return;
    }
    // Aliases an older release listed for a mailbox the alias files cannot
    // name may be removed, never written again.
    const QString unstorable = MailboxFolders::Unstorable(mailbox_);
    if (!aliases.isEmpty() && !unstorable.isEmpty()) {
        MsgBox(AliasOwnerRefusal(unstorable), ZlButtons::OK, QStringLiteral("Invalid Mailbox"));
        return;
    }
    // A mailbox folder the home's rule refuses is told and left as it is:
    // nothing is written through it, and no alias folder is removed for a
    // list that was never read.
    if (!FolderStep(procedure,
                    [&](FailureOut failure) { return MailboxFolders::WriteAliases(mailbox_, aliases, failure); })) {
        Unload(QDialog::Rejected);
        return;
    }
    for (const QString& alias : aliases)
        FolderStep(procedure, [&](FailureOut failure) { return MailboxFolders::WriteAlias(alias, mailbox_, failure); });
    for (const QString& alias : lstOriginal)
        if (!aliases.contains(alias))
            FolderStep(procedure, [&](FailureOut failure) { return MailboxFolders::RemoveAlias(alias, failure); });
    Unload(QDialog::Accepted);
}

}  // namespace zladmin
