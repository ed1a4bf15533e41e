// The dialog of the recipient list (ReportCode 41) and the carrier list
// (61): the recipients or carriers the tree shows under "(ALL)", Summary or
// Details, Full Names (recipients) or Recipients (carriers), and the output.
// The list refills on every Full Names click. Errors of the full-name fill go
// to the common error handler.
#pragma once

#include "admin/reports/ReportDialog.h"

namespace zladmin {

class frmRecipientList : public ReportDialog {
    Q_OBJECT
public:
    explicit frmRecipientList(QWidget* parent = nullptr);

    void Load() override;
    reports::ReportRequest Snapshot() const override;

    QRadioButton optSummary;
    QRadioButton optDetail;
    QButtonGroup formOptions;
    QFrame Line2;
    QCheckBox chkFullNames;
    QFrame Line1;

public slots:
    void ShowList();
    void ShowCarriers();
    void chkFullNames_Click();
};

}  // namespace zladmin
