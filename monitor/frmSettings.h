// The monitor's settings window: port, "Save windows positions", the alert
// recipient (listed from the hand-over's Groups and Recipients, filled once
// just after it opens), the six alert switches, the two minute fields (kept
// 1 to 3000) and the popup switch. Apply refuses a port outside 1..65535,
// stores everything, rebinds the receiver (back to the old port with a
// message when the new one fails) and closes; Close stores nothing.
#pragma once

#include "shared/widgets/ZlForm.h"

#include <QTimer>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class ZlComboBox;

namespace zlmonitor {

class status_monitor;

class frmSettings : public ZlDialog {
    Q_OBJECT
public:
    explicit frmSettings(status_monitor& owner);

    void Load() override;
    void tmrFillRecipients_Timer();
    void Command1_Click();  // Apply
    void Command2_Click();  // Close
    void txtNotEmptyMinutes_Change();
    void txtNotSuccessfulMinutes_Change();

    QLineEdit* fport = nullptr;
    QCheckBox* fsave_positions = nullptr;
    ZlComboBox* cmbRecipients = nullptr;
    QCheckBox* chkStartStop = nullptr;
    QCheckBox* chkStalled = nullptr;
    QCheckBox* chkError = nullptr;
    QCheckBox* chkFailed = nullptr;
    QCheckBox* chkNotEmpty = nullptr;
    QLineEdit* txtNotEmptyMinutes = nullptr;
    QCheckBox* chkNotSuccessful = nullptr;
    QLineEdit* txtNotSuccessfulMinutes = nullptr;
    QCheckBox* chkPopupWarnings = nullptr;
    QPushButton* Command1 = nullptr;
    QPushButton* Command2 = nullptr;
    QTimer tmrFillRecipients;

private:
    void ClampMinutes(QLineEdit* field);
    status_monitor& owner_;
};

// The number at the start of a text (blanks skipped, a sign, digits, a
// fraction); 0 when the text does not begin with one.
double LeadingValue(const QString& text, bool* found = nullptr);

}  // namespace zlmonitor
