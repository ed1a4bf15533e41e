// The on-call schedule of one group: "On-Call Schedule" lists the group's
// periods in a grid that Add, Edit and Delete change through the dialog
// "Add Schedule"/"Edit Schedule" (frmAddOncall); Apply replaces the group's
// oncalltable rows by the grid in one transaction, days 1 (Sunday) to 7 and
// times on the zero date. A time that reads as none refuses the Apply and
// leaves the stored rows. Failures go to the reporter and run again.
#pragma once

#include "shared/widgets/ZlComboBox.h"
#include "shared/widgets/ZlForm.h"
#include "shared/widgets/ZlList.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTime>

namespace zladmin::groups {

class frmOnCallSched : public ZlDialog {
    Q_OBJECT
public:
    explicit frmOnCallSched(QWidget* owner);
    // The group from PathHead, its rows in the grid sorted by recipient.
    void Load() override;

    ZlList OnCallGrid;
    QPushButton btnAdd, btnEdit, btnDelete, btnCancel, btnAccept;
    QString GroupKey;

    // The day's number 1 to 7 by its name, 0 for none; and back ("" none).
    static int DayNumber(const QString& name);
    static QString DayName(int number);

    // The modal opening of the add page and the modeless one of the edit page.
    static QDialog* MakeModal(QWidget* owner);
    static void OpenModeless(QWidget* owner, int setting);

public slots:
    void btnAdd_Click();
    void btnEdit_Click();
    void btnDelete_Click();
    void btnAccept_Click();

private:
    void ShowDialog(bool addMode);
};

class frmAddOncall : public ZlDialog {
    Q_OBJECT
public:
    frmAddOncall(frmOnCallSched& schedule, bool addMode);
    void Load() override;

    ZlComboBox fuser{nullptr, true};
    ZlComboBox fstart_day{nullptr, true};
    QLineEdit fstart_time;
    ZlComboBox fstop_day{nullptr, true};
    QLineEdit fstop_time;
    QPushButton btnCancel, btnApply;

public slots:
    void btnApply_Click();

private:
    // A time box left: rewritten in the program's time form; an unreadable
    // text keeps the focus.
    void TimeLeft(QLineEdit& box);
    frmOnCallSched& schedule_;
    bool addMode_;
};

}  // namespace zladmin::groups
