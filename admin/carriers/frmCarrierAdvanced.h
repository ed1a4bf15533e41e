// The advanced carrier page: a carrier's failover, login, priority, message limit, PIN length,
// pulse dialling and mail relay, on the panel of its stored protocol code. Apply writes that
// code's columns (numbers held to their ranges, the password never in the audit text); what is
// not applied is dropped on leaving. A carrier gone before the page opens is reported and its
// node removed. Failures go to the reporter ("frmCarrierAdvanced ...") and run again.
#pragma once

#include "shared/widgets/ZlComboBox.h"
#include "shared/widgets/ZlForm.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace zladmin::carriers {

class frmCarrierAdvanced : public ZlForm {
    Q_OBJECT
public:
    explicit frmCarrierAdvanced(QWidget* parent);
    void Load() override;

    void ShowTAP();
    void ShowTONE();
    void ShowSNPP();
    void ShowWCTP();
    void ShowHTTP();
    void ShowFile();
    void ShowTCP();
    void ShowGSMIP();
    void ShowGSM();
    void ShowFax();
    void ShowEmail();

    QLabel lblFailover, lblUsername, lblPassword, lblPriority, lblMsgLimit, lblMaxPinLength, lblRelay;
    ZlComboBox lstFailover{nullptr, true};
    QLineEdit fusername;
    QLineEdit fpassword;
    QLineEdit fPriority;
    QLineEdit fMsgLimit;
    QLineEdit fMaxPinLength;
    QCheckBox fpulse;
    QRadioButton optDirect;
    QRadioButton optRelay;
    QLineEdit txtRelay;
    QPushButton update;

    bool CarrierDeleted = false;
    QString CarrierDialType;

public slots:
    void update_Click();

protected:
    void showEvent(QShowEvent* event) override;

private:
    struct Row;
    void ApplyPanel(int height, int applyTop, const QVector<Row>& rows);
    void BuildFailoverList();
    void MarkChanged();
    void WireRules();
    void RunFocusedRule();
    void Form_Activate();

    QString carrierKey_;
};

}  // namespace zladmin::carriers
