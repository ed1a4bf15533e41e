// The page "Group Maintenance" of one recipient: the groups it is not in
// left, those it is in right, moved by mouse or keys or copied from another
// recipient. Apply writes the difference (a group left also drops the
// recipient's on-call periods there), the audit row and the group pages.
// Email-Only, Ad-Hoc and Multi-Page recipients are refused and a recipient
// gone is reported; failures go to the reporter ("rgroup_maint ...").
#pragma once

#include "admin/groups/ListPair.h"
#include "admin/groups/MembershipPage.h"
#include "shared/widgets/ZlComboBox.h"
#include "shared/widgets/ZlForm.h"
#include "shared/widgets/ZlList.h"

#include <QLabel>
#include <QPushButton>

namespace zladmin::groups {

class rgroup_maint : public ZlForm {
    Q_OBJECT
public:
    explicit rgroup_maint(QWidget* parent);
    void Load() override;
    void ResizeForm() override;

    QLabel Label1, Label2, lblCopyFrom;
    ZlList non_member;
    ZlList member;
    ZlComboBox cmbRecipients{nullptr, true};
    QPushButton apply;

    QString RecipientKey;
    QStringList SavedMembers;

public slots:
    void apply_Click();

protected:
    void Form_Unload(int& Cancel) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    MembershipControls Controls();
    QStringList GroupsOf(const QString& recipient, const char* procedure);
    void FillNonMembers(const QStringList& members);
    // The kinds that belong to no group, and a recipient gone; true when the
    // page is to close.
    bool Refused();
    void cmbRecipients_Click();
    void MarkChanged();

    ListPair lists_{non_member, member, this};
    bool closeOnActivate_ = false;
};

}  // namespace zladmin::groups
