// The remote POP3 accounts of one recipient or group (the mail page's key at
// opening): a working list changed by Add, Edit (frmAddPOPMail) and Delete;
// Apply makes the object's accounts the list's in one transaction, an
// unchanged account keeping what was collected (uidl), even when its
// collection writes it back at that moment. Passwords stored scrambled, the
// clear column hidden. One window at a time: shown again while open, it comes
// to the front as it stands. Failures go to the reporter and run again.
#pragma once

#include "shared/widgets/ZlForm.h"
#include "shared/widgets/ZlList.h"

#include <functional>

namespace zladmin {

class frmPOPMail : public ZlDialog {
    Q_OBJECT
public:
    frmPOPMail(const QString& key, QWidget* parent);
    void Load() override;

    // "POP Mailbox", "POP Password" (stars), "POP Server", "Remove Mail",
    // and the hidden "Real Password".
    ZlList POPList;
    QPushButton btnAdd, btnEdit, btnDelete, btnCancel, btnApply;

    const QString& Key() const { return key_; }
    static void OpenModeless(QWidget* owner, int setting);
    // One "*" per character.
    static QString Stars(const QString& password) { return QString(password.size(), QLatin1Char('*')); }
    // Runs when Apply has read what the accounts collected and not yet
    // written (unset in the programs): where a test brings in a collection
    // that finishes at that moment.
    static inline std::function<void()> AfterCollectedRead;

public slots:
    void btnAdd_Click();
    void btnEdit_Click();
    void btnDelete_Click();
    void btnApply_Click();

private:
    // The object's accounts made those of wanted (the list's rows), inside
    // the caller's transaction.
    void WriteAccounts(const QList<QStringList>& wanted);

    QString key_;
};

}  // namespace zladmin
