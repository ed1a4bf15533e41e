// The membership page "Maintain Groups" of a group, and (dgroup_maint) of a display group:
// non-members left, members right (groups marked "(G) "), moved by mouse or keys or copied from
// another group. Apply refuses a membership that would make the group contain itself, then
// writes the difference (removed members lose their on-call periods there), the audit row and
// the web page. Failures go to the reporter ("group_maint ..." / "dgroup_maint ...") and run again.
#pragma once

#include "admin/groups/ListPair.h"
#include "admin/groups/MembershipPage.h"
#include "shared/widgets/ZlComboBox.h"
#include "shared/widgets/ZlForm.h"
#include "shared/widgets/ZlList.h"

#include <QLabel>
#include <QPushButton>
#include <QSet>

namespace zladmin::groups {

class group_maint : public ZlForm {
    Q_OBJECT
public:
    explicit group_maint(QWidget* parent) : group_maint(QStringLiteral("group_maint"), parent, false) {}
    void Load() override;
    void ResizeForm() override;

    QLabel Label4, Label3, lblCopyFrom;
    ZlList non_list;
    ZlList member_list;
    ZlComboBox cmbRecipients{nullptr, true};
    QPushButton Command3;

    // The page's group, taken at its opening.
    QString GroupKey;
    // What is stored, in entry form ("(G) " + key for a group).
    QStringList SavedMembers;

public slots:
    void Command3_Click();

protected:
    // displayGroup: the display-group page (its copy box lists display
    // groups, no on-call rows, a missing row closes the page).
    group_maint(const QString& formName, QWidget* parent, bool displayGroup);
    void Form_Unload(int& Cancel) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    MembershipControls Controls();
    QStringList MemberQuery(const QString& group);
    // Offers the tree's recipients and other groups not in member_list.
    void FillNonMembers(const QSet<QString>& members);
    void MoveAll(ZlList& from, ZlList& to);
    void cmbRecipients_Click();
    void MarkChanged();
    static QString KeyOf(const QString& entry);
    QByteArray Procedure(const char* step) const;

    ListPair lists_{non_list, member_list, this};
    bool display_;
    bool closeOnActivate_ = false;
};

class dgroup_maint : public group_maint {
    Q_OBJECT
public:
    explicit dgroup_maint(QWidget* parent) : group_maint(QStringLiteral("dgroup_maint"), parent, true) {}
};

}  // namespace zladmin::groups
