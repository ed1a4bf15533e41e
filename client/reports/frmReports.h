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
    // The date row to top (twips) and everything under it after it.
    void MoveControls(int top);
    // The choices as the builders read them; false with the refusal shown
    // when the period does not read as dates.
    bool Snapshot(ReportChoice& choice);

    QLabel lblRecipient;
    ZlList lstRecipients;
    QLabel lblStartDate, lblStartTime, lblEndDate, lblEndTime;
    QLineEdit fStartDate, fStartTime, fEndDate, fEndTime;
    QFrame Frame1, Frame2;
    QFrame Line1, Line2;  // Frame1's rules, top and bottom
    QFrame Line3;         // Frame2's rule
    QFrame Line4;         // between the print options and chkZero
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
    // The window the given twips lower than designed.
    void Shorten(int twips);
    static constexpr int kDesignWidth = 3855;
    static constexpr int kDesignHeight = 5805;
    bool RecipientReport() const;
    void PrintReport(const ReportChoice& choice);
    void FileReport(const ReportChoice& choice);
    bool hasAllRow_ = false;
};

}  // namespace zlc
