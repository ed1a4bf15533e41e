// The dialog of every sent and pending message report (ReportCode 1-7, 11-17): the
// scope of the code (carriers or recipients in the list, connector or interface boxes,
// a sender or station text, or none), the period (sent reports), the form, the result
// filter, Zero Values, Full Names and the output. The layout is fixed at load per
// code. Print refuses an empty scope, an unreadable period or a station that is no
// whole number before the file check; in archive mode the server chooser comes next.
#pragma once

#include "admin/reports/ReportDialog.h"

#include <array>

namespace zladmin {

class frmSentMsgReport : public ReportDialog {
    Q_OBJECT
public:
    explicit frmSentMsgReport(QWidget* parent = nullptr);

    void Load() override;
    reports::ReportRequest Snapshot() const override;

    QLineEdit txtSender;
    std::array<QCheckBox, 16> chkDialer;
    std::array<QCheckBox, 7> chkInterface;
    QLabel lblStartDate, lblEndDate, lblStartTime, lblEndTime;
    QLineEdit fStartDate, fEndDate, fStartTime, fEndTime;
    QCheckBox chkRepeating;
    QFrame Frame1;  // the form options (the output options are the base's frame)
    QRadioButton optSummary, optDetail, optTotals;
    QButtonGroup formOptions;
    QFrame Frame2;
    QRadioButton optAll, optGood, optBad;
    QButtonGroup resultOptions;
    QCheckBox chkZero;
    QCheckBox chkFullNames;
    QFrame Line1, Line2;  // across Frame1, at its top and at 460
    QFrame Line3;         // across Frame2
    QFrame Line4;

public slots:
    void HideAll();
    void MoveControls(int top);
    void MoveControlsPending(int top);
    void ShowCarriers();
    void ShowConnectors();
    void ShowInterfaces();
    void ShowRecipients();
    void ShowSenders();
    void ShowList();
    void ShowStation();
    void chkFullNames_Click();

protected:
    // The statistics dialog is this form with another name and layout.
    frmSentMsgReport(const QString& formName, QWidget* parent);
    QString ScopeRefusal() const override;
    // The checks of a scope (the last digit of a message report's code:
    // 1 carriers ... 7 stations), the period's when asked.
    QString ScopeRefusalFor(int scope, bool period) const;
    // The recipients (never multi-page ones), groups included when asked;
    // a failing read goes to the handler under procedure.
    void FillRecipients(bool groups, const QByteArray& procedure);
    void DateDefaults();
    // The start and end date and time boxes with their labels, two rows from top.
    void PlacePeriod(int top);
    // The output block: Print report and Zero Values at top, Preview, Full
    // Names, Line4 and the file row below; Print at printTop.
    void PlaceOutput(int top, int fullNamesTop, int printTop);
    void SetHeight(int twips);
    int browseLeft_ = 3040;  // the "..." button's left, which the two designs place apart
    void ChooseServer() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The sender and station scopes: the one text box.
    void ShowTextScope(const QString& caption);
    // sentTop -1: the designed places stay.
    void SetUp(const QString& caption, int sentTop, int pendingTop);
};

// The period and scope checks the message report dialogs share: a refusal
// text, or "".
QString PeriodRefusal(const QString& startDate, const QString& startTime, const QString& endDate, const QString& endTime);

}  // namespace zladmin
