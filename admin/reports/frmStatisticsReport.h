// The statistics report dialog "Statistics" (ReportCode 21-26): the message
// report dialog's controls for the scope, the period, the result filter and
// the output, without the form options, Zero Values and the repeating box,
// laid out per code at load. Print refuses an empty scope, an unreadable
// period or a station that is no whole number before the file check; in
// archive mode the server chooser comes next.
#pragma once

#include "admin/reports/frmSentMsgReport.h"

namespace zladmin {

class frmStatisticsReport : public frmSentMsgReport {
    Q_OBJECT
public:
    explicit frmStatisticsReport(QWidget* parent = nullptr);
    void Load() override;

    // The lower block's places below a top position t (twips).
    void MoveStatisticsControls(int top);

protected:
    QString ScopeRefusal() const override;

private:
    void SetUpStatistics(const QString& caption, int top, bool moveFirst);
};

}  // namespace zladmin
