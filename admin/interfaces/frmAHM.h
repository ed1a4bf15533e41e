// The ad-hoc map page of the mail and TAP interfaces: the id ranges of the
// ahm table, each mapped to an ad-hoc recipient, in a working list that Add,
// Edit and Delete change (kept in "First ID" descending order, the order
// Apply writes), and the switch ad_hoc_mail. Apply replaces the
// table by the list and writes the switch as one transaction, so a reader
// never finds the map empty halfway. Failures go to the reporter and run again.
#pragma once

#include "admin/shell/SettingsPage.h"
#include "shared/widgets/ZlList.h"

#include <QCheckBox>

namespace zladmin {

class frmAHM : public SettingsPage {
    Q_OBJECT
public:
    explicit frmAHM(QWidget* parent);
    void Load() override;
    void Apply() override { btnApply_Click(); }

    ZlList AHMGrid;
    QCheckBox chkEnable;
    QPushButton btnAdd, btnEdit, btnDelete, btnApply;

public slots:
    void btnAdd_Click();
    void btnEdit_Click();
    void btnDelete_Click();
    void btnApply_Click();

private:
    void showDialog(bool addMode);
};

}  // namespace zladmin
