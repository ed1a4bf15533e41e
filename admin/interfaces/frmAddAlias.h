// Asks for one new alias of the alias window's mailbox: trimmed, refused
// with "That mailbox name is already in use" when a local mailbox or a folder
// has the name, and with "The mailbox name must be a single folder name"
// when it is no single folder name; an empty one is taken while MailBoxes/
// is there and else closes the window. It writes only the alias window's list.
#pragma once

#include "shared/widgets/ZlForm.h"

#include <QLabel>
#include <QLineEdit>

namespace zladmin {

class frmAliases;

class frmAddAlias : public ZlDialog {
    Q_OBJECT
public:
    frmAddAlias(frmAliases& list, QWidget* parent);
    void Load() override;

    QLabel lblAlias;
    QLineEdit fAlias;
    QPushButton btnCancel, btnApply;

public slots:
    void btnApply_Click();

private:
    frmAliases& list_;
};

}  // namespace zladmin
