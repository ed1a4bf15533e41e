// The dialog of the group list (ReportCode 81) and the display-group list
// (91): groups (or display groups) or recipients under "(ALL)", as keys or
// full names, Summary or Details, Show Empty, and the output. "List by" and
// Full Names refill the list. Print refuses an empty choice first.
#pragma once

#include "admin/reports/ReportDialog.h"

namespace zladmin {

class frmGroupList : public ReportDialog {
    Q_OBJECT
public:
    explicit frmGroupList(QWidget* parent = nullptr);

    void Load() override;
    reports::ReportRequest Snapshot() const override;

    QFrame Frame2;
    QRadioButton optSummary;
    QRadioButton optDetail;
    QFrame Line2;
    QRadioButton optGroup;
    QRadioButton optRecipient;
    QButtonGroup formOptions;
    QButtonGroup listOptions;
    QFrame Line4;
    QCheckBox chkZero;
    QCheckBox chkFullNames;
    QFrame Line1;

public slots:
    void ShowList();

protected:
    QString ScopeRefusal() const override;
};

}  // namespace zladmin
