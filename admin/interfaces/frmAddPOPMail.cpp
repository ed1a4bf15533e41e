#include "admin/interfaces/frmAddPOPMail.h"

#include "admin/interfaces/InterfacePages.h"
#include "admin/interfaces/frmPOPMail.h"
#include "admin/shell/mdlZLAdmin.h"
#include "shared/text/ZlText.h"
#include "shared/widgets/ZlTwips.h"

#include <QGridLayout>

namespace zladmin {

frmAddPOPMail::frmAddPOPMail(frmPOPMail& list, QWidget* parent)
    : ZlDialog(QStringLiteral("frmAddPOPMail"), parent), list_(list)
{
    setWindowTitle(QStringLiteral("POP Mail Collection"));
    resize(ZlTwips::Size(5400, 2400));
    auto* grid = new QGridLayout(this);  // owned by the dialog
    AddPopAccountRows(*grid, 0, {lblMailbox, fPOPMailbox, lblPassword, fPOPPassword, lblServer, fPOPServer, fRemove});
    AddButtonRow(*grid, 4, {{&btnApply, "btnApply", "Apply"}, {&btnCancel, "btnCancel", "Cancel"}});
    setDefaultButton(&btnApply);
    setCancelButton(&btnCancel);
    connect(&fPOPPassword, &QLineEdit::textChanged, this, [this] {
        if (fPOPPassword.text().size() > 80)
            fPOPPassword.setText(ZlText::CutChars(fPOPPassword.text(), 80));
    });
    connect(&btnCancel, &QPushButton::clicked, this, [this] { Unload(QDialog::Rejected); });
    connect(&btnApply, &QPushButton::clicked, this, &frmAddPOPMail::btnApply_Click);
}

void frmAddPOPMail::Load()
{
    CenterOver(*this, &list_);
    if (mdlZLAdmin::AddMode)
        return;
    row_ = FirstSelectedRow(list_.POPList);
    fPOPMailbox.setText(list_.POPList.Cell(row_, 0));
    fPOPServer.setText(list_.POPList.Cell(row_, 2));
    fRemove.setChecked(list_.POPList.Cell(row_, 3) == QLatin1String("yes"));
    fPOPPassword.setText(list_.POPList.Cell(row_, 4));
}

void frmAddPOPMail::btnApply_Click()
{
    const QString mailbox = fPOPMailbox.text().trimmed();
    const QString server = fPOPServer.text().trimmed();
    // Only rows with a server are accounts: a blank one is dropped, for Edit too.
    const bool kept = !mailbox.isEmpty() && !server.isEmpty();
    // The account's password goes to its server as typed, through the
    // scramble, which keeps Windows-1252 alone; a row that is dropped
    // stores none.
    if (kept && PasswordRefused(fPOPPassword, QStringLiteral("POP password")))
        return;
    if (kept) {
        const QStringList cells{mailbox, frmPOPMail::Stars(fPOPPassword.text().trimmed()), server,
                                fRemove.isChecked() ? QStringLiteral("yes") : QStringLiteral("no"),
                                fPOPPassword.text()};
        if (mdlZLAdmin::AddMode) {
            AddCells(list_.POPList, cells);
        } else if (row_ >= 0) {
            QTreeWidgetItem* item = list_.POPList.topLevelItem(row_);
            for (int c = 0; c < 5; ++c)
                item->setText(c, cells[c]);
        }
    }
    Unload(QDialog::Accepted);
}

}  // namespace zladmin
