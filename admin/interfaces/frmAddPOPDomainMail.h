// The domain POP mailbox of the mail interface: one collection account for
// a whole domain, there exactly while its row (a non-empty domain_mailbox)
// exists. Apply writes the audit row and inserts, updates (what was already
// collected kept) or deletes that row; "Enabled" with no mailbox name is
// refused ("A POP Mailbox name must be entered"). The password is stored
// scrambled. Failures go to the reporter and run again.
#pragma once

#include "admin/shell/SettingsPage.h"

#include <QCheckBox>
#include <QLabel>

namespace zladmin {

class frmAddPOPDomainMail : public SettingsPage {
    Q_OBJECT
public:
    explicit frmAddPOPDomainMail(QWidget* parent);
    void Load() override;
    void Apply() override { btnApply_Click(); }

    QCheckBox fEnabled, fRemove;
    QLabel lblMailbox, lblPassword, lblServer;
    QLineEdit fPOPMailbox, fPOPPassword, fPOPServer;
    QPushButton btnApply;

public slots:
    void btnApply_Click();
};

}  // namespace zladmin
