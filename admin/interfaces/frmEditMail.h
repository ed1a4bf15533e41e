// The mail page of one recipient or group (PathHead the key): local mailbox
// name, forward address, POP access and its password (kept scrambled, never
// logged), the alias and POP collection dialogs. A name that is no single
// folder name or that another mailbox or alias uses is refused; a rename moves
// the kept messages. A deleted object, the mail interface off or no mail closes
// the page with its box; failures go to the reporter ("frmEditMail ..."), the
// folder steps' too, and Apply counts as done only once they have succeeded.
#pragma once

#include "admin/shell/SettingsPage.h"

#include <QCheckBox>
#include <QLabel>

namespace zladmin {

class frmEditMail : public SettingsPage {
    Q_OBJECT
public:
    explicit frmEditMail(QWidget* parent);
    void Load() override;
    void Apply() override { btnApply_Click(); }

    QLabel lblMailbox, lblForward, lblPassword;
    QLineEdit fmailbox, fforward, fPOPPassword;
    QCheckBox fPOPAccess;
    QPushButton btnPOP, btnAliases, btnApply;

    // The key the page edits and whether it is a recipient's.
    const QString& Key() const { return key_; }
    bool ForRecipient() const { return recipient_; }
    // The mailbox row's name as stored ("" while the object has none): the
    // box keeps it by the file-name rule, a name typed anew meets the rule
    // for new names.
    const QString& StoredName() const { return storedName_; }

public slots:
    void btnApply_Click();
    void btnAliases_Click();
    void btnPOP_Click();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void Activate();
    bool nameRefused(const QString& name);
    bool codePageRefused(const QString& name);
    bool folderRefused(const QString& name);
    // The Apply's mailbox steps: MailBoxes, the rename, then the row with
    // its login file (storeMailbox); false when a folder was refused.
    bool writeMailbox(const QString& name);
    bool storeMailbox(const QString& name);
    void upsertMailboxRow(const QString& name, bool pop, const QString& password);
    // The login of the row as it stands written back into name's folder.
    void restoreLogin(const QString& name) const;

    QString key_;
    bool recipient_ = true;
    bool deleted_ = false;
    bool mailInterface_ = false;
    bool mailService_ = false;
    bool emailOnly_ = false;
    bool activated_ = false;
    QString appliedName_;
    QString storedName_;
    // The row's POP access and scrambled password as they stand.
    bool storedPop_ = false;
    QString storedPassword_;
};

}  // namespace zladmin
