// The page "Extra Fields" under a recipient's, group's or display group's
// Advanced node: the four extra texts, the manager, the hold window and (for
// recipients) the priority of the object's row; a display group has the
// manager alone. Apply (audit row first) writes them; a hold time that reads
// as no time refuses the Apply. A row gone is reported and its node removed.
// Failures go to the reporter ("frmExtra ...") and run again.
#pragma once

#include "admin/tree/ObjectBranches.h"
#include "shared/widgets/ZlComboBox.h"
#include "shared/widgets/ZlForm.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTime>

namespace zladmin::groups {

class frmExtra : public ZlForm {
    Q_OBJECT
public:
    explicit frmExtra(QWidget* parent);
    void Load() override;

    QLabel lblComment1, lblComment2, lblComment3, lblComment4, lblCreator, lblPriority, lblStartHold, lblStopHold;
    QLineEdit txtExtra1, txtExtra2, txtExtra3, txtExtra4;
    ZlComboBox lstCreator{nullptr, true};
    QLineEdit txtPriority;
    QCheckBox chkHold;
    QLineEdit txtStartHold, txtStopHold;
    QPushButton apply;

    QString ObjectKey;
    tree::ObjectKind Kind = tree::ObjectKind::Recipient;
    bool Missing = false;

    // "H:MM[:SS]" with an optional AM or PM; invalid when the text is none.
    static QTime ReadTime(const QString& text);

public slots:
    void apply_Click();

protected:
    void Form_Unload(int& Cancel) override;
    void showEvent(QShowEvent* event) override;

private:
    void MarkChanged();
    void FillManagers(const QString& creator);
    void LoadExtras();
    QLineEdit* extras_[4] = {&txtExtra1, &txtExtra2, &txtExtra3, &txtExtra4};
    QString loadedPriority_;
};

}  // namespace zladmin::groups
