// The lookup table of one field rule (module ParseField): the pairs Data In
// and Data Out in a working list that Add, Edit and Delete change; Apply
// replaces the module's rows by the list, in the order shown, as one
// transaction (a reader sees the old rows or the new, never none); Cancel
// drops the edits. Failures go to the reporter ("frmLookup...") and run again.
#pragma once

#include "shared/widgets/ZlForm.h"
#include "shared/widgets/ZlList.h"

namespace zladmin {

class frmLookup : public ZlDialog {
    Q_OBJECT
public:
    explicit frmLookup(QWidget* parent);
    void Load() override;

    ZlList LookupGrid;
    QPushButton btnAdd, btnEdit, btnDelete, btnCancel, btnApply;

public slots:
    void btnAdd_Click();
    void btnEdit_Click();
    void btnDelete_Click();
    void btnApply_Click();
};

}  // namespace zladmin
