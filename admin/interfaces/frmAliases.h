// The aliases of one mailbox (the mail page's mailbox name when the window
// opened, kept until it closes): a working list that Add (through
// frmAddAlias) and Delete change; Apply writes the "aliases" file and each
// alias folder, and removes the folders of aliases taken off the list;
// Cancel writes nothing. Only single folder names ever become folders. A
// failed read or folder step goes to the reporter ("frmAliases_...") and runs
// again.
#pragma once

#include "shared/widgets/ZlForm.h"
#include "shared/widgets/ZlList.h"

namespace zladmin {

class frmAliases : public ZlDialog {
    Q_OBJECT
public:
    // stored: the mailbox row's name as the mail page read it ("" for none).
    frmAliases(const QString& mailbox, QWidget* parent, const QString& stored = QString());
    void Load() override;

    ZlList lstAliases;
    QStringList lstOriginal;  // the aliases as read at load (a hidden list there)
    QPushButton btnAdd, btnDelete, btnCancel, btnApply;

    const QString& Mailbox() const { return mailbox_; }
    // Opens the window for the mail page shown (modeless, owned by owner).
    static void OpenModeless(QWidget* owner, int setting);

public slots:
    void btnAdd_Click();
    void btnDelete_Click();
    void btnApply_Click();

private:
    QString mailbox_;
    QString stored_;
};

}  // namespace zladmin
