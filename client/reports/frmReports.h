// The report window of the desktop client ("Sent Messages", "Scheduled Messages"): by
// the report code it shows the recipient list (each row with its key, "(ALL)" first
// when the client has no display group), the period, the view, the status filter and
// the output; Print checks the choice, asks for the printer and builds the report in
// frmPP for a preview or a direct print, or writes it to the file named. The send
// window stays disabled while it is open. Failures go to the client's error routine.
#pragma once

#include "client/reports/ClientReports.h"
#include "shared/widgets/ZlForm.h"
#include "shared/widgets/ZlList.h"

#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace zlc {

class frmReports : public ZlForm {
    Q_OBJECT
public:
    frmReports();
    void Load() override;

    void ShowRecipients();
    void ShowByDate();
    void ShowScheduledByRecipients();
    void ShowScheduledByDate();
    // The choices as the builders read them; false with the refusal shown
    // when the period does not read as dates.
    bool Snapshot(ReportChoice& choice);

    QLabel lblRecipient;
    ZlList lstRecipients;
    QLabel lblStartDate, lblStartTime, lblEndDate, lblEndTime;
    QLineEdit fStartDate, fStartTime, fEndDate, fEndTime;
    QFrame Frame1, Frame2;
    QRadioButton optSummary, optDetail, optTotals;
    QRadioButton optAll, optGood, optBad;
    QRadioButton optPrint, optSave;
    QCheckBox chkPreview, chkZero;
    QLineEdit txtSaveTo;
    QPushButton btnBrowse, btnClose, btnPrint;

    static void Register();

public slots:
    void btnPrint_Click();
    void btnBrowse_Click();
    void optPrint_Click();
    void optSave_Click();

protected:
    void Form_Unload(int& Cancel) override;

private:
    void FillRecipients();
    void DefaultPeriod();
    void HidePeriodAndFilters();
    bool RecipientReport() const;
    void PrintReport(const ReportChoice& choice);
    void FileReport(const ReportChoice& choice);
    bool hasAllRow_ = false;
};

}  // namespace zlc
